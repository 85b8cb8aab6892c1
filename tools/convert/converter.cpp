// Japan Post's CSV turned into records, by Japan Post's rules.
//
// Input: text and rows as encoding.h and csv.h read them; a character
// outside code page 932 is an error. The first row's column count tells the
// layout; every row must have it.
//
// Addresses (15 columns; columns 1 local government code, its first two
// digits the prefecture; 3 postal code; 7 prefecture, 8 city, 9 town):
// - Consecutive rows of one postal code and city, the first of which opens a
//   "（" in its town, are one record up to the row that closes it; their
//   towns are concatenated. When the code or city changes, or the input
//   ends, before the close, the rows joined so far are one record (with a
//   warning) and the open note runs to the end of the town.
// - Town "以下に掲載がない場合" gives the city alone.
// - Town "X一円" gives the city alone when the city's name ends in X (the
//   whole village); otherwise, and "一円" alone, it stays as it is.
// - Town "Xの次にYがくる場合" + rest: the 番地 follow the place X. X is kept
//   unless the city's name ends in it; Y ("番地", "１～６６３番地", ...) is
//   kept as a note "（Y）", which tells the record from the city's
//   "以下に掲載がない場合"; the rest (a note such as "（川西）") follows.
// - Notes in "（…）" stay unless keepNotes is off; then everything from "（"
//   to its matching "）" is removed.
// - The record is "NNN-NNNN" + city + town.
//
// Offices (13 columns; 1 local government code, 3 name, 4 prefecture, 5 city,
// 6 town, 7 小字・丁目・番地 and building, 8 postal code): the record is
// "NNN-NNNN" + city + town + column 7 + "／" + name. Notes are never removed.

#include "converter.h"

#include "csv.h"
#include "encoding.h"

#include "data/dataformat.h"
#include "data/datawriter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace convert {

