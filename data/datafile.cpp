// Reading data files.
//
// A data file is Shift-JIS text (Windows code page 932):
//
//   line 1          exactly "QUENTAR@V2", untrimmed; anything else rejects the file
//   preamble        ignored, up to the section line
//   section line    the first line whose first non-blank character is "\";
//                   the section text is that line without its first character
//   body            every later line, trimmed: blank and ";" lines are ignored,
//                   any other line is a record (a later "\" line included)
//
// A record line is an 8-character number field and its own text; the stored
// joined line is number field + section text + own text.
//
// Choices made where the format is silent:
// - Decoding goes through QStringDecoder("windows-31j"). A malformed byte
//   sequence becomes U+FFFD and never takes a line end with it; no byte
//   sequence makes the reader fail. Bytes 0x1A, 0x1C and 0x7F decode to
//   U+001A, U+001C and U+007F, as in code page 932.
// - A file that holds a CR ends its lines at CR LF or at a CR alone, and an
//   LF elsewhere is an ordinary character. A file without any CR (as Linux
//   editors save one) ends its lines at LF. The last line needs no line end.
// - A blank is U+0020 alone: the ideographic space U+3000 is not trimmed.
// - A file that ends before its section line (empty, header only) adds nothing.
// - A record line shorter than 8 characters after trimming adds nothing and
//   is not counted.
// - No record limit, per file or in all.
// - Only regular files are read (a symbolic link to one is fine). Missing
//   files, empty paths, directories, FIFOs, sockets, devices, dangling links
//   and files whose name begins with "." are skipped without being opened, so
//   nothing ever blocks. A file that cannot be opened or read is skipped too.
// - Files are opened read-only, never written. The first 11 bytes decide
//   whether a file is a data file before any more of it is read.

#include "datafile.h"
#include "dataformat.h"

#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using DataFormat::CodePage;
using DataFormat::CommentMarker;
using DataFormat::NumberLength;
using DataFormat::SectionMarker;

// ---- Decoding -------------------------------------------------------------

// ICU's windows-31j table comes from IBM: it swaps three control codes
// (0x1A -> U+001C, 0x1C -> U+007F, 0x7F -> U+001A) and marks a malformed
// sequence with U+001A instead of U+FFFD. Code page 932 maps every byte below
// 0x80 to itself. What the converter does is probed once, so a converter
// without these quirks passes through untouched.
struct ConverterQuirks {
    std::array<char16_t, 0x80> restore{};  // converter's unit -> the byte's own code
    QByteArray swappedBytes;               // bytes below 0x80 that do not decode to themselves
    char16_t substitute = u'\xfffd';       // the converter's mark for a malformed sequence
    int substituteByte = -1;               // the byte that decodes to `substitute` as well, or -1
};

QString rawDecode(QByteArrayView bytes, bool *malformed)
{
    QStringDecoder decoder(CodePage);
    QString text = decoder(bytes);
    // A lead byte at the very end waits for its trail byte; an LF, which is
    // never a trail byte, makes the converter give it up as malformed.
    QString tail = decoder(QByteArrayView("\n", 1));
    tail.chop(1);
    text += tail;
    *malformed = decoder.hasError();
    return text;
}

const ConverterQuirks &quirks()
{
    static const ConverterQuirks q = [] {
        ConverterQuirks r;
        for (int b = 0; b < 0x80; ++b)
            r.restore[size_t(b)] = char16_t(b);
        bool malformed = false;
        for (int b = 0; b < 0x80; ++b) {
            const char byte = char(b);
            const QString u = rawDecode(QByteArrayView(&byte, 1), &malformed);
            if (u.size() == 1 && u[0].unicode() < 0x80 && u[0].unicode() != b) {
                r.restore[u[0].unicode()] = char16_t(b);
                r.swappedBytes += byte;
            }
        }
        // 0x80 is no character of code page 932.
        const QString bad = rawDecode(QByteArrayView("\x80", 1), &malformed);
        if (bad.size() == 1)
            r.substitute = bad[0].unicode();
        if (r.substitute < 0x80) {
            // Only bytes that can never be a trail byte may be split at.
            const int b = r.restore[r.substitute];
            if (b < 0x40 || b == 0x7f)
                r.substituteByte = b;
        }
        return r;
    }();
    return q;
}

