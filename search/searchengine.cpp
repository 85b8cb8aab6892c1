#include "searchengine.h"

#include "data/dataformat.h"
#include "substring.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using DataFormat::NumberLength;
// Characters scanned between two progress calls.
constexpr std::size_t ProgressStep = std::size_t(1) << 18;
// Ends every text in the search buffer; a key without it cannot match across texts.
constexpr char16_t Separator = u'\0';
// The entry of a line that is not indexed.
constexpr std::uint32_t Unlisted = std::numeric_limits<std::uint32_t>::max();

bool isBlankKey(QStringView key)
{
    return std::all_of(key.begin(), key.end(), [](QChar c) { return c == DataFormat::Blank; });
}

// ---- The steps of a rebuild -----------------------------------------------

// The lines that can be found (longer than 9 characters: non-empty
// entries), in table order, as far as the text buffer's 32-bit offsets reach.
std::vector<std::uint32_t> findableLines(const RecordTable &table)
{
    std::vector<std::uint32_t> lines;
    qsizetype characters = 0;
    for (std::uint32_t id = 0; id < std::uint32_t(table.lineCount()); ++id) {
        if (table.line(id).size() <= DataFormat::ShortestSplit)
            continue;
        const qsizetype size = table.line(id).size() - NumberLength;
        if (characters + size + 1 > qsizetype(std::numeric_limits<std::uint32_t>::max()))
            break;
        characters += size + 1;
        lines.push_back(id);
    }
    return lines;
}

// Makes lines (in list order) the distinct ones, and entryOf[line] each
// line's entry, identical lines (adjacent now) sharing one, so that their
// records come out together in table order. Returns the characters the
// entries' texts take with their separators.
std::size_t mergeEqualLines(const RecordTable &table, std::vector<std::uint32_t> &lines,
                            std::vector<std::uint32_t> &entryOf)
{
    entryOf.assign(size_t(table.lineCount()), Unlisted);
    std::size_t kept = 0;
    std::size_t characters = 0;
    for (const std::uint32_t line : lines) {
        if (kept > 0 && table.line(line) == table.line(lines[kept - 1])) {
            entryOf[line] = std::uint32_t(kept - 1);
            continue;
        }
        characters += std::size_t(table.line(line).size() - NumberLength + 1);
        entryOf[line] = std::uint32_t(kept);
        lines[kept++] = line;
    }
    lines.resize(kept);
    return characters;
}

// The records the record list can hold: all, short of 32-bit numbers' end.
qsizetype listableRecords(const RecordTable &table)
{
    return std::min<qsizetype>(table.DataCount(), std::numeric_limits<std::uint32_t>::max() - 1);
}

// Where each entry's records start in the record list, by counting them
// (one more entry: the list's end).
std::vector<std::uint32_t> recordStartsOf(const RecordTable &table, const std::vector<std::uint32_t> &entryOf,
                                          std::size_t entries)
{
    std::vector<std::uint32_t> starts(entries + 1, 0);
    for (qsizetype r = 1, records = listableRecords(table); r <= records; ++r)
        if (const std::uint32_t e = entryOf[table.lineOf(r)]; e != Unlisted)
            ++starts[e + 1];
    for (std::size_t e = 0; e < entries; ++e)
        starts[e + 1] += starts[e];
    return starts;
}

// Fills recordList with the records by entry, each entry's records in table
// order: a counting sort, in two stable passes so that writes stay close
// together: first into blocks of up to 2^shift entries (few blocks, each
// filled in order), then within each block, which fits in the cache, to its
// entry. `starts` is recordStartsOf's.
void fillRecordList(const RecordTable &table, const std::vector<std::uint32_t> &entryOf,
                    std::vector<std::uint32_t> starts, std::uint32_t *recordList)
{
    const std::size_t entries = starts.size() - 1;
    const std::size_t listed = starts.back();
    int shift = 0;
    while ((entries >> shift) >= 512)
        ++shift;
    const std::size_t blocks = (entries >> shift) + 1;
    std::vector<std::uint32_t> blockFill(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        blockFill[b] = starts[std::min(entries, b << shift)];
    const PageBuffer scratch(std::max<std::size_t>(listed, 1) * sizeof(std::uint32_t));
    auto *byBlock = scratch.as<std::uint32_t>();
    for (qsizetype r = 1, records = listableRecords(table); r <= records; ++r)
        if (const std::uint32_t e = entryOf[table.lineOf(r)]; e != Unlisted)
            byBlock[blockFill[e >> shift]++] = std::uint32_t(r);
    for (std::size_t i = 0; i < listed; ++i) {
        const std::uint32_t r = byBlock[i];
        recordList[starts[entryOf[table.lineOf(r)]]++] = r;
    }
}

// Copies the entries' texts (the lines without their number fields), each
// followed by the separator, to text, and where each starts to textStarts
// (one more: the end).
void fillTexts(const RecordTable &table, const std::vector<std::uint32_t> &lines, std::uint32_t *textStarts,
               char16_t *text)
{
    std::uint32_t at = 0;
    for (std::size_t e = 0; e < lines.size(); ++e) {
        const QStringView t = table.line(lines[e]).sliced(NumberLength);
        textStarts[e] = at;
        std::memcpy(text + at, t.utf16(), size_t(t.size()) * sizeof(char16_t));
        at += std::uint32_t(t.size());
        text[at++] = Separator;
    }
    textStarts[lines.size()] = at;
}

}  // namespace

