// pellarin-find -a (command.h): the data, the inputs, the output and the
// status.

#include "command.h"

#include "csv.h"
#include "io.h"
#include "matcher.h"
#include "townfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace address {

namespace {

// Answers addresses with postal codes. run loads the data files into a TownTable, builds one
// Matcher and one Answers, then sends every address through them, from operands, from lines of
// input (answerLines) or from CSV records (answerCsv). Answers matches each address, counts it as
// one, several or no codes for the exit status and summary, and writes plain output lines.
// answerCsv works out the encoding from the first chunk, feeds chunks to a CsvReader and rewrites
// each record with a code field put in. Faults are thrown as Stop and caught in run, which reports
// them and returns 2.
constexpr qsizetype MaxLineBytes = MaxRecordBytes;
const QByteArray Bom("\xef\xbb\xbf");
const char CodePage[] = "windows-31j";

void complain(const QString &what)
{
    // The message is converted to UTF-8 before printing, whatever the input's encoding was.
    std::fprintf(stderr, "pellarin-find: %s\n", what.toUtf8().constData());
}

// ---- Answers -------------------------------------------------------------------

// Trimmed as a view: nothing is copied for each address.
bool isBlank(QStringView address)
{
    // An address of only whitespace is blank, so it is neither matched nor counted.
    return address.trimmed().isEmpty();
}

// One Answers object serves every input of a run, so its counts and status cover all operands and
// files together. It keeps references to the matcher and the output, and both must outlive it.
class Answers
{
public:
    Answers(Matcher &matcher, Output &out) : m_matcher(matcher), m_out(out)
    {
        // Progress is reported only when standard error is a terminal. The clock starts here, so
        // the first report comes no sooner than 250 ms into the run.
        m_progress = isatty(STDERR_FILENO);
        m_clock.start();
    }

    // The address's codes, counted for the exit status and the summary.
    QByteArray codes(const QString &address)
    {
        const QStringList found = match(address);
        count(address, found);
        // Several codes are joined with commas into one field. Latin-1 is enough for codes in the
        // NNN-NNNN form.
        return found.join(u',').toLatin1();
    }

    // The codes alone, not counted (a CSV's first record may turn out to be
    // its header).
    QStringList match(QStringView address) { return isBlank(address) ? QStringList() : m_matcher.match(address); }

    // A blank address counts neither way.
    void count(QStringView address, const QStringList &found)
    {
        if (isBlank(address))
            return;
        // An empty result counts as none, a single code as one, and anything more as several. Only
        // non-blank addresses reach this point, so the three counters add up to the number of
        // addresses answered.
        ++(found.isEmpty() ? m_none : found.size() == 1 ? m_one : m_several);
        tick();
    }

    // A line of plain output: codes, TAB, the address as given.
    void line(const QString &address, QByteArrayView given)
    {
        // codes() both matches and counts the address before anything is written. given is written
        // as raw bytes, so the address comes out exactly as it was read.
        m_out.put(codes(address));
        m_out.put("\t");
        m_out.put(given);
        m_out.put("\n");
    }

    // Blank addresses are never counted, so input that is entirely blank still gives status 0.
    int status() const { return m_none + m_several > 0 ? 1 : 0; }

    // After a run long enough to have shown its progress.
    void summary()
    {
        // The summary appears only after a progress line has been shown. The escape sequence moves
        // back over that line and clears it before the summary is written.
        if (!m_shown)
            return;
        std::fprintf(stderr, "\r\x1b[Kpellarin-find: %lld addresses: %lld with one code, %lld with several, %lld with none\n",
                     m_one + m_several + m_none, m_one, m_several, m_none);
    }

private:
    Matcher &m_matcher;
    Output &m_out;
    long long m_one = 0, m_several = 0, m_none = 0;
    bool m_progress = false;
    bool m_shown = false;
    QElapsedTimer m_clock;

