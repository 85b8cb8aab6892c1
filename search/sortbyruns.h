#pragma once

// Merging sorted runs: the sort of the list order and the merge of
// pellarin-find's result lines from its threads.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// A k-way merge of sorted runs, each [first, second), through a binary heap
// of the runs ordered by their next entry, stably (on a tie the earlier
// run's entry first): hands take(b, e) each stretch of one run that comes
// before every other run's next entry, in order. Runs that each hold a
// stretch of keys of their own cost about one comparison an entry.
template <typename E, typename Less, typename Take>
void mergeRuns(std::vector<std::pair<const E *, const E *>> runs, Less less, Take take)
{
    for (std::size_t r = 0; r < runs.size();) {
        if (runs[r].first == runs[r].second)
            runs.erase(runs.begin() + std::ptrdiff_t(r));
        else
            ++r;
    }
    // The runs in a heap whose top's next entry comes first.
    const auto later = [&](std::size_t a, std::size_t b) {
        if (less(*runs[b].first, *runs[a].first))
            return true;
        return !less(*runs[a].first, *runs[b].first) && a > b;
    };
    std::vector<std::size_t> heap(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r)
        heap[r] = r;
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const std::size_t r = heap.back();
        heap.pop_back();
        auto &[at, end] = runs[r];
        if (heap.empty()) {
            take(at, end);
            return;
        }
        // Up to the next run's next entry; on a tie, the earlier run first.
        const std::size_t other = heap.front();
        const E &limit = *runs[other].first;
        const E *from = at;
        if (r < other) {
            do
                ++at;
            while (at < end && !less(limit, *at));
        } else {
            do
                ++at;
            while (at < end && less(*at, limit));
        }
        take(from, at);
        if (at < end) {
            heap.push_back(r);
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
}

// Sorts v[0, n) by a natural merge sort (merging its ascending runs),
// through buffer (n entries), stably: a table is mostly made of files that
// are already in order. Many runs are merged pairwise first; the last few
// (at most MergedAtOnce) at once by mergeRuns' k-way merge, so files that
// each hold numbers of their own cost about one comparison an entry. Returns
// where the sorted entries are: v or buffer.
template <typename E, typename Less>
E *sortByRuns(E *v, E *buffer, std::size_t n, Less less)
{
    constexpr std::size_t MergedAtOnce = 64;
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 1; i < n; ++i)
        if (less(v[i], v[i - 1]))
            bounds.push_back(i);
    bounds.push_back(n);
    std::vector<std::size_t> merged;
    while (bounds.size() - 1 > MergedAtOnce) {
        const std::size_t runs = bounds.size() - 1;
        merged.assign(1, 0);
        for (std::size_t r = 0; r < runs; r += 2) {
            const std::size_t b = bounds[r], m = bounds[r + 1];
            const std::size_t e = r + 1 < runs ? bounds[r + 2] : m;
            std::merge(v + b, v + m, v + m, v + e, buffer + b, less);
            merged.push_back(e);
        }
        std::swap(v, buffer);
        bounds.swap(merged);
    }
    const std::size_t runs = bounds.size() - 1;
    if (runs <= 1)
        return v;
    std::vector<std::pair<const E *, const E *>> ranges;
    for (std::size_t r = 0; r < runs; ++r)
        ranges.emplace_back(v + bounds[r], v + bounds[r + 1]);
    E *o = buffer;
    mergeRuns(ranges, less, [&](const E *b, const E *e) { o = std::copy(b, e, o); });
    return buffer;
}
