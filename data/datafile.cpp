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
// - Decoding is QStringDecoder("windows-31j")'s, from tables read off it at
//   build time (cp932.h). A malformed byte sequence becomes U+FFFD and never
//   takes a line end with it; no byte sequence makes the reader fail. Bytes
//   0x1A, 0x1C and 0x7F decode to U+001A, U+001C and U+007F, as in code
//   page 932.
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
// - A reload resolves the folders of the listed files once, at its start,
//   and opens every file through them: a release switched meanwhile (a
//   symbolic link renamed over another) is seen by the next reload, never
//   in part by this one.

#include "datafile.h"
#include "cp932.h"
#include "cp932converter.h"
#include "dataformat.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMultiHash>
#include <QSet>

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

// Decodes one line's bytes into `out`, reusing its room.
QStringView decodeLine(QByteArrayView bytes, QString &out)
{
    if constexpr (!Cp932::Usable) {
        out = decodeCp932ByConverter(bytes);
        return out;
    }
    if (out.size() < bytes.size())
        out.resize(std::max(bytes.size(), out.size() * 2));
    const qsizetype n = Cp932::decode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                                      reinterpret_cast<char16_t *>(out.data()));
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
// header line has been checked on the bytes already. What it reads goes to
// the sink: preamble(line), then for each record record(number, section,
// rest). A sink with HeadOnly set ends the reading at the section line.
template <typename Sink>
class SectionReader
{
public:
    explicit SectionReader(Sink &sink) : m_sink(sink) {}

    // Takes the next line; whether to go on.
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
            } else {
                m_sink.preamble(line);
            }
            break;
        case Stage::Body:
            takeRecord(trimBlanks(line));
            break;
        }
        if constexpr (requires { Sink::HeadOnly; })
            return m_stage != Stage::Body;
        return true;
    }

    FileOutcome outcome() const { return m_stage == Stage::Body ? FileOutcome::Read : FileOutcome::NoSectionLine; }
    const QString &section() const { return m_section; }

private:
    enum class Stage { Header, Preamble, Body };

    void takeRecord(QStringView line)
    {
        if (line.size() < NumberLength || line.front() == CommentMarker)
            return;  // blank, comment, or too short for a number field
        m_sink.record(line.first(NumberLength), m_section, line.sliced(NumberLength));
    }

    Sink &m_sink;
    Stage m_stage = Stage::Header;
    QString m_section;
};

// The records into a record table, the preamble ignored.
struct TableSink {
    RecordTable &table;
    void preamble(QStringView) {}
    void record(QStringView number, QStringView section, QStringView rest)
    {
        table.appendJoined(number, section, rest);
    }
};

// The preamble alone.
struct HeadSink {
    static constexpr bool HeadOnly = true;
    DataFileContent &content;
    void preamble(QStringView line) { content.preamble += line.toString(); }
    void record(QStringView, QStringView, QStringView) {}
};

// The file's parts as they stand.
struct ContentSink {
    DataFileContent &content;
    void preamble(QStringView line) { content.preamble += line.toString(); }
    void record(QStringView number, QStringView, QStringView rest)
    {
        QString line;
        line.reserve(number.size() + rest.size());
        line.append(number);
        line.append(rest);
        content.records += line;
    }
};

// Reads a file's content into the sink; returns the reader's outcome, or the
// header's when that settles it.
template <typename Sink>
FileOutcome readLines(QByteArrayView bytes, Sink &sink, QString *section = nullptr)
{
    LineEnding ending;
    if (const auto early = checkDataHeader(bytes, ending))
        return *early;

    // One pass: each line is cut from the bytes (0x0D and 0x0A are never
    // trail bytes), decoded on its own into one reused buffer and taken.
    SectionReader<Sink> reader(sink);
    QString line;
    forEachLine(bytes, ending.end, ending.follower,
                [&](QByteArrayView bytes) { return reader.take(decodeLine(bytes, line)); });
    if (section)
        *section = reader.section();
    return reader.outcome();
}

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
    return decodeCp932ByConverter(bytes);
}