    void tick()
    {
        // The clock is read only when the total is a multiple of 1024 (1024, 2048, and so on). A
        // report also needs at least 250 ms since the last one, so a fast run prints rarely and a
        // short run never prints.
        if (!m_progress || ((m_one + m_several + m_none) & 1023) != 0 || m_clock.elapsed() < 250)
            return;
        m_clock.restart();
        std::fprintf(stderr, "\rpellarin-find: %lld addresses", m_one + m_several + m_none);
        std::fflush(stderr);
        m_shown = true;
    }
};

// ---- Lines -------------------------------------------------------------------

void answerLines(Input &in, Answers &answers)
{
    // pending holds the part of a line that runs across a chunk boundary. line counts the lines
    // taken so far, so a fault can name its line from 1.
    QByteArray pending;
    qsizetype line = 0;
    // Each line is decoded on its own. An incomplete UTF-8 sequence at the end of a line is an
    // error and is never joined to the next line's bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const auto take = [&](QByteArray bytes) {
        ++line;
        // The CR of a CR LF ending is removed first, so it never reaches the address or the echoed
        // bytes.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (line == 1 && bytes.startsWith(Bom))
            bytes.remove(0, Bom.size());
        // The NUL check runs before decoding, so a NUL is reported as such rather than as bad
        // UTF-8.
        if (bytes.contains('\0'))
            throw in.fault(line, QStringLiteral("NUL byte"));
        const QString text = utf8(bytes);
        if (utf8.hasError())
            throw in.fault(line, QStringLiteral("not UTF-8"));
        // The bytes passed here have their CR and the first line's BOM already removed. The output
        // therefore echoes the line without them.
        answers.line(text, bytes);
    };
    for (;;) {
        const QByteArray chunk = in.read();
        if (chunk.isEmpty())
            break;
        qsizetype from = 0;
        // Each LF in the chunk completes a line: whatever is pending plus the chunk's bytes up to
        // the LF.
        for (qsizetype nl; (nl = chunk.indexOf('\n', from)) >= 0; from = nl + 1) {
            pending.append(chunk.constData() + from, nl - from);
            if (pending.size() > MaxLineBytes)
                throw in.fault(line + 1, QStringLiteral("a line longer than 1 MiB"));
            // std::exchange hands the line to take and leaves pending empty for the next one.
            take(std::exchange(pending, QByteArray()));
        }
        // Bytes after the chunk's last LF wait in pending. Checking their size here stops a line
        // with no LF from growing without bound across chunks.
        pending.append(chunk.constData() + from, chunk.size() - from);
        if (pending.size() > MaxLineBytes)
            throw in.fault(line + 1, QStringLiteral("a line longer than 1 MiB"));
    }
    // A last line with no LF is still answered. Input that ends in an LF leaves pending empty, so
    // no extra empty answer is written.
    if (!pending.isEmpty())
        take(pending);
}

// ---- CSV ---------------------------------------------------------------------

enum class Encoding { Utf8, CodePage932 };

// fields are zero-based column indexes, in the order their values are joined. header is true when
// a column was found by its header name.
struct Columns {
    std::vector<size_t> fields;  // the address's fields, in order
    bool header = false;
};

// The address columns from --column, or from the header.
Columns findColumns(const QString &named, const QStringList &first, const Input &in)
{
    // Without --column, the first header cell that matches one of the three names (trimmed, with
    // "address" case-insensitive) is taken, and only that cell. If none matches, the first line is
    // reported as the fault.
    Columns c;
    if (named.isEmpty()) {
        for (qsizetype i = 0; i < first.size(); ++i) {
            const QString h = first[i].trimmed();
            if (h == u"住所" || h == u"所在地" || h.compare(u"address", Qt::CaseInsensitive) == 0) {
                c.fields.push_back(size_t(i));
                c.header = true;
                return c;
            }
        }
        throw in.fault(1, QStringLiteral("no header 住所, 所在地 or address: name the address column with --column"));
    }
    // Each comma-separated part is a 1-based number or a header name. For example "2,3" gives
    // fields {1, 2} with header false. Any part given as a name makes the first record a header.
    for (const QString &part : named.split(u',')) {
        bool number = false;
        const int n = part.trimmed().toInt(&number);
        if (number) {
            if (n < 1)
                throw Stop{QStringLiteral("--column: columns count from 1, not '%1'").arg(part)};
            c.fields.push_back(size_t(n - 1));
            continue;
        }
        // An exact match of the name is tried first, then a match against the trimmed header
        // cells.
        const qsizetype at = first.indexOf(part.trimmed());
        if (at < 0) {
            // Headers may carry blanks around them.
            qsizetype found = -1;
            for (qsizetype i = 0; i < first.size() && found < 0; ++i)
                if (first[i].trimmed() == part.trimmed())
                    found = i;
            if (found < 0)
                throw in.fault(1, QStringLiteral("no column named '%1' in the header").arg(part));
            c.fields.push_back(size_t(found));
        } else {
            c.fields.push_back(size_t(at));
        }
        c.header = true;
    }
    return c;
}

