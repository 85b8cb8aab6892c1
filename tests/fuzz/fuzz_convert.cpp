// The converter on arbitrary input: rows of either layout in either encoding,
// the difference files, and zip archives of them (input starting "PK"). No crash; every row error names a line of the
// input; what converts loads back through the reader with every record's
// number present; and the input applied to its own output as a removal
// leaves the files empty of records, as an addition is refused.

#include "convert/converter.h"
#include "convert/differences.h"
#include "convert/inputfile.h"
#include "data/datafile.h"

#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_convert: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineCount = bytes.count('\n') + 1;
    convert::Converter converter;
    if (bytes.startsWith("PK")) {
        try {
            for (const convert::InputPart &part : convert::readInputBytes(QStringLiteral("input.zip"), bytes)) {
                check(part.bytes.size() <= convert::MaxInputBytes, "a member past the cap");
                converter.add(part.file, part.bytes, part.source);
            }
        } catch (const convert::Failure &f) {
            check(f.file.startsWith(QStringLiteral("input.zip")), "a failure names another file");
            return 0;
        }
    } else {
        try {
            converter.add(QStringLiteral("input.csv"), bytes);
        } catch (const convert::Failure &f) {
            check(f.file == u"input.csv", "a failure names another file");
            check(f.line >= 0 && f.line <= lineCount, "a failure names a line past the input");
            check(f.line > 0 || f.what.startsWith(QStringLiteral("empty input")), "a row failure names no line");
            return 0;
        }
    }

    std::map<QString, QByteArray> files;
    try {
        files = converter.files();
    } catch (const convert::Failure &) {
        check(false, "converted rows cannot be written");
    }
    for (const auto &[name, section] : converter.sections()) {
        RecordTable table;
        check(ReadDataBytes(files.at(name), table) == FileOutcome::Read, "a written file does not load");
        QSet<QString> numbers;
        for (qsizetype i = 1; i <= table.DataCount(); ++i)
            numbers.insert(table.joinedLine(i).first(8).toString());
        for (const convert::Record &r : section.records)
            check(numbers.contains(r.line.left(8)), "a row's number is missing from the loaded file");
    }

    const convert::Converter none;
    const auto emptied
        = convert::applyDifferences(QStringLiteral("dir"), files, none, converter, {QStringLiteral("DEL")});
    for (const auto &[name, content] : emptied)
        check(convert::dataFileParts(name, content).records.isEmpty(), "removing every row leaves records");
    bool refused = false;
    try {
        convert::applyDifferences(QStringLiteral("dir"), files, converter, none, {QStringLiteral("ADD")});
    } catch (const convert::Failure &f) {
        refused = f.line > 0;
    }
    check(refused || converter.sections().empty(), "adding rows already there is not refused with a line");
    return 0;
}
