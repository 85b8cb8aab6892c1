// pellarin-find -a on arbitrary bytes, against the data of Hokkaido, Tokyo
// and Kyoto (the prefectures with 条 towns, high-rises and street
// directions): each line that is text gets an answer of codes alone
// ("NNN-NNNN" joined by ",", sorted, each once), so one answer line stands
// for one input line; and the same bytes read as CSV, fed in pieces of every
// size the first byte picks, give records whose fields lie within them, on
// lines that only grow, and the same records whatever the pieces.

#include "find/address/csv.h"
#include "find/address/matcher.h"
#include "find/address/townfiles.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

namespace {

address::Matcher &matcher()
{
    static address::TownTable table;
    static address::Matcher m = [] {
        const QString dir = QStringLiteral(PELLARIN_DATA_DIR "/");
        address::addDataFiles(table, {dir + QStringLiteral("01.qnr"), dir + QStringLiteral("13.qnr"),
                                      dir + QStringLiteral("26.qnr")});
        table.finish();
        return address::Matcher(table);
    }();
    return m;
}

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_address: %s\n", what);
        std::abort();
    }
}

bool isCode(QStringView c)
{
    if (c.size() != 8 || c[3] != u'-')
        return false;
    for (qsizetype i = 0; i < 8; ++i)
        if (i != 3 && !(c[i] >= u'0' && c[i] <= u'9'))
            return false;
    return true;
}

std::vector<QByteArray> records(QByteArrayView bytes, qsizetype piece, QString *error)
{
    address::CsvReader r;
    std::vector<QByteArray> out;
    qsizetype lastLine = 0;
    const auto take = [&] {
        while (const auto rec = r.next()) {
            check(rec->line >= lastLine, "record lines go back");
            lastLine = rec->line;
            for (size_t i = 0; i < rec->fields.size(); ++i) {
                const address::CsvField &f = rec->fields[i];
                check(0 <= f.begin && f.begin <= f.end && f.end <= rec->bytes.size(), "field outside its record");
                out.push_back(rec->value(i));
            }
            out.push_back(rec->lineEnd);
        }
    };
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        r.feed(bytes.sliced(at, std::min(piece, bytes.size() - at)));
        take();
    }
    r.finish();
    take();
    *error = r.error();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // Lines as addresses.
    for (QByteArrayView line : QByteArray::fromRawData(bytes.data(), bytes.size()).split('\n')) {
        if (line.contains('\0'))
            continue;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(line);
        if (utf8.hasError())
            continue;
        const QStringList codes = matcher().match(text);
        for (qsizetype i = 0; i < codes.size(); ++i) {
            check(isCode(codes[i]), "an answer that is not a code");
            check(i == 0 || codes[i - 1] < codes[i], "codes not sorted or repeated");
        }
    }

    // The same bytes as CSV, whole and in pieces.
    if (size > 0) {
        QString wholeError, piecesError;
        const auto whole = records(bytes, std::max<qsizetype>(1, qsizetype(size)), &wholeError);
        const auto pieces = records(bytes, qsizetype(data[0] % 7) + 1, &piecesError);
        check(whole == pieces, "records differ with the pieces fed");
        check(wholeError == piecesError, "errors differ with the pieces fed");
    }
    return 0;
}
