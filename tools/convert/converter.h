#pragma once

// Japan Post's postal-code files turned into data files: the rows, the rules
// that make records of them, and the data files' contents.
//
// Every fault is a Failure naming the input, its line (0: the input as a
// whole) and the reason; a run that fails writes nothing.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace convert {

struct Failure {
    QString file;
    qsizetype line = 0;
    QString what;

    // "file:line: what" (or "file: what").
    QString message() const;
};

// The two layouts Japan Post publishes, told apart by their column count.
enum class Layout {
    Addresses,  // KEN_ALL.CSV, utf_ken_all.csv, ADD_YYMM.CSV, DEL_YYMM.CSV: 15 columns
    Offices,    // JIGYOSYO.CSV, JADDYYMM.CSV, JDELYYMM.CSV: 13 columns
};

struct Options {
    // Notes in "（…）" stay in the record's text (the default): they tell
    // apart codes that share a town.
    bool keepNotes = true;
    // Japan Post's release date of the inputs ("2026-05-29"), named in every
    // file's comment lines; empty: unknown, not named.
    QString release;
};

// One record and the input row it came from (for messages).
struct Record {
    QString line;  // number field + own text: "NNN-NNNN" + city + town ...
    QString file;
    qsizetype row = 0;
};

// The records of one data file in the making.
struct Section {
    Layout layout = Layout::Addresses;
    QString name;  // the section text: the prefecture
    QString firstFile;
    qsizetype firstRow = 0;
    QStringList sources;  // the inputs that gave records, in order
    std::vector<Record> records;
};

// Data file name of a layout's prefecture (JIS code 1..47): "13.qnr" for
// addresses, "jigyosyo-13.qnr" for offices.
QString dataFileName(Layout layout, int prefecture);

// Records from inputs, gathered per data file.
class Converter
{
public:
    explicit Converter(Options options = {}) : m_options(std::move(options)) {}

    // Converts one input: CSV bytes in either layout and either encoding.
    // `file` names it in messages, `source` in the comment lines (the
    // file's own name when empty). Throws Failure.
    Layout add(const QString &file, const QByteArray &bytes, const QString &source = {});

    // Data files by name. Within a file the records are sorted (by number,
    // then text) and one repeating an earlier record's line is dropped.
    const std::map<QString, Section> &sections() const { return m_sections; }

    // Every data file's bytes, by name. Throws Failure.
    std::map<QString, QByteArray> files() const;

    qsizetype rows() const { return m_rows; }
    qsizetype joinedRows() const { return m_joined; }
    qsizetype duplicates() const;
    qsizetype records() const;

private:
    void addRecord(Layout layout, int prefecture, const QString &prefectureName, Record record, const QString &source);
    void addAddresses(const QString &file, const QStringList &lines, const QString &source);
    void addOffices(const QString &file, const QStringList &lines, const QString &source);

    // Each section's record lines, sorted, each once; made when first asked for.
    const QStringList &sortedLines(const QString &name, const Section &section) const;

    Options m_options;
    std::map<QString, Section> m_sections;
    mutable std::map<QString, QStringList> m_sorted;
    qsizetype m_rows = 0;
    qsizetype m_joined = 0;
};

// A data file's parts, as the converter writes them.
struct DataFileParts {
    QStringList comments;  // without the ";"
    QString section;
    QStringList records;
};

// Parses bytes the converter wrote (or any data file with no preamble other
// than comment lines). Throws Failure naming `file`.
DataFileParts parseDataFile(const QString &file, const QByteArray &bytes);

// Monthly difference files applied to a folder's data files.
//   existing: the folder's data files by name (only those needed are read)
//   added, removed: the converted ADD and DEL files
// Returns the changed data files' new bytes by name. Refuses (Failure) when a
// data file the differences touch is missing, when a removed record is not
// in its file, or when an added one is already there.
std::map<QString, QByteArray> applyDifferences(const QString &folder, const std::map<QString, QByteArray> &existing,
                                               const Converter &added, const Converter &removed,
                                               const QStringList &differenceNames);

// The comment lines of a data file made from `sources`.
QStringList sourceComments(Layout layout, const QStringList &sources, const QString &release);

}  // namespace convert