std::optional<FileOutcome> checkDataHeader(QByteArrayView bytes, LineEnding &ending)
{
    if (const auto early = headerOutcome(bytes.first(std::min(bytes.size(), HeaderBytes))))
        return early;

    // Without any CR the lines end at LF; with one, an LF after the header
    // belongs to the header line, which is then wrong.
    const bool crEnded = !bytes.isEmpty() && std::memchr(bytes.data(), '\r', size_t(bytes.size()));
    if (crEnded && bytes.size() > DataFormat::HeaderLength && bytes[DataFormat::HeaderLength] == '\n')
        return FileOutcome::WrongHeader;
    ending = crEnded ? LineEnding{'\r', '\n'} : LineEnding{'\n', '\r'};  // '\r' never occurs in an LF-ended file
    return std::nullopt;
}

FileOutcome ReadDataBytes(QByteArrayView bytes, RecordTable &LoadLines)
{
    TableSink sink{LoadLines};
    return readLines(bytes, sink);
}

FileOutcome readDataContent(QByteArrayView bytes, DataFileContent &content)
{
    content = DataFileContent();
    ContentSink sink{content};
    return readLines(bytes, sink, &content.section);
}

FileOutcome readDataHead(QByteArrayView bytes, DataFileContent &content)
{
    content = DataFileContent();
    HeadSink sink{content};
    return readLines(bytes, sink, &content.section);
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

namespace {

// Room in the table for the usual case: a file decodes to fewer characters
// than it has bytes, which leaves room for the section text repeated in
// every joined line, and a record line takes some 25 bytes. The table grows
// past this when it must. Only files that start like a data file count: a
// huge file of anything else costs neither memory nor time. A file listed
// again adds records but no characters.
void reserveFor(RecordTable &table, const QStringList &names)
{
    qsizetype bytes = 0, characters = 0;
    QSet<QString> named;
    for (const QString &name : names) {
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
}

// The files read so far, by content: the same bytes listed again (the same
// file, or a copy) give the same records again, sharing their lines.
class ReadFiles
{
public:
    // Appends the records of the file's content to table; its outcome.
    FileOutcome append(const QByteArray &content, RecordTable &table)
    {
        if (const Seen *s = find(content)) {
            table.appendRepeated(s->first, s->count);
            return s->outcome;
        }
        const qsizetype before = table.DataCount();
        const FileOutcome outcome = ReadDataBytes(content, table);
        m_bySize.insert(content.size(), m_seen.size());
        m_seen.push_back({content, outcome, before + 1, table.DataCount() - before});
        return outcome;
    }

private:
    struct Seen {
        QByteArray bytes;
        FileOutcome outcome;
        qsizetype first;
        qsizetype count;
    };
    const Seen *find(const QByteArray &b) const
    {
        for (auto it = m_bySize.constFind(b.size()); it != m_bySize.cend() && it.key() == b.size(); ++it)
            if (m_seen[*it].bytes == b)
                return &m_seen[*it];
        return nullptr;
    }

    std::vector<Seen> m_seen;
    QMultiHash<qsizetype, size_t> m_bySize;
};

}  // namespace

QStringList resolveFolders(const QStringList &paths)
{
    QHash<QString, QString> resolved;  // folder as listed -> resolved, or empty
    QStringList opened;
    opened.reserve(paths.size());
    for (const QString &path : paths) {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString name = path.mid(slash + 1);
        if (name.isEmpty()) {
            opened += path;
            continue;
        }
        const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
        auto known = resolved.constFind(folder);
        if (known == resolved.cend())
            known = resolved.insert(folder, QFileInfo(folder).canonicalFilePath());
        if (known->isEmpty())
            opened += path;
        else
            opened += known->endsWith(u'/') ? *known + name : *known + u'/' + name;
    }
    return opened;
}

std::vector<FileLoadResult> FileReload(RecordTable &table, const QStringList &DataFiles, qsizetype DataFileCount)
{
    // Entries 1..DataFileCount; an entry beyond the list is an empty name.
    QStringList names;
    for (qsizetype f = 1; f <= DataFileCount; ++f)
        names += f < DataFiles.size() ? DataFiles.at(f) : QString();
    const QStringList opened = resolveFolders(names);

    table.clear();
    reserveFor(table, opened);
    ReadFiles read;
    std::vector<FileLoadResult> results;
    results.reserve(size_t(std::clamp<qsizetype>(DataFileCount, 0, DataFiles.size())));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const qsizetype before = table.DataCount();
        QByteArray content;
        FileOutcome outcome = readFileBytes(opened[i], content);
        if (outcome == FileOutcome::Read)
            outcome = read.append(content, table);
        results.push_back({names[i], outcome, table.DataCount() - before});
    }
    table.squeeze();
    return results;
}
