#pragma once

#include "data/recordtable.h"
#include "search/listorder.h"
#include "search/pagebuffer.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The result list's texts.
inline const QString NotFoundLine = QStringLiteral("見つかりませんでした");
inline const QString SearchingText = QStringLiteral("検索中 ");
// "検索終了 " + the count with one leading blank + "件": "検索終了  2件".
QString finishedText(qsizetype hitCount);

// A result line: number field, TAB, text field.
QString resultLine(const RecordTable &table, qsizetype record);

struct SearchOutcome {
    HitList hits;
    bool blankKey = false;  // key empty or blanks only: the search box is to be emptied
    QString status;         // final status text
    bool notFound() const { return hits.empty(); }
};

// The search over one record table. The list order (search/listorder.h) of
// all distinct joined lines is fixed once per table (rebuild), so a search is
// a single pass over each distinct text that yields hits already in list
// order; identical records are found together.
class SearchIndex
{
public:
    // Rebuilds the index for table; the table must outlive the index or the
    // next rebuild.
    void rebuild(const RecordTable &table);
    void clear();

    // Called now and then during a long scan with the hits found so far.
    using Progress = std::function<void(const HitList &hitsSoFar)>;

    // The whole search: blank-key rule, scan, status text.
    SearchOutcome search(QStringView key, const Progress &progress = {}) const;

    // The scan alone: appends the records whose text contains key to hits.
    // A key that begins or ends with a blank matches nothing.
    void scan(QStringView key, HitList &hits, const Progress &progress = {}) const;

    const RecordTable *table() const { return m_table; }
    // Records in the index (those with non-empty entries) and the heap bytes
    // the index holds, for memory figures.
    qsizetype size() const;
    qsizetype memoryBytes() const;

private:
    // The scan one text at a time, for a key that holds the separator (which
    // would let a match run across texts).
    void scanTextByText(QStringView key, HitList &hits, const Progress &progress) const;
    // The entry whose text holds position at of the text buffer, at `from` or after.
    std::size_t entryHolding(std::uint32_t at, std::size_t from) const;
    // Appends every record of entry e to hits, in table order.
    void takeEntry(std::size_t e, HitList &hits) const
    {
        hits.insert(hits.end(), m_recordList + m_recordStarts[e], m_recordList + m_recordStarts[e + 1]);
    }

    const RecordTable *m_table = nullptr;
    // One block, in compressed sparse row form, for the m_count indexed
    // distinct lines (entries) in list order: where each entry's text starts
    // in the text buffer (one more: the buffer's end); where its records
    // start in the record list (one more: the list's end); the record list,
    // m_records records by entry; and the text buffer, the entries' texts
    // each followed by NUL.
    PageBuffer m_memory;
    std::size_t m_bytes = 0;
    std::size_t m_count = 0;
    std::size_t m_records = 0;
    const std::uint32_t *m_textStarts = nullptr;
    const std::uint32_t *m_recordStarts = nullptr;
    const std::uint32_t *m_recordList = nullptr;
    const char16_t *m_text = nullptr;
};