void answerCsv(Input &in, const QString &columnSpec, Answers &answers, Output &out)
{
    CsvReader reader;
    // encoding is set from the first chunk before any record is decoded. decode dereferences it
    // without a check.
    std::optional<Encoding> encoding;
    std::optional<Columns> columns;
    QStringEncoder toCodePage(CodePage);
    const QByteArray codeHeader = QStringLiteral("郵便番号").toUtf8();
    const auto decode = [&](const QByteArray &bytes, qsizetype line) {
        // Each field gets its own stateless decoder. This works because the CSV delimiters never
        // fall inside a multi-byte character, so every field holds whole characters.
        QStringDecoder d = *encoding == Encoding::Utf8
                               ? QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
                               : QStringDecoder(CodePage, QStringDecoder::Flag::Stateless);
        QString s = d(bytes);
        if (d.hasError())
            throw in.fault(line, *encoding == Encoding::Utf8 ? QStringLiteral("not UTF-8 (as the file began)")
                                                              : QStringLiteral("not Shift-JIS (as the file began)"));
        return s;
    };
    bool firstRecord = true;
    const auto answer = [&](const CsvRecord &r) {
        // The flag is taken before the blank check, so only the very first record, blank or not,
        // counts as first.
        const bool first = std::exchange(firstRecord, false);
        // A blank line is written back with its own line end and no code field, and it is not
        // counted.
        if (r.bytes.isEmpty()) {  // a blank line stays one
            out.put(r.lineEnd);
            return;
        }
        QStringList values;
        // Every field is decoded, not just the address fields. A field in the wrong encoding
        // anywhere in the record stops the run.
        for (size_t i = 0; i < r.fields.size(); ++i)
            values += decode(r.value(i), r.line);
        bool header = false;
        // The columns are fixed by the first non-blank record, and every later record uses them.
        if (!columns) {
            columns = findColumns(columnSpec, values, in);
            header = columns->header;
        }
        QString address;
        // Several address columns are joined with no separator. A column past the end of a short
        // record adds nothing.
        for (size_t f : columns->fields)
            if (qsizetype(f) < values.size())
                address += values[qsizetype(f)];
        QByteArray code;
        if (!header) {
            const QStringList found = answers.match(address);
            // A first record whose address has no code and no digit is a
            // header, and no address of the count.
            if (first && found.isEmpty() && !std::any_of(address.begin(), address.end(), [](QChar c) {
                    return c.isDigit();
                }))
                header = true;
            else
                answers.count(address, found);
            // This stays empty when nothing matched, so the new field is empty.
            code = found.join(u',').toLatin1();
        }
        if (header)
            code = *encoding == Encoding::Utf8 ? codeHeader : toCodePage.encode(QStringLiteral("郵便番号"));
        // The code goes right after the highest address column. For example, fields {1, 3} put it
        // after the fourth field.
        const size_t after = *std::max_element(columns->fields.begin(), columns->fields.end());
        QByteArray line;
        line.reserve(r.bytes.size() + 32);
        // A short record is padded with empty fields. Tracing two fields "a,b" with the code after
        // index 3: count is max(2, 4) = 4, and the result is "a,b,,,code".
        const size_t count = std::max(r.fields.size(), after + 1);
        for (size_t i = 0; i < count; ++i) {
            if (i > 0)
                line += ',';
            if (i < r.fields.size())
                line.append(r.bytes.constData() + r.fields[i].begin, r.fields[i].end - r.fields[i].begin);
            if (i == after) {
                line += ',';
                line += csvField(code);
            }
        }
        // The record keeps its own line end. A last record with no line end stays without one.
        line += r.lineEnd;
        out.put(line);
    };

    bool first = true;
    for (;;) {
        QByteArray chunk = in.read();
        if (first) {
            first = false;
            // A BOM means UTF-8. It is written back at once and stripped before the reader sees
            // the bytes.
            if (chunk.startsWith(Bom)) {
                encoding = Encoding::Utf8;
                out.put(Bom);
                chunk.remove(0, Bom.size());
            } else {
                // Without a BOM, the first chunk decides the encoding. This decoder is not
                // stateless, so a character cut at the chunk's end is not taken as an error. Empty
                // input decodes without error and counts as UTF-8.
                QStringDecoder probe(QStringDecoder::Utf8);
                const QString unused = probe(chunk);
                encoding = probe.hasError() ? Encoding::CodePage932 : Encoding::Utf8;
            }
        }
        // An empty chunk marks the end of input. The reader is finished, drained once more and
        // then the loop ends.
        if (chunk.isEmpty())
            reader.finish();
        else
            reader.feed(chunk);
        while (const auto r = reader.next())
            answer(*r);
        // The error is checked only after every complete record has been answered, so the records
        // before a fault are still written.
        if (!reader.error().isEmpty())
            throw in.fault(reader.errorLine(), reader.error());
        if (chunk.isEmpty())
            break;
    }
}

