#pragma once

// pellarin-find's exact search straight on a data file's bytes: the records
// the window's engine would find in the file, without building the record
// table. The file's code page 932 bytes are searched for the key's bytes and
// only the lines holding them are decoded, straight to UTF-8 result lines,
// then checked as the engine checks a record (its text, section text and own
// text joined, contains the key).
//
// The byte search only picks candidates; every hit is decided on decoded
// text, so a byte match that starts on a trail byte or spans two characters
// costs time, never a wrong line. Where bytes cannot decide:
// - a key character that several byte sequences decode to (code page 932
//   has duplicates, such as 髙 and 﨑): the needle is the longest run of key
//   characters that each have one sequence;
// - a key with U+FFFD, with a character no sequence decodes to, or with no
//   character of a single sequence; a section text that contains the key or
//   ends with the start of it (a hit could span section and own text): the
//   whole file is decoded as the loader decodes it and every record checked.
//
// A file that repeats its lines decodes each distinct line once
// (linecache.h).

#include "resultlines.h"

#include "data/datafile.h"

#include <QByteArray>
#include <QString>

// A search key made ready for the bytes of data files.
class ByteKey
{
public:
    explicit ByteKey(const QString &key);

    enum class Mode {
        NoHits,  // nothing can contain it (blank at either end, a CR, empty)
        Bytes,   // candidates from the needle
        Decode,  // every record decoded and checked
    };
    Mode mode() const { return m_mode; }
    const QString &key() const { return m_key; }
    const QByteArray &needle() const { return m_needle; }
    // Whether the needle is the whole key's bytes.
    bool needleIsKey() const { return m_needleIsKey; }

private:
    QString m_key;
    Mode m_mode = Mode::NoHits;
    QByteArray m_needle;
    bool m_needleIsKey = false;
};

// Appends to hits, in file order, the result line of every record of the
// data file `bytes` whose text contains the key: the same records, with the
// same lines, that ReadDataBytes would append and SearchIndex would find.
// Returns the file's outcome as ReadDataBytes gives it.
FileOutcome findInDataBytes(QByteArrayView bytes, const ByteKey &key, ResultLines &hits);
