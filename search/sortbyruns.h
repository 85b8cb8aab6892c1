#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Sorts v[0, n) by merging its ascending runs pairwise, through buffer
// (n entries): a table is mostly made of files that are already in order, so
// this takes few passes. Returns where the sorted entries are: v or buffer.
template <typename E, typename Less>
E *sortByRuns(E *v, E *buffer, std::size_t n, Less less)
{
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 1; i < n; ++i)
        if (less(v[i], v[i - 1]))
            bounds.push_back(i);
    bounds.push_back(n);
    std::vector<std::size_t> merged;
    while (bounds.size() > 2) {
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
    return v;
}