bool containsByte(QByteArrayView bytes, char b)
{
    return !bytes.isEmpty() && std::memchr(bytes.data(), b, size_t(bytes.size())) != nullptr;
}

// Decodes code page 932 bytes on their own, with no state carried over:
// malformed sequences become U+FFFD, and every byte below 0x80 its own code.
QString decodeCp932(QByteArrayView bytes)
{
    const ConverterQuirks &q = quirks();
    bool malformed = false;
    QString text = rawDecode(bytes, &malformed);
    malformed = malformed && q.substitute != u'\xfffd';

    if (malformed && q.substituteByte >= 0 && containsByte(bytes, char(q.substituteByte))) {
        // The mark is ambiguous here: decode the stretches between those bytes
        // (never trail bytes, so nothing is cut in two) one by one.
        QString joined;
        joined.reserve(text.size());
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = bytes.indexOf(char(q.substituteByte), from);
            joined += decodeCp932(bytes.sliced(from, (at < 0 ? bytes.size() : at) - from));
            if (at < 0)
                return joined;
            joined += QChar(char16_t(q.substituteByte));
            from = at + 1;
        }
    }

    const bool swapped
        = std::any_of(q.swappedBytes.cbegin(), q.swappedBytes.cend(), [&](char b) { return containsByte(bytes, b); });
    if (!malformed && !swapped)
        return text;
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (malformed && u == q.substitute)
            c = QChar(u'\xfffd');
        else if (u < 0x80)
            c = QChar(q.restore[u]);
    }
    return text;
}

// The same decoding from a table: every byte, and every lead byte with
// every byte after it, decoded once through the converter above. Code page
// 932 is a two-byte code without shift states, so a byte sequence decodes
// piece by piece: a byte that is no lead byte gives its own character; a
// lead byte and the next byte give one character (possibly U+FFFD), or, when
// the converter leaves that next byte alone, U+FFFD and the next byte is
// decoded on its own. A converter that behaves otherwise leaves the table
// unusable and everything goes through decodeCp932.
class Cp932Table
{
public:
    static const Cp932Table &get()
    {
        static const Cp932Table t;
        return t;
    }

    bool usable() const { return m_usable; }

    // Writes the characters of bytes to out (room for bytes.size() units);
    // returns how many.
    qsizetype decode(QByteArrayView bytes, char16_t *out) const
    {
        const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
        const qsizetype n = bytes.size();
        char16_t *o = out;
        qsizetype i = 0;
        while (i < n) {
            const unsigned b = s[i];
            if (b < 0x80) {
                *o++ = char16_t(b);
                ++i;
                continue;
            }
            const unsigned row = m_leadRow[b];
            if (row == 0) {
                *o++ = m_single[b];
                ++i;
            } else if (i + 1 == n) {
                *o++ = u'\xfffd';
                ++i;
            } else {
                const std::uint32_t e = m_pairs[(row - 1) * 256 + s[i + 1]];
                *o++ = char16_t(e);
                i += 1 + (e >> 16);
            }
        }
        return o - out;
    }

private:
    Cp932Table()
    {
        QStringDecoder decoder(CodePage);
        const auto probe = [&](QByteArrayView bytes) {
            // As decodeCp932 does, but with one converter for every probe.
            decoder.resetState();
            QString text = decoder(bytes);
            QString tail = decoder(QByteArrayView("\n", 1));
            tail.chop(1);
            text += tail;
            const ConverterQuirks &q = quirks();
            const bool malformed = decoder.hasError() && q.substitute != u'\xfffd';
            for (QChar &c : text) {
                const char16_t u = c.unicode();
                if (malformed && u == q.substitute
                    && !(q.substituteByte >= 0 && bytes.contains(char(q.substituteByte))))
                    c = QChar(u'\xfffd');
                else if (u < 0x80)
                    c = QChar(q.restore[u]);
            }
            return text;
        };
        // Bytes that a converter would split a malformed mark at are probed
        // through decodeCp932 itself, which knows them.
        const auto decodeOne = [&](QByteArrayView bytes) {
            const int sb = quirks().substituteByte;
            return (sb >= 0 && bytes.contains(char(sb))) ? decodeCp932(bytes) : probe(bytes);
        };

        unsigned rows = 0;
        for (int b = 0; b < 0x100; ++b) {
            const char byte = char(b);
            const QString u = decodeOne(QByteArrayView(&byte, 1));
            if (u.size() != 1)
                return;
            if (b < 0x80 && u[0].unicode() != b)
                return;
            m_single[b] = u[0].unicode();
            // A byte that waits for another one is a lead byte: alone at the
            // end it decodes as malformed.
            if (b >= 0x80 && u[0] == u'\xfffd') {
                const char pair[2] = {byte, 'A'};
                if (decodeOne(QByteArrayView(pair, 2)).size() == 1)
                    m_leadRow[b] = std::uint8_t(++rows);
            }
        }
        m_pairs.assign(size_t(rows) * 256, 0);
        for (int b = 0x80; b < 0x100; ++b) {
            if (!m_leadRow[b])
                continue;
            for (int t = 0; t < 0x100; ++t) {
                const char pair[2] = {char(b), char(t)};
                const QString u = decodeOne(QByteArrayView(pair, 2));
                std::uint32_t e;
                if (u.size() == 1) {
                    e = std::uint32_t(u[0].unicode()) | 1u << 16;
                } else {
                    // The trail is left alone: it must decode as on its own.
                    const char alone = char(t);
                    if (u.size() < 2 || u[0] != u'\xfffd' || u.sliced(1) != decodeOne(QByteArrayView(&alone, 1)))
                        return;
                    e = 0xfffd;
                }
                m_pairs[size_t(m_leadRow[b] - 1) * 256 + size_t(t)] = e;
            }
        }
        m_usable = true;
    }

