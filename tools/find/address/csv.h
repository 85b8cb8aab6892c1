#pragma once

// CSV as RFC 4180 has it, read a record at a time from a stream of bytes:
// fields separated by commas, records by CR LF (or LF alone, as files saved
// on Linux have them), a field in double quotes may hold commas, line breaks
// and doubled quotes. Nothing is decoded here: in UTF-8 and in Shift-JIS
// alike the bytes " , CR and LF never stand inside a character, so the
// fields' bytes are cut as they are and decoded by the caller.
//
// Each field keeps its bytes as written (quotes included), so that a record
// can be written back unchanged with a field put in.
//
// Refused, with the line the record began on: a NUL byte, text after a
// closing quote, a quote inside an unquoted field, a record longer than
// MaxRecordBytes (an unclosed quote runs into this on a large file) and a
// quoted field still open at the end of the input.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace address {

inline constexpr qsizetype MaxRecordBytes = qsizetype(1) << 20;

struct CsvField {
    qsizetype begin, end;  // in the record's bytes, as written
    bool quoted;
};

struct CsvRecord {
    QByteArray bytes;              // the record without its line end
    QByteArray lineEnd;            // "\r\n", "\n" or "" (the last record)
    std::vector<CsvField> fields;
    qsizetype line = 0;            // where it began, from 1

    // A field's value: its bytes without the quotes, "" as ".
    QByteArray value(size_t i) const;
};

class CsvReader
{
public:
    // Feeds more bytes; at the end of the input, call finish().
    void feed(QByteArrayView bytes) { m_pending.append(bytes.data(), bytes.size()); }
    void finish() { m_finished = true; }

    // The next whole record, or nothing until more bytes come (or at the
    // end). On a fault, error() tells it and no record follows.
    std::optional<CsvRecord> next();
    const QString &error() const { return m_error; }
    qsizetype errorLine() const { return m_errorLine; }

private:
    QByteArray m_pending;
    qsizetype m_start = 0;    // where the next record begins in m_pending
    qsizetype m_scanned = 0;  // bytes after m_start known to hold no record end
    bool m_quoted = false;    // m_scanned ends inside quotes
    bool m_finished = false;
    qsizetype m_line = 1;
    QString m_error;
    qsizetype m_errorLine = 0;

    std::optional<CsvRecord> fail(const QString &why, qsizetype line);
};

// A field as RFC 4180 writes it: quoted when it holds a comma, a quote or a
// line break.
QByteArray csvField(QByteArrayView value);

}  // namespace address
