#pragma once

#include "recordtable.h"

#include <QString>
#include <QStringList>

#include <optional>

// What became of one data file during a reload.
enum class FileOutcome {
    Read,           // header and section line found; its records (possibly none) were appended
    NotRegular,     // missing, empty path, hidden (name starts with "."), or not a regular file
    CannotRead,     // a regular file that could not be opened or read
    WrongHeader,    // first line is not exactly "QUENTAR@V2"
    NoSectionLine,  // the file ended before its section line
};

// A short English reason for the command-line tools ("not a regular file", ...).
QString describeOutcome(FileOutcome outcome);

// The line ends a whole file is read with: CR (an LF right after one belongs
// to it) when the file holds a CR anywhere, else LF.
struct LineEnding {
    char end;
    char follower;
};

// What a file's content settles before its lines are read: a wrong header or
// a file too short for a section line; nothing when its lines are to be read
// with `ending`.
std::optional<FileOutcome> checkDataHeader(QByteArrayView bytes, LineEnding &ending);

// Reads one data file and appends its records to LoadLines, in file order.
// A file that cannot be used appends nothing.
// Only the first bytes of a file are read before its header is known to be
// right, so a large file of anything else is rejected at once.
FileOutcome ReadDataFile(const QString &FileName, RecordTable &LoadLines);

// The same on a file's content already in memory.
FileOutcome ReadDataBytes(QByteArrayView bytes, RecordTable &LoadLines);

// A data file's content read by the same rules, in its parts, for tools that
// rewrite data files: the lines between the header and the section line as
// they stand, the section text, and each record line as number field and own
// text (trimmed), in file order.
struct DataFileContent {
    QStringList preamble;
    QString section;
    QStringList records;
};
FileOutcome readDataContent(QByteArrayView bytes, DataFileContent &content);
// The same up to the section line: the preamble and the section text, no
// records.
FileOutcome readDataHead(QByteArrayView bytes, DataFileContent &content);

// Code page 932 bytes decoded on their own, as the reader decodes a file:
// malformed sequences become U+FFFD, each byte below 0x80 its own character.
QString decodeDataText(QByteArrayView bytes);
// The same through Qt's converter, line by line as above: what the decoder
// above is built from and checked against.
QString decodeDataTextByConverter(QByteArrayView bytes);

// The paths a load opens for the listed `paths`: each path's folder with its
// symbolic links resolved (realpath), every distinct folder once, now; the
// file name as listed. A load that opens all its files through these reads
// one folder's files from one place, even while a link on the way (such as
// the data root's "current") is switched to another release meanwhile. An
// empty path, one that ends in "/", and one whose folder does not resolve
// stay as they are.
QStringList resolveFolders(const QStringList &paths);

struct FileLoadResult {
    QString fileName;
    FileOutcome outcome;
    qsizetype records;  // records this listing contributed
};

// Rebuilds the table from scratch from entries 1..DataFileCount of DataFiles
// (entry 0 unused), in list order; the same file listed twice loads twice.
// The files are opened through resolveFolders(); the results name them as
// listed.
std::vector<FileLoadResult> FileReload(RecordTable &table, const QStringList &DataFiles, qsizetype DataFileCount);