    bool m_usable = false;
    std::array<char16_t, 256> m_single{};
    std::array<std::uint8_t, 256> m_leadRow{};  // 0: no lead byte, else its row + 1
    // Per lead byte and next byte: the character, and in bit 16 whether the
    // next byte belongs to it.
    std::vector<std::uint32_t> m_pairs;
};

// Decodes one line's bytes into `out`, reusing its room.
QStringView decodeLine(QByteArrayView bytes, QString &out)
{
    const Cp932Table &t = Cp932Table::get();
    if (!t.usable()) {
        out = decodeCp932(bytes);
        return out;
    }
    if (out.size() < bytes.size())
        out.resize(std::max(bytes.size(), out.size() * 2));
    const qsizetype n = t.decode(bytes, reinterpret_cast<char16_t *>(out.data()));
    return QStringView(out).first(n);
}

// ---- Lines ----------------------------------------------------------------

// Calls take(line) for each line of `all` until it returns false. A line ends
// at `end`, or at `end` followed by `follower`; a missing last line end is
// fine. Pass follower == end for a line end of one character.
template <typename View, typename Char, typename Take>
void forEachLine(View all, Char end, Char follower, Take &&take)
{
    const qsizetype n = all.size();
    qsizetype from = 0;
    while (from < n) {
        qsizetype at = all.indexOf(end, from);
        if (at < 0)
            at = n;
        if (!take(all.sliced(from, at - from)))
            return;
        from = at + 1;
        if (follower != end && from < n && all[from] == follower)
            ++from;
    }
}

// Follows one file line by line: header, preamble, section line, body. The
// header line has been checked on the bytes already.
class SectionReader
{
public:
    explicit SectionReader(RecordTable &table) : m_table(table) {}

    // Takes the next line; always goes on to the end of the file.
    bool take(QStringView line)
    {
        switch (m_stage) {
        case Stage::Header:
            m_stage = Stage::Preamble;
            break;
        case Stage::Preamble:
            if (trimBlanks(line).startsWith(SectionMarker)) {
                // Without its first character only: blanks before the
                // backslash leave the backslash in the section text.
                m_section = line.sliced(1).toString();
                m_stage = Stage::Body;
            }
            break;
        case Stage::Body:
            takeRecord(trimBlanks(line));
            break;
        }
        return true;
    }

