#pragma once

// The program's one substring finder, for bytes (pellarin-find's search on
// code page 932 and UTF-8) and for UTF-16 units (the window's engine).
//
// The SIMD first-and-last-unit filter ("SIMD-friendly substring search",
// as Wojciech Muła describes it): with SSE2, the starts of 16 bytes at a
// time are candidates when they hold the needle's first unit and the needle's
// last unit lies in its place; only those are compared in full. The last
// block overlaps the one before it, its starts already looked at masked out,
// so that the tail costs one block.
//
// bench/bench_substring measures it against glibc's memmem on the program's
// texts and keys: three to four times faster for keys of two units and more,
// in code page 932, UTF-8 and UTF-16 alike. A needle of one byte goes to
// memchr, which memmem calls then and which wins there.

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first place of needle[0, m) (m >= 1) in haystack[0, n), or nullptr.
// Unit: char (bytes) or char16_t (UTF-16).
template <typename Unit>
inline const Unit *findSubstring(const Unit *haystack, std::size_t n, const Unit *needle, std::size_t m)
{
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
    if (m > n)
        return nullptr;
    if constexpr (sizeof(Unit) == 1)
        if (m == 1)
            return static_cast<const Unit *>(std::memchr(haystack, needle[0], n));
    const std::size_t starts = n - m + 1;
    // The units between the first and the last, compared on a candidate.
    const std::size_t middleBytes = m > 2 ? (m - 2) * sizeof(Unit) : 0;
#if defined(__SSE2__)
    constexpr std::size_t Lanes = 16 / sizeof(Unit);
    if (starts >= Lanes) {
        const auto splat = [](Unit u) {
            if constexpr (sizeof(Unit) == 1)
                return _mm_set1_epi8(char(u));
            else
                return _mm_set1_epi16(short(u));
        };
        const auto equal = [](__m128i a, __m128i b) {
            if constexpr (sizeof(Unit) == 1)
                return _mm_cmpeq_epi8(a, b);
            else
                return _mm_cmpeq_epi16(a, b);
        };
        const __m128i first = splat(needle[0]);
        const __m128i last = splat(needle[m - 1]);
        // The candidates among the starts i .. i + Lanes - 1: a bit a byte,
        // so a unit of two bytes sets two.
        const auto candidates = [&](std::size_t i) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(haystack + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(haystack + i + m - 1));
            return unsigned(_mm_movemask_epi8(_mm_and_si128(equal(a, first), equal(b, last))));
        };
        // The first candidate that holds the whole needle.
        const auto match = [&](std::size_t i, unsigned mask) -> const Unit * {
            while (mask) {
                const unsigned bit = unsigned(__builtin_ctz(mask));
                const Unit *at = haystack + i + bit / sizeof(Unit);
                if (middleBytes == 0 || std::memcmp(at + 1, needle + 1, middleBytes) == 0)
                    return at;
                mask &= ~(((1u << sizeof(Unit)) - 1) << bit);
            }
            return nullptr;
        };
        std::size_t i = 0;
        for (; i + Lanes <= starts; i += Lanes) {
            // Most blocks hold no candidate: that is the path kept straight.
            if (const unsigned mask = candidates(i); __builtin_expect(mask != 0, 0))
                if (const Unit *at = match(i, mask))
                    return at;
        }
        if (i == starts)
            return nullptr;
        // The last starts: a block that overlaps the one before, the starts
        // already looked at masked out.
        const std::size_t tail = starts - Lanes;
        return match(tail, candidates(tail) & ~((1u << (i - tail) * sizeof(Unit)) - 1));
    }
#endif
    // A short haystack start by start.
    for (std::size_t i = 0; i < starts; ++i)
        if (haystack[i] == needle[0] && haystack[i + m - 1] == needle[m - 1]
            && (middleBytes == 0 || std::memcmp(haystack + i + 1, needle + 1, middleBytes) == 0))
            return haystack + i;
    return nullptr;
}
