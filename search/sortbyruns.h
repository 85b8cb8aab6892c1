#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Sorts v[0, n) by merging its ascending runs, through buffer (n entries),
// stably: a table is mostly made of files that are already in order. Many
// runs are merged pairwise first; the last few (at most MergedAtOnce) at
// once, by stretches: the entries of one run that come before every other
// run's next entry are taken together, so files that each hold numbers of
// their own cost about one comparison an entry. Returns where the sorted
// entries are: v or buffer.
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

    // The runs' next entries, in a heap whose top comes first (among equal
    // entries, the earlier run's).
    std::vector<std::size_t> at(bounds.begin(), bounds.end() - 1);
    const auto later = [&](std::size_t a, std::size_t b) {
        if (less(v[at[b]], v[at[a]]))
            return true;
        return !less(v[at[a]], v[at[b]]) && a > b;
    };
    std::vector<std::size_t> heap(runs);
    for (std::size_t r = 0; r < runs; ++r)
        heap[r] = r;
    std::make_heap(heap.begin(), heap.end(), later);
    E *o = buffer;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const std::size_t r = heap.back();
        heap.pop_back();
        const std::size_t end = bounds[r + 1];
        if (heap.empty()) {
            o = std::copy(v + at[r], v + end, o);
            break;
        }
        // Up to the next run's next entry; on a tie, the earlier run first.
        const std::size_t other = heap.front();
        const E &limit = v[at[other]];
        std::size_t i = at[r];
        if (r < other) {
            do
                *o++ = v[i++];
            while (i < end && !less(limit, v[i]));
        } else {
            do
                *o++ = v[i++];
            while (i < end && less(v[i], limit));
        }
        at[r] = i;
        if (i < end) {
            heap.push_back(r);
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    return buffer;
}