    FileOutcome outcome() const { return m_stage == Stage::Body ? FileOutcome::Read : FileOutcome::NoSectionLine; }

private:
    enum class Stage { Header, Preamble, Body };

    void takeRecord(QStringView line)
    {
        if (line.size() < NumberLength || line.front() == CommentMarker)
            return;  // blank, comment, or too short for a number field
        m_table.appendJoined(line.first(NumberLength), m_section, line.sliced(NumberLength));
    }

    RecordTable &m_table;
    Stage m_stage = Stage::Header;
    QString m_section;
};

// A data file worth opening: a regular file (or a link to one) whose own name
// does not begin with ".". Nothing else is opened, so a FIFO cannot block.
bool isUsableFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    return !info.fileName().startsWith(u'.') && info.isFile();
}

// The header line and the CR or LF that ends it: enough bytes to tell a data file.
constexpr qsizetype HeaderBytes = DataFormat::HeaderLength + 1;

// What the first bytes of a file settle on their own: a wrong header, or a
// file too short to reach a section line. Empty when the header is right,
// or, when an LF follows it, right unless the file holds a CR.
std::optional<FileOutcome> headerOutcome(QByteArrayView head)
{
    const QByteArrayView header(DataFormat::Header);
    if (head.isEmpty())
        return FileOutcome::NoSectionLine;
    // Code page 932 maps only ASCII bytes to ASCII characters, so the header
    // line is these very bytes, ended by a CR, an LF or the end of the file.
    if (!head.startsWith(header)
        || (head.size() > header.size() && head[header.size()] != '\r' && head[header.size()] != '\n'))
        return FileOutcome::WrongHeader;
    if (head.size() == header.size())
        return FileOutcome::NoSectionLine;
    return std::nullopt;
}

// A listed file opened for reading with its first bytes read and checked.
// outcome is Read when the file starts like a data file.
struct OpenedFile {
    explicit OpenedFile(const QString &fileName)
    {
        if (!isUsableFile(fileName)) {
            outcome = FileOutcome::NotRegular;
            return;
        }
        // Opened without blocking and checked again on the open file, so a
        // file swapped for a FIFO after the test above cannot block either.
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            outcome = FileOutcome::CannotRead;
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            outcome = FileOutcome::NotRegular;
            return;
        }
        if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            outcome = FileOutcome::CannotRead;
            return;
        }
        size = qsizetype(st.st_size);
        head = file.read(HeaderBytes);
        if (file.error() != QFileDevice::NoError)
            outcome = FileOutcome::CannotRead;
        else if (const auto early = headerOutcome(head))
            outcome = *early;
        else
            outcome = FileOutcome::Read;
    }

    QFile file;
    QByteArray head;
    qsizetype size = 0;
    FileOutcome outcome = FileOutcome::CannotRead;
};

}  // namespace

QString describeOutcome(FileOutcome outcome)
{
    switch (outcome) {
    case FileOutcome::Read:
        return QStringLiteral("read");
    case FileOutcome::NotRegular:
        return QStringLiteral("not a regular file");
    case FileOutcome::CannotRead:
        return QStringLiteral("cannot read");
    case FileOutcome::WrongHeader:
        return QStringLiteral("wrong header");
    case FileOutcome::NoSectionLine:
        return QStringLiteral("no section line");
    }
    return QString();
}

QString decodeDataText(QByteArrayView bytes)
{
    QString out;
    const qsizetype n = decodeLine(bytes, out).size();
    out.truncate(n);
    return out;
}

QString decodeDataTextByConverter(QByteArrayView bytes)
{
    return decodeCp932(bytes);
}

std::optional<FileOutcome> checkDataHeader(QByteArrayView bytes, LineEnding &ending)
{
    if (const auto early = headerOutcome(bytes.first(std::min(bytes.size(), HeaderBytes))))
        return early;

    // Without any CR the lines end at LF; with one, an LF after the header
    // belongs to the header line, which is then wrong.
    const bool crEnded = containsByte(bytes, '\r');
    if (crEnded && bytes.size() > DataFormat::HeaderLength && bytes[DataFormat::HeaderLength] == '\n')
        return FileOutcome::WrongHeader;
    ending = crEnded ? LineEnding{'\r', '\n'} : LineEnding{'\n', '\r'};  // '\r' never occurs in an LF-ended file
    return std::nullopt;
}

