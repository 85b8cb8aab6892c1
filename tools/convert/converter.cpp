// Japan Post's CSV turned into records.
//
// Input, recognised by its content: bytes that are valid UTF-8 and not all
// ASCII are read as UTF-8 (an optional BOM dropped), else as code page 932;
// neither is an error. One row a line (LF or CR LF), fields separated by
// commas, text in double quotes ("" inside quotes is one quote). Blank lines
// are skipped; a control character is an error. The JIS X 0208 mapping's
// U+301C U+2016 U+2212 U+00A2 U+00A3 U+00AC U+2014 become their code page 932
// counterparts; any other character outside code page 932 is an error.
//
// The first row's column count tells the layout; every row must have it.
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
//
// Every field is trimmed of blanks at both ends.

#include "converter.h"

#include "data/datafile.h"
#include "data/dataformat.h"
#include "data/datawriter.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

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

QString place(const QString &file, qsizetype line)
{
    return line > 0 ? file + u':' + QString::number(line) : file;
}

QString hexCode(char32_t c)
{
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

bool isDigits(QStringView s, qsizetype length)
{
    return s.size() == length && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// ---- Decoding ---------------------------------------------------------------

// Decodes bytes on their own; false on a malformed or incomplete sequence.
bool decode(QByteArrayView bytes, bool utf8, QString *text)
{
    QStringDecoder decoder = utf8 ? QStringDecoder(QStringDecoder::Utf8) : QStringDecoder(DataFormat::CodePage);
    *text = decoder(bytes);
    // An LF is never part of a sequence: it flushes one left open at the end.
    QString tail = decoder(QByteArrayView("\n", 1));
    tail.chop(1);
    *text += tail;
    return !decoder.hasError();
}

// The first line (from 1) that does not decode on its own, or 0. LF is never
// part of a multi-byte sequence in either encoding, so lines decode apart.
qsizetype firstBadLine(const QByteArray &bytes, bool utf8)
{
    qsizetype line = 1;
    for (qsizetype from = 0;; ++line) {
        const qsizetype end = bytes.indexOf('\n', from);
        QString unused;
        if (!decode(QByteArrayView(bytes).sliced(from, (end < 0 ? bytes.size() : end) - from), utf8, &unused))
            return line;
        if (end < 0)
            return 0;
        from = end + 1;
    }
}

// Control bytes other than the line ends; they stand for themselves in both
// encodings (never inside a multi-byte sequence).
void checkControls(const QString &file, const QByteArray &bytes)
{
    qsizetype line = 1;
    const char *p = bytes.constData();
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        const uchar b = uchar(p[i]);
        if (b >= 0x20 && b != 0x7f)
            continue;
        if (b == '\n')
            ++line;
        else if (b == '\r' && (i + 1 == n || p[i + 1] == '\n'))
            continue;
        else
            throw Failure{file, line, QStringLiteral("control character %1").arg(hexCode(b))};
    }
}

// The same JIS X 0208 characters under the mapping Shift_JIS and EUC-JP
// decoders use, put into the one code page 932 has.
void toCodePage932Mapping(QString &text)
{
    static const std::pair<char16_t, char16_t> Map[] = {
        {u'\u301c', u'\uff5e'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uff0d'}, {u'\u00a2', u'\uffe0'},
        {u'\u00a3', u'\uffe1'}, {u'\u00ac', u'\uffe2'}, {u'\u2014', u'\u2015'},
    };
    for (QChar &c : text) {
        if (c.unicode() < 0xa2 || c.unicode() > 0x301c)
            continue;
        for (const auto &[from, to] : Map)
            if (c == from)
                c = to;
    }
}

// The input's lines, decoded, the line ends dropped.
QStringList decodeLines(const QString &file, const QByteArray &bytes)
{
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    QString text;
    if (!ascii && decode(bytes, true, &text)) {
        if (text.startsWith(u'\xfeff'))
            text.remove(0, 1);
    } else if (!decode(bytes, false, &text)) {
        const qsizetype utf8Line = firstBadLine(bytes, true);
        const qsizetype cp932Line = firstBadLine(bytes, false);
        throw Failure{file, std::max(utf8Line, cp932Line),
                      QStringLiteral("unknown encoding: neither UTF-8 (line %1) nor Shift-JIS (code page 932, line %2)")
                          .arg(utf8Line)
                          .arg(cp932Line)};
    }
    checkControls(file, bytes);
    toCodePage932Mapping(text);
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

// ---- Rows -------------------------------------------------------------------

// Splits one CSV line into `fields`; quoted fields may hold commas and doubled
// quotes. Fields are trimmed of blanks.
void splitCsv(QStringView line, const QString &file, qsizetype lineNo, QStringList &fields)
{
    fields.clear();
    qsizetype i = 0;
    for (;;) {
        QString field;
        if (i < line.size() && line[i] == u'"') {
            ++i;
            for (;;) {
                const qsizetype quote = line.indexOf(u'"', i);
                if (quote < 0)
                    throw Failure{file, lineNo, QStringLiteral("column %1: unterminated quote").arg(fields.size() + 1)};
                field += line.sliced(i, quote - i);
                i = quote + 1;
                if (i < line.size() && line[i] == u'"') {
                    field += u'"';
                    ++i;
                    continue;
                }
                break;
            }
            if (i < line.size() && line[i] != u',')
                throw Failure{file, lineNo,
                              QStringLiteral("column %1: text after the closing quote").arg(fields.size() + 1)};
        } else {
            qsizetype end = line.indexOf(u',', i);
            if (end < 0)
                end = line.size();
            const QStringView raw = line.sliced(i, end - i);
            if (raw.contains(u'"'))
                throw Failure{file, lineNo, QStringLiteral("column %1: stray quote").arg(fields.size() + 1)};
            field = raw.toString();
            i = end;
        }
        const QStringView trimmed = trimBlanks(field);
        fields += trimmed.size() == field.size() ? field : trimmed.toString();
        if (i >= line.size())
            return;
        ++i;  // the comma
    }
}

// Calls take(lineNo, fields) for every non-empty line, split and checked to
// hold exactly `columns` fields.
template <typename Take>
void forEachRow(const QString &file, const QStringList &lines, qsizetype columns, Take take)
{
    QStringList f;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const qsizetype lineNo = i + 1;
        splitCsv(lines[i], file, lineNo, f);
        if (f.size() != columns)
            throw Failure{file, lineNo, QStringLiteral("expected %1 columns, found %2").arg(columns).arg(f.size())};
        take(lineNo, f);
    }
}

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

QString Failure::message() const
{
    return place(file, line) + QStringLiteral(": ") + what;
}

QString dataFileName(Layout layout, int prefecture)
{
    const QString nn = QStringLiteral("%1").arg(prefecture, 2, 10, QLatin1Char('0'));
    return layout == Layout::Offices ? QStringLiteral("jigyosyo-") + nn + QStringLiteral(".qnr")
                                     : nn + QStringLiteral(".qnr");
}

QStringList sourceComments(Layout layout, const QStringList &sources, const QString &release)
{
    QStringList c;
    if (layout == Layout::Offices)
        c += QStringLiteral("Japan Post's office data (大口事業所個別番号データ): large offices and PO boxes");
    else
        c += QStringLiteral("Japan Post's postal-code data (郵便番号データ)");
    c += QStringLiteral("source: ") + sources.join(QStringLiteral(", "))
        + (release.isEmpty() ? QString() : QStringLiteral(", released by Japan Post on ") + release);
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

void Converter::addAddresses(const QString &file, const QStringList &lines, const QString &source)
{
    struct Row {
        qsizetype line;
        int prefecture;
        QString number, prefectureName, city, town;
    };
    std::optional<Row> open;  // a town waiting for its closing parenthesis
    qsizetype openRows = 0;
    auto take = [&](const Row &row, qsizetype rows) {
        m_joined += rows - 1;
        addRecord(Layout::Addresses, row.prefecture, row.prefectureName,
                  Record{row.number + row.city + cleanTown(row.city, row.town, m_options.keepNotes), file, row.line},
                  source);
    };
    auto flushOpen = [&] {
        QString warning
            = QStringLiteral("%1: warning: town \"%2\" has no closing \"）\"").arg(place(file, open->line), open->town);
        if (openRows > 1)
            warning += QStringLiteral("; its %1 rows are kept as one record").arg(openRows);
        std::fprintf(stderr, "pellarin-convert: %s\n", warning.toUtf8().constData());
        take(*open, openRows);
        open.reset();
    };

    forEachRow(file, lines, AddressColumns, [&](qsizetype lineNo, const QStringList &f) {
        const RowFailure fail{file, lineNo};
        Row row{lineNo, prefectureOf(f[0], fail), postalNumber(f[2], 3, fail), f[6], f[7], f[8]};
        checkText(row.prefectureName, 7, "prefecture", true, fail);
        checkText(row.city, 8, "city", true, fail);
        checkText(row.town, 9, "town", false, fail);
        ++m_rows;
        if (open) {
            if (row.number == open->number && row.city == open->city) {
                open->town += row.town;
                ++openRows;
                if (openParens(open->town) <= 0) {
                    take(*open, openRows);
                    open.reset();
                }
                return;
            }
            flushOpen();
        }
        if (openParens(row.town) > 0) {
            open = std::move(row);
            openRows = 1;
        } else {
            take(row, 1);
        }
    });
    if (open)
        flushOpen();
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

namespace {

QByteArray encodeFile(const QString &fileName, const QString &section, const QStringList &records,
                      const QStringList &comments)
{
    char32_t bad = 0;
    QByteArray bytes = DataFormat::dataFileBytes(section, records, comments, &bad);
    // Every character of the rows was checked on input.
    if (bad)
        throw Failure{fileName, 0, QStringLiteral("%1 has no Shift-JIS (code page 932) form").arg(hexCode(bad))};
    return bytes;
}

}  // namespace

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
        out[name]
            = encodeFile(name, s.name, sortedLines(name, s), sourceComments(s.layout, s.sources, m_options.release));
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

DataFileParts parseDataFile(const QString &file, const QByteArray &bytes)
{
    if (!bytes.startsWith(QByteArrayView(DataFormat::Header)))
        throw Failure{
            file, 1,
            QStringLiteral("not a data file: the first line is not %1").arg(QLatin1StringView(DataFormat::Header))};
    const QString text = decodeDataText(bytes);
    QStringList lines = text.split(QLatin1StringView(DataFormat::LineEnd));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    DataFileParts parts;
    qsizetype i = 1;
    for (; i < lines.size(); ++i) {
        const QStringView t = trimBlanks(lines[i]);
        if (t.startsWith(DataFormat::SectionMarker))
            break;
        if (t.startsWith(DataFormat::CommentMarker))
            parts.comments += t.sliced(1).toString();
        else if (!t.isEmpty())
            throw Failure{file, i + 1, QStringLiteral("unexpected line before the section line")};
    }
    if (i == lines.size())
        throw Failure{file, 0, QStringLiteral("no section line")};
    parts.section = lines[i].sliced(lines[i].indexOf(DataFormat::SectionMarker) + 1);
    for (++i; i < lines.size(); ++i) {
        const QStringView t = trimBlanks(lines[i]);
        if (t.isEmpty() || t.startsWith(DataFormat::CommentMarker))
            continue;
        parts.records += t.toString();
    }
    return parts;
}

std::map<QString, QByteArray> applyDifferences(const QString &folder, const std::map<QString, QByteArray> &existing,
                                               const Converter &added, const Converter &removed,
                                               const QStringList &differenceNames)
{
    QStringList touched;
    for (const Converter *c : {&removed, &added})
        for (const auto &[name, s] : c->sections())
            if (!touched.contains(name))
                touched += name;
    std::sort(touched.begin(), touched.end());

    std::map<QString, QByteArray> out;
    for (const QString &name : touched) {
        const QString path = folder + u'/' + name;
        const auto removedSection = removed.sections().find(name);
        const auto addedSection = added.sections().find(name);
        const Section &first
            = removedSection != removed.sections().end() ? removedSection->second : addedSection->second;
        const auto it = existing.find(name);
        if (it == existing.end())
            throw Failure{first.firstFile, first.firstRow,
                          QStringLiteral("%1 does not exist: a difference file updates a folder converted from Japan "
                                         "Post's full files; convert those first (--out %2)")
                              .arg(path, folder)};
        DataFileParts parts = parseDataFile(path, it->second);
        if (parts.section != first.name)
            throw Failure{first.firstFile, first.firstRow,
                          QStringLiteral("%1 holds %2, not %3").arg(path, parts.section, first.name)};
        QSet<QString> lines(parts.records.begin(), parts.records.end());
        if (removedSection != removed.sections().end()) {
            QSet<QString> gone;
            for (const Record &r : removedSection->second.records) {
                if (gone.contains(r.line))
                    continue;
                if (!lines.remove(r.line))
                    throw Failure{
                        r.file, r.row,
                        QStringLiteral("record %1 is not in %2: is the folder older than the difference file, "
                                       "or updated with it already?")
                            .arg(r.line, path)};
                gone.insert(r.line);
            }
        }
        if (addedSection != added.sections().end()) {
            QSet<QString> fresh;
            for (const Record &r : addedSection->second.records) {
                if (fresh.contains(r.line))
                    continue;
                if (lines.contains(r.line))
                    throw Failure{r.file, r.row,
                                  QStringLiteral("record %1 is in %2 already: is the folder updated with the "
                                                 "difference file already?")
                                      .arg(r.line, path)};
                lines.insert(r.line);
                fresh.insert(r.line);
            }
        }
        QStringList records(lines.begin(), lines.end());
        std::sort(records.begin(), records.end());
        parts.comments += QStringLiteral("updated with ") + differenceNames.join(QStringLiteral(", "));
        out[name] = encodeFile(path, parts.section, records, parts.comments);
    }
    return out;
}

}  // namespace convert