namespace {

constexpr qsizetype AddressColumns = 15;
constexpr qsizetype OfficeColumns = 13;
constexpr QStringView WholeCity = u"以下に掲載がない場合";
constexpr QStringView NextIs = u"の次に";
constexpr QStringView Follows = u"がくる場合";
constexpr QStringView WholeArea = u"一円";
constexpr char16_t OpenParen = u'（';
constexpr char16_t CloseParen = u'）';
// Between an office's address and its name.
constexpr char16_t OfficeSeparator = u'／';

bool isDigits(QStringView s, qsizetype length)
{
    return s.size() == length && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// ---- Rows -------------------------------------------------------------------

struct RowFailure {
    const QString &file;
    qsizetype line;
    Failure operator()(int column, const QString &what) const
    {
        return Failure{file, line, QStringLiteral("column %1: ").arg(column) + what};
    }
};

int prefectureOf(const QString &code, const RowFailure &fail)
{
    if (!isDigits(code, 5))
        throw fail(1, QStringLiteral("local government code \"%1\" is not 5 digits").arg(code));
    const int prefecture = QStringView(code).left(2).toInt();
    if (prefecture < 1 || prefecture > 47)
        throw fail(1, QStringLiteral("no prefecture has the code %1").arg(code.left(2)));
    return prefecture;
}

QString postalNumber(const QString &code, int column, const RowFailure &fail)
{
    if (!isDigits(code, 7))
        throw fail(column, QStringLiteral("postal code \"%1\" is not 7 ASCII digits").arg(code));
    return code.left(3) + u'-' + code.mid(3);
}

void checkText(const QString &text, int column, const char *what, bool required, const RowFailure &fail)
{
    if (required && text.isEmpty())
        throw fail(column, QStringLiteral("no %1").arg(QLatin1StringView(what)));
    if (const char32_t c = DataFormat::firstUnencodable(text))
        throw fail(column, QStringLiteral("%1 has no Shift-JIS (code page 932) form").arg(hexCode(c)));
}

// Opening minus closing full-width parentheses.
qsizetype openParens(QStringView s)
{
    return s.count(OpenParen) - s.count(CloseParen);
}

QString withoutNotes(const QString &town)
{
    QString kept;
    kept.reserve(town.size());
    int depth = 0;
    for (QChar c : town) {
        if (c == OpenParen)
            ++depth;
        else if (c == CloseParen && depth > 0)
            --depth;
        else if (depth == 0)
            kept += c;
    }
    return trimBlanks(kept).toString();
}

QString cleanTown(const QString &city, const QString &town, bool keepNotes)
{
    QString t = town;
    if (t == WholeCity) {
        t.clear();
    } else if (t.endsWith(WholeArea) && t.size() > WholeArea.size()
               && city.endsWith(QStringView(t).chopped(WholeArea.size()))) {
        t.clear();
    } else if (const qsizetype next = t.indexOf(NextIs); next >= 0) {
        const qsizetype follows = t.indexOf(Follows, next + NextIs.size());
        if (follows >= 0) {
            const QStringView placeName = QStringView(t).first(next);
            const QStringView numbers = QStringView(t).sliced(next + NextIs.size(), follows - next - NextIs.size());
            QString kept = city.endsWith(placeName) ? QString() : placeName.toString();
            if (!numbers.isEmpty())
                kept += OpenParen + numbers.toString() + CloseParen;
            kept += QStringView(t).sliced(follows + Follows.size());
            t = trimBlanks(kept).toString();
        }
    }
    return keepNotes ? t : withoutNotes(t);
}

}  // namespace

QString dataFileName(Layout layout, int prefecture)
{
    const QString nn = QStringLiteral("%1").arg(prefecture, 2, 10, QLatin1Char('0'));
    return layout == Layout::Offices ? QStringLiteral("jigyosyo-") + nn + QStringLiteral(".qnr")
                                     : nn + QStringLiteral(".qnr");
}

bool isDataFileName(const QString &name)
{
    for (const Layout layout : {Layout::Addresses, Layout::Offices})
        for (int prefecture = 1; prefecture <= 47; ++prefecture)
            if (name == dataFileName(layout, prefecture))
                return true;
    return false;
}

QStringList dataFilesIn(const QString &folder)
{
    const QDir dir(folder);
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.qnr")}, QDir::Files, QDir::Name))
        if (isDataFileName(name))
            files += dir.filePath(name);
    return files;
}

QStringList sourceComments(Layout layout, const QStringList &sources, const QString &release, const QString &dated)
{
    QStringList c;
    if (layout == Layout::Offices)
        c += QStringLiteral("Japan Post's office data (大口事業所個別番号データ): large offices and PO boxes");
    else
        c += QStringLiteral("Japan Post's postal-code data (郵便番号データ)");
    QString source = QString::fromUtf16(DataFormat::SourceLabel) + sources.join(QStringLiteral(", "));
    if (!release.isEmpty())
        source += QStringLiteral(", released by Japan Post on ") + release;
    else if (!dated.isEmpty())
        source += QStringLiteral(", Japan Post's release dated ") + dated
                  + QStringLiteral(" (KEN_ALL.CSV's date in its archive)");
    c += source;
    c += QStringLiteral(
        "日本郵便株式会社は郵便番号データ・大口事業所個別番号データの著作権を主張しません (free to redistribute)");
    return c;
}

void Converter::addRecord(Layout layout, int prefecture, const QString &prefectureName, Record record,
                          const QString &source)
{
    Section &s = m_sections[dataFileName(layout, prefecture)];
    if (s.name.isEmpty()) {
        s.layout = layout;
        s.name = prefectureName;
        s.firstFile = record.file;
        s.firstRow = record.row;
    } else if (s.name != prefectureName) {
        throw Failure{record.file, record.row,
                      QStringLiteral("column %1: prefecture %2 differs from %3 of code %4 at %5")
                          .arg(layout == Layout::Offices ? 4 : 7)
                          .arg(prefectureName, s.name, QString::number(prefecture).rightJustified(2, u'0'),
                               place(s.firstFile, s.firstRow))};
    }
    if (s.sources.isEmpty() || s.sources.back() != source)
        s.sources += source;
    s.records.push_back(std::move(record));
    m_sorted.clear();
}

namespace {

// One address row's fields, checked.
struct AddressRow {
    qsizetype line;
    int prefecture;
    QString number, prefectureName, city, town;
};

AddressRow addressRow(const QString &file, qsizetype lineNo, const QStringList &f)
{
    const RowFailure fail{file, lineNo};
    AddressRow row{lineNo, prefectureOf(f[0], fail), postalNumber(f[2], 3, fail), f[6], f[7], f[8]};
    checkText(row.prefectureName, 7, "prefecture", true, fail);
    checkText(row.city, 8, "city", true, fail);
    checkText(row.town, 9, "town", false, fail);
    return row;
}

void warnUnclosed(const QString &file, const AddressRow &open, qsizetype rows)
{
    QString warning
        = QStringLiteral("%1: warning: town \"%2\" has no closing \"）\"").arg(place(file, open.line), open.town);
    if (rows > 1)
        warning += QStringLiteral("; its %1 rows are kept as one record").arg(rows);
    std::fprintf(stderr, "pellarin-convert: %s\n", warning.toUtf8().constData());
}

}  // namespace

void Converter::addAddresses(const QString &file, const QStringList &lines, const QString &source)
{
    std::optional<AddressRow> open;  // a town waiting for its closing parenthesis
    qsizetype openRows = 0;          // the rows it holds
    const auto take = [&](const AddressRow &row, qsizetype rows) {
        m_joined += rows - 1;
        addRecord(Layout::Addresses, row.prefecture, row.prefectureName,
                  Record{row.number + row.city + cleanTown(row.city, row.town, m_options.keepNotes), file, row.line},
                  source);
    };
    const auto takeUnclosed = [&] {
        warnUnclosed(file, *open, openRows);
        take(*open, openRows);
        open.reset();
    };

    forEachRow(file, lines, AddressColumns, [&](qsizetype lineNo, const QStringList &f) {
        AddressRow row = addressRow(file, lineNo, f);
        ++m_rows;
        if (open && row.number == open->number && row.city == open->city) {
            open->town += row.town;
            ++openRows;
            if (openParens(open->town) <= 0) {
                take(*open, openRows);
                open.reset();
            }
            return;
        }
        if (open)
            takeUnclosed();
        if (openParens(row.town) > 0) {
            open = std::move(row);
            openRows = 1;
        } else {
            take(row, 1);
        }
    });
    if (open)
        takeUnclosed();
}

void Converter::addOffices(const QString &file, const QStringList &lines, const QString &source)
{
    forEachRow(file, lines, OfficeColumns, [&](qsizetype lineNo, const QStringList &f) {
        const RowFailure fail{file, lineNo};
        const int prefecture = prefectureOf(f[0], fail);
        const QString number = postalNumber(f[7], 8, fail);
        checkText(f[2], 3, "office name", true, fail);
        checkText(f[3], 4, "prefecture", true, fail);
        checkText(f[4], 5, "city", true, fail);
        checkText(f[5], 6, "town", false, fail);
        checkText(f[6], 7, "address", false, fail);
        ++m_rows;
        addRecord(Layout::Offices, prefecture, f[3],
                  Record{number + f[4] + f[5] + f[6] + OfficeSeparator + f[2], file, lineNo}, source);
    });
}

Layout Converter::add(const QString &file, const QByteArray &bytes, const QString &source)
{
    const QString name = source.isEmpty() ? QFileInfo(file).fileName() : source;
    const QStringList lines = decodeLines(file, bytes);
    const auto first = std::find_if(lines.begin(), lines.end(), [](const QString &l) { return !l.isEmpty(); });
    if (first == lines.end())
        throw Failure{file, 0, QStringLiteral("empty input: no rows")};
    QStringList f;
    const qsizetype firstLine = first - lines.begin() + 1;
    splitCsv(*first, file, firstLine, f);
    if (f.size() == AddressColumns) {
        addAddresses(file, lines, name);
        return Layout::Addresses;
    }
    if (f.size() == OfficeColumns) {
        addOffices(file, lines, name);
        return Layout::Offices;
    }
    throw Failure{file, firstLine,
                  QStringLiteral("expected %1 columns (KEN_ALL layout) or %2 (JIGYOSYO layout), found %3")
                      .arg(AddressColumns)
                      .arg(OfficeColumns)
                      .arg(f.size())};
}

QByteArray encodeDataFile(const QString &fileName, const QString &section, const QStringList &records,
                          const QStringList &comments)
{
    char32_t bad = 0;
    QByteArray bytes = DataFormat::dataFileBytes(section, records, comments, &bad);
    // Every character of the rows was checked on input.
    if (bad)
        throw Failure{fileName, 0, QStringLiteral("%1 has no Shift-JIS (code page 932) form").arg(hexCode(bad))};
    return bytes;
}

const QStringList &Converter::sortedLines(const QString &name, const Section &section) const
{
    const auto known = m_sorted.find(name);
    if (known != m_sorted.end())
        return known->second;
    QStringList lines;
    lines.reserve(qsizetype(section.records.size()));
    for (const Record &r : section.records)
        lines += r.line;
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return m_sorted[name] = std::move(lines);
}

std::map<QString, QByteArray> Converter::files() const
{
    std::map<QString, QByteArray> out;
    for (const auto &[name, s] : m_sections)
        out[name] = encodeDataFile(name, s.name, sortedLines(name, s),
                                   sourceComments(s.layout, s.sources, m_options.release, m_options.dated));
    return out;
}

qsizetype Converter::records() const
{
    qsizetype n = 0;
    for (const auto &[name, s] : m_sections)
        n += sortedLines(name, s).size();
    return n;
}

qsizetype Converter::duplicates() const
{
    qsizetype n = 0;
    for (const auto &[name, s] : m_sections)
        n += qsizetype(s.records.size()) - sortedLines(name, s).size();
    return n;
}

}  // namespace convert