FileOutcome ReadDataBytes(QByteArrayView bytes, RecordTable &LoadLines)
{
    LineEnding ending;
    if (const auto early = checkDataHeader(bytes, ending))
        return *early;

    // One pass: each line is cut from the bytes (0x0D and 0x0A are never
    // trail bytes), decoded on its own into one reused buffer and taken.
    SectionReader reader(LoadLines);
    QString line;
    forEachLine(bytes, ending.end, ending.follower,
                [&](QByteArrayView bytes) { return reader.take(decodeLine(bytes, line)); });
    return reader.outcome();
}

// A listed file's bytes, whole, when it starts like a data file.
FileOutcome readFileBytes(const QString &FileName, QByteArray &bytes)
{
    OpenedFile file(FileName);
    if (file.outcome != FileOutcome::Read)
        return file.outcome;
    // From the start again: one read straight into the buffer.
    bytes = file.file.seek(0) ? file.file.readAll() : QByteArray();
    if (file.file.error() != QFileDevice::NoError || !bytes.startsWith(file.head))
        return FileOutcome::CannotRead;
    return FileOutcome::Read;
}

FileOutcome ReadDataFile(const QString &FileName, RecordTable &LoadLines)
{
    QByteArray bytes;
    const FileOutcome outcome = readFileBytes(FileName, bytes);
    return outcome == FileOutcome::Read ? ReadDataBytes(bytes, LoadLines) : outcome;
}

std::vector<FileLoadResult> FileReload(RecordTable &table, const QStringList &DataFiles, qsizetype DataFileCount)
{
    const auto entry = [&](qsizetype f) { return f < DataFiles.size() ? DataFiles.at(f) : QString(); };

    table.clear();
    // Room for the usual case: a file decodes to fewer characters than it has
    // bytes, which leaves room for the section text repeated in every joined
    // line, and a record line takes some 25 bytes. The table grows past this
    // when it must.
    // Only files that start like a data file count: a huge file of anything
    // else costs neither memory nor time. A file listed again adds records
    // but no characters.
    qsizetype bytes = 0, characters = 0;
    QSet<QString> named;
    for (qsizetype f = 1; f <= DataFileCount; ++f) {
        const QString name = entry(f);
        const OpenedFile file(name);
        if (file.outcome != FileOutcome::Read)
            continue;
        bytes += file.size;
        if (!named.contains(name)) {
            named.insert(name);
            characters += file.size;
        }
    }
    table.reserve(bytes / 24 + 1, characters);

    // The files read so far, by content: the same bytes listed again (the
    // same file, or a copy) give the same records again, sharing their lines.
    struct Seen {
        QByteArray bytes;
        FileOutcome outcome;
        qsizetype first;
        qsizetype count;
    };
    std::vector<Seen> seen;
    QMultiHash<qsizetype, size_t> seenBySize;
    const auto readBefore = [&](const QByteArray &b) -> const Seen * {
        for (auto it = seenBySize.constFind(b.size()); it != seenBySize.cend() && it.key() == b.size(); ++it)
            if (seen[*it].bytes == b)
                return &seen[*it];
        return nullptr;
    };

    std::vector<FileLoadResult> results;
    results.reserve(size_t(std::clamp<qsizetype>(DataFileCount, 0, DataFiles.size())));
    for (qsizetype f = 1; f <= DataFileCount; ++f) {
        const QString name = entry(f);
        const qsizetype before = table.DataCount();
        QByteArray content;
        FileOutcome outcome = readFileBytes(name, content);
        if (outcome == FileOutcome::Read) {
            if (const Seen *s = readBefore(content)) {
                outcome = s->outcome;
                table.appendRepeated(s->first, s->count);
            } else {
                outcome = ReadDataBytes(content, table);
                seenBySize.insert(content.size(), seen.size());
                seen.push_back({content, outcome, before + 1, table.DataCount() - before});
            }
        }
        results.push_back({name, outcome, table.DataCount() - before});
    }
    table.squeeze();
    return results;
}
