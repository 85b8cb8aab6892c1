#pragma once

// Japan Post's postal-code files turned into data files: the rules that make
// records of their rows, and the data files' contents. The text comes from
// encoding.h, the rows from csv.h; faults are Failures (failure.h).

#include "failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace convert {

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
    // The date Japan Post's archive records for KEN_ALL.CSV ("2026-05-26"),
    // which names a release fetched from Japan Post's reused addresses;
    // named in every file's comment lines when release is empty.
    QString dated;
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

// Whether `name` is one dataFileName() gives.
bool isDataFileName(const QString &name);

// The data files of a folder (their names as dataFileName() gives them),
// as paths in name order.
QStringList dataFilesIn(const QString &folder);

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

// The comment lines of a data file made from `sources`.
QStringList sourceComments(Layout layout, const QStringList &sources, const QString &release,
                           const QString &dated = {});

// A data file's bytes (dataFileBytes). Throws Failure naming fileName when a
// character has no code page 932 form.
QByteArray encodeDataFile(const QString &fileName, const QString &section, const QStringList &records,
                          const QStringList &comments);

}  // namespace convert
