// Reading CSV records (csv.h).

#include "csv.h"

namespace address {

// CsvReader buffers fed bytes in m_pending. next() scans from m_start for the first LF outside
// quotes, resuming at m_scanned with m_quoted so bytes already seen are not scanned again. It then
// cuts out the record's bytes, its line end and each field's span. fail() stores the message and
// line and empties the buffer, and after that next() returns nothing. value() strips a quoted
// field's quotes and undoubles the quotes inside, while csvField does the reverse for output.
QByteArray CsvRecord::value(size_t i) const
{
    const CsvField &f = fields[i];
    if (!f.quoted)
        return bytes.mid(f.begin, f.end - f.begin);
    QByteArray v = bytes.mid(f.begin + 1, f.end - f.begin - 2);
    v.replace("\"\"", "\"");
    return v;
}

std::optional<CsvRecord> CsvReader::fail(const QString &why, qsizetype line)
{
    m_error = why;
    m_errorLine = line;
    m_pending.clear();
    m_start = m_scanned = 0;
    return std::nullopt;
}

std::optional<CsvRecord> CsvReader::next()
{
    // Records taken are dropped from the front now and then, not one by one.
    if (m_start > 0 && (m_start >= m_pending.size() / 2 || m_start > (qsizetype(1) << 16))) {
        m_pending.remove(0, m_start);
        m_start = 0;
    }
    const QByteArrayView pending = QByteArrayView(m_pending).sliced(m_start);
    if (!m_error.isEmpty() || (pending.isEmpty() && m_finished))
        return std::nullopt;

    // Where the record ends: the first line break outside quotes.
    qsizetype end = -1;
    qsizetype i = m_scanned;
    for (; i < pending.size(); ++i) {
        const char c = pending[i];
        if (c == '"')
            m_quoted = !m_quoted;
        else if (c == '\n' && !m_quoted) {
            end = i;
            break;
        } else if (c == '\0') {
            // The NUL's line is m_line plus the LFs before it in the pending bytes.
            qsizetype line = m_line;
            for (qsizetype k = 0; k < i; ++k)
                line += pending[k] == '\n';
            return fail(QStringLiteral("NUL byte"), line);
        }
    }
    // The scan position is saved so the next call, after more bytes arrive, resumes from here.
    m_scanned = i;
    if (end < 0) {
        // The size limit applies only while no record end has been found. An unclosed quote
        // therefore shows up as an oversized record.
        if (pending.size() > MaxRecordBytes)
            return fail(m_quoted ? QStringLiteral("a quoted field runs on past 1 MiB (a quote not closed?)")
                                 : QStringLiteral("a record longer than 1 MiB"),
                        m_line);
        if (!m_finished)
            return std::nullopt;
        if (m_quoted)
            return fail(QStringLiteral("a quoted field is not closed by the end of the input"), m_line);
        end = pending.size();
    }
    if (end > MaxRecordBytes)
        return fail(QStringLiteral("a record longer than 1 MiB"), m_line);

    CsvRecord r;
    r.line = m_line;
    // next steps over the LF. At the end of input there is no LF, so next equals end.
    const qsizetype next = end < pending.size() ? end + 1 : end;
    qsizetype body = end;
    // A CR is treated as part of the line end only when an LF follows. So "a,b\r\n" gives bytes
    // "a,b" and lineEnd "\r\n", but a lone CR at the end of input stays in the bytes.
    if (body > 0 && pending[body - 1] == '\r' && end < pending.size())
        --body;
    r.bytes = pending.first(body).toByteArray();
    r.lineEnd = pending.sliced(body, next - body).toByteArray();
    m_line += pending.first(next).count('\n');
    m_start += next;
    m_scanned = 0;
    m_quoted = false;

    // The fields.
    const QByteArray &b = r.bytes;
    qsizetype at = 0;
    for (;;) {
        CsvField f{at, at, false};
        if (at < b.size() && b[at] == '"') {
            f.quoted = true;
            qsizetype k = at + 1;
            for (;;) {
                const qsizetype q = b.indexOf('"', k);
                if (q < 0)
                    return fail(QStringLiteral("a quoted field is not closed"), r.line);
                // A doubled quote is content, so the search goes on past it.
                if (q + 1 < b.size() && b[q + 1] == '"') {
                    k = q + 2;
                    continue;
                }
                k = q + 1;
                break;
            }
            if (k < b.size() && b[k] != ',')
                return fail(QStringLiteral("text after a closing quote (field %1)").arg(r.fields.size() + 1), r.line);
            f.end = k;
        } else {
            qsizetype k = b.indexOf(',', at);
            if (k < 0)
                k = b.size();
            if (QByteArrayView(b).sliced(at, k - at).contains('"'))
                return fail(QStringLiteral("a quote inside an unquoted field (field %1)").arg(r.fields.size() + 1),
                            r.line);
            f.end = k;
        }
        r.fields.push_back(f);
        if (f.end >= b.size())
            break;
        at = f.end + 1;
        // A trailing comma adds a final empty field, so "a," gives the two fields "a" and "". An
        // empty record gives one empty field.
        if (at == b.size()) {
            r.fields.push_back({at, at, false});
            break;
        }
    }
    return r;
}

QByteArray csvField(QByteArrayView value)
{
    // A field is quoted only when it holds a comma, a quote, a CR or an LF. Otherwise it goes out
    // unchanged.
    if (!value.contains(',') && !value.contains('"') && !value.contains('\n') && !value.contains('\r'))
        return value.toByteArray();
    QByteArray q = value.toByteArray();
    q.replace("\"", "\"\"");
    return '"' + q + '"';
}

}  // namespace address
