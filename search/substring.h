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

namespace SubstringSearch {

// The units between the needle's first and last, compared on a candidate.
template <typename Unit>
constexpr std::size_t middleBytes(std::size_t m)
{
    return m > 2 ? (m - 2) * sizeof(Unit) : 0;
}

#if defined(__SSE2__)
template <typename Unit>
inline constexpr std::size_t Lanes = 16 / sizeof(Unit);

template <typename Unit>
inline __m128i splat(Unit u)
{
    if constexpr (sizeof(Unit) == 1)
        return _mm_set1_epi8(char(u));
    else
        return _mm_set1_epi16(short(u));
}

template <typename Unit>
inline __m128i equal(__m128i a, __m128i b)
{
    if constexpr (sizeof(Unit) == 1)
        return _mm_cmpeq_epi8(a, b);
    else
        return _mm_cmpeq_epi16(a, b);
}

// The candidates among the Lanes starts from `block` on: those with the
// needle's first unit there and its last unit m - 1 units on. A bit a byte,
// so a unit of two bytes sets two.
template <typename Unit>
inline unsigned candidates(const Unit *block, std::size_t m, __m128i first, __m128i last)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + m - 1));
    return unsigned(_mm_movemask_epi8(_mm_and_si128(equal<Unit>(a, first), equal<Unit>(b, last))));
}

// The first candidate of the block that holds the whole needle, or nullptr.
template <typename Unit>
inline const Unit *firstMatch(const Unit *block, unsigned mask, const Unit *needle, std::size_t middle)
{
    while (mask) {
        const unsigned bit = unsigned(__builtin_ctz(mask));
        const Unit *at = block + bit / sizeof(Unit);
        if (middle == 0 || std::memcmp(at + 1, needle + 1, middle) == 0)
            return at;
        mask &= ~(((1u << sizeof(Unit)) - 1) << bit);
    }
    return nullptr;
}

// The first match among `starts` starts (at least Lanes), Lanes at a time.
template <typename Unit>
inline const Unit *filter(const Unit *haystack, std::size_t starts, const Unit *needle, std::size_t m)
{
    const std::size_t middle = middleBytes<Unit>(m);
    const __m128i first = splat(needle[0]);
    const __m128i last = splat(needle[m - 1]);
    // The blocks that lie wholly among the starts, then the rest.
    const Unit *block = haystack;
    const Unit *const lastWhole = haystack + (starts - Lanes<Unit>);
    for (; block <= lastWhole; block += Lanes<Unit>) {
        // Most blocks hold no candidate: that is the path kept straight.
        if (const unsigned mask = candidates(block, m, first, last); __builtin_expect(mask != 0, 0))
            if (const Unit *at = firstMatch(block, mask, needle, middle))
                return at;
    }
    const std::size_t left = std::size_t(lastWhole + Lanes<Unit> - block);  // starts not looked at
    if (left == 0)
        return nullptr;
    // The last starts: a block that overlaps the one before, the starts
    // already looked at masked out.
    const unsigned seen = (1u << (Lanes<Unit> - left) * sizeof(Unit)) - 1;
    return firstMatch(lastWhole, candidates(lastWhole, m, first, last) & ~seen, needle, middle);
}
#endif

// A short haystack start by start.
template <typename Unit>
const Unit *startByStart(const Unit *haystack, std::size_t starts, const Unit *needle, std::size_t m)
{
    const std::size_t middle = middleBytes<Unit>(m);
    for (std::size_t i = 0; i < starts; ++i)
        if (haystack[i] == needle[0] && haystack[i + m - 1] == needle[m - 1]
            && (middle == 0 || std::memcmp(haystack + i + 1, needle + 1, middle) == 0))
            return haystack + i;
    return nullptr;
}

}  // namespace SubstringSearch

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
#if defined(__SSE2__)
    if (starts >= SubstringSearch::Lanes<Unit>)
        return SubstringSearch::filter(haystack, starts, needle, m);
#endif
    return SubstringSearch::startByStart(haystack, starts, needle, m);
}