QString finishedText(qsizetype hitCount)
{
    return QStringLiteral("検索終了 ") + u' ' + QString::number(hitCount) + u'件';
}

QString resultLine(const RecordTable &table, qsizetype record)
{
    const QStringView number = table.DataNums(record);
    const QStringView text = table.DataTexts(record);
    QString line;
    line.reserve(number.size() + 1 + text.size());
    line.append(number);
    line.append(u'\t');
    line.append(text);
    return line;
}

void SearchIndex::clear()
{
    m_table = nullptr;
    m_memory = PageBuffer();
    m_bytes = 0;
    m_count = 0;
    m_records = 0;
    m_textStarts = nullptr;
    m_recordStarts = nullptr;
    m_recordList = nullptr;
    m_text = nullptr;
}

void SearchIndex::rebuild(const RecordTable &table)
{
    clear();
    m_table = &table;
    std::vector<std::uint32_t> lines = findableLines(table);
    if (lines.empty())
        return;
    ListOrder::sortLines(table, lines.data(), lines.size());
    std::vector<std::uint32_t> entryOf;
    const std::size_t characters = mergeEqualLines(table, lines, entryOf);
    const std::size_t entries = lines.size();
    std::vector<std::uint32_t> recordStarts = recordStartsOf(table, entryOf, entries);
    const std::size_t listed = recordStarts.back();

    m_bytes
        = (entries + 1) * sizeof(std::uint32_t) * 2 + listed * sizeof(std::uint32_t) + characters * sizeof(char16_t);
    m_memory = PageBuffer(m_bytes);
    auto *textStarts = m_memory.as<std::uint32_t>();
    auto *recordStartsOut = textStarts + entries + 1;
    auto *recordList = recordStartsOut + entries + 1;
    auto *text = reinterpret_cast<char16_t *>(recordList + listed);
    std::memcpy(recordStartsOut, recordStarts.data(), (entries + 1) * sizeof(std::uint32_t));
    fillRecordList(table, entryOf, std::move(recordStarts), recordList);
    fillTexts(table, lines, textStarts, text);

    m_count = entries;
    m_records = listed;
    m_textStarts = textStarts;
    m_recordStarts = recordStartsOut;
    m_recordList = recordList;
    m_text = text;
}

SearchOutcome SearchIndex::search(QStringView key, const Progress &progress) const
{
    SearchOutcome outcome;
    if (isBlankKey(key)) {
        outcome.blankKey = true;
        outcome.status = finishedText(0);
        return outcome;
    }
    scan(key, outcome.hits, progress);
    outcome.status = finishedText(qsizetype(outcome.hits.size()));
    return outcome;
}

void SearchIndex::scan(QStringView key, HitList &hits, const Progress &progress) const
{
    const std::size_t m = std::size_t(key.size());
    const std::size_t entries = m_count;
    if (m == 0 || key.front() == u' ' || key.back() == u' ' || entries == 0)
        return;
    hits.reserve(hits.size() + m_records);
    const char16_t *k = key.utf16();
    const char16_t *text = m_text;
    if (key.contains(QChar(Separator))) {
        scanTextByText(key, hits, progress);
        return;
    }

    const std::size_t end = m_textStarts[entries];
    std::size_t pos = 0;  // where the scan goes on
    std::size_t e = 0;    // the entry whose text holds pos
    while (pos < end) {
        const std::size_t chunkEnd = std::min(end, pos + ProgressStep);
        while (pos < chunkEnd) {
            // Matches that start before chunkEnd.
            const std::size_t stop = std::min(end, chunkEnd + m - 1);
            const char16_t *found = findSubstring(text + pos, stop - pos, k, m);
            if (!found) {
                pos = chunkEnd;
                break;
            }
            e = entryHolding(std::uint32_t(found - text), e);
            takeEntry(e, hits);
            pos = m_textStarts[++e];
        }
        if (progress && pos < end)
            progress(hits);
    }
}

void SearchIndex::scanTextByText(QStringView key, HitList &hits, const Progress &progress) const
{
    for (std::size_t e = 0; e < m_count; ++e) {
        const std::size_t b = m_textStarts[e];
        if (findSubstring(m_text + b, m_textStarts[e + 1] - 1 - b, key.utf16(), std::size_t(key.size())))
            takeEntry(e, hits);
        if (progress && (e + 1) % 16384 == 0)
            progress(hits);
    }
}

std::size_t SearchIndex::entryHolding(std::uint32_t at, std::size_t from) const
{
    // Exponential search (galloping) forward from `from`, then a binary search.
    std::size_t low = from, high = from + 1, step = 1;
    while (high < m_count && m_textStarts[high] <= at) {
        low = high;
        step *= 2;
        high = low + step;
    }
    high = std::min(high, m_count);
    return std::size_t(std::upper_bound(m_textStarts + low + 1, m_textStarts + high, at) - m_textStarts) - 1;
}

qsizetype SearchIndex::size() const
{
    return qsizetype(m_records);
}

qsizetype SearchIndex::memoryBytes() const
{
    return qsizetype(m_bytes);
}