// ---- Data ----------------------------------------------------------------------

QStringList dataFiles(const QStringList &named)
{
    // A directory becomes its *.qnr files sorted by name. Any other name is kept as given and is
    // only opened later by addDataFiles.
    QStringList files;
    for (const QString &n : named) {
        const QFileInfo info(n);
        if (info.isDir()) {
            const QDir dir(n);
            for (const QString &f : dir.entryList({QStringLiteral("*.qnr")}, QDir::Files, QDir::Name))
                files += dir.filePath(f);
        } else {
            files += n;
        }
    }
    return files;
}

}  // namespace

int run(const Options &o)
{
    // The output is created late and is optional, so the catch block can tell whether any output
    // was started.
    std::optional<Output> output;
    try {
        TownTable table;
        const bool named = !o.data.isEmpty();
        const QStringList files = named ? dataFiles(o.data) : o.settingsData;
        if (files.isEmpty())
            throw Stop{named ? QStringLiteral("--data: no .qnr files in %1").arg(o.data.join(QStringLiteral(", ")))
                             : QStringLiteral("no --data named and no data files listed in Pellarin's settings")};
        bool failed = false;
        // Every problem is reported. It fails the run only for files named with --data, while
        // unreadable files from the settings are just skipped.
        for (const FileProblem &p : addDataFiles(table, files)) {
            complain(p.file + QStringLiteral(": ") + p.reason);
            failed = failed || named;
        }
        if (failed)
            return 2;
        // finish() runs before the row count is checked and before the table is handed to the
        // Matcher.
        table.finish();
        if (table.rows() == 0)
            throw Stop{QStringLiteral("the data files hold no towns (only offices' files?)")};
        Matcher matcher(table);

        // The output is opened only after the data has loaded, so a data fault never creates or
        // touches the output.
        output.emplace(o.output);
        Output &out = *output;
        Answers answers(matcher, out);
        if (o.csv) {
            // With no operands, --csv reads standard input.
            const QStringList inputs = o.operands.isEmpty() ? QStringList{QStringLiteral("-")} : o.operands;
            for (const QString &name : inputs) {
                Input in(name, out);
                answerCsv(in, o.column, answers, out);
            }
        } else if (!o.operands.isEmpty()) {
            for (const QString &a : o.operands) {
                // An operand of "-" reads lines from standard input. Any other operand is itself
                // an address, echoed as its UTF-8 bytes.
                if (a == u"-") {
                    Input in(a, out);
                    answerLines(in, answers);
                } else {
                    answers.line(a, a.toUtf8());
                }
            }
        } else {
            Input in(QStringLiteral("-"), out);
            answerLines(in, answers);
        }
        // The output is committed before the summary is printed and the status is returned.
        out.commit();
        answers.summary();
        return answers.status();
    } catch (const Stop &s) {
        // The answers given before the fault still go to standard output;
        // a file of -o is left as it was.
        if (output && o.output.isEmpty()) {
            // A failure during this flush would throw Stop again. It is swallowed so that the
            // first fault is the one reported.
            try {
                output->flush();
            } catch (const Stop &) {
            }
        }
        // The progress line is cleared so the error message starts on a clean line.
        if (isatty(STDERR_FILENO))
            std::fputs("\r\x1b[K", stderr);
        complain(s.message);
        return 2;
    }
}

}  // namespace address
