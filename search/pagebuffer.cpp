/*
 * PageBuffer owns one anonymous memory map, or a new[] array off Linux, sized once at
 * construction. From 1 MiB up, mapPages rounds the size to whole 2 MiB pages, aligns the map and
 * writes the rounded size back, so release() unmaps exactly what was mapped. A move hands over
 * pointer and size and leaves the source empty.
 */
#include "pagebuffer.h"

#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__linux__)
constexpr std::size_t HugePage = std::size_t(2) << 20;

// Anonymous pages for `size` bytes; from half a huge page up, `size` is
// rounded up to huge pages and the map aligned to them: mapped a huge page
// larger, then cut to a huge page's bounds.
std::byte *mapPages(std::size_t &size)
{
    if (size < HugePage / 2) {
        void *map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<std::byte *>(map);
    }
    // Rounds up to whole huge pages: 3 MiB (0x300000) plus 0x1FFFFF, masked, gives 4 MiB.
    size = (size + HugePage - 1) & ~(HugePage - 1);
    // The extra huge page leaves room to move the start up to a huge-page boundary.
    void *map = mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = std::uintptr_t(map);
    const std::uintptr_t start = (at + HugePage - 1) & ~(HugePage - 1);
    if (start > at)
        munmap(map, start - at);
    // The tail is always non-empty: a full huge page if the map was already aligned.
    munmap(reinterpret_cast<void *>(start + size), at + HugePage - start);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void *>(start), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<std::byte *>(start);
}
#endif

}  // namespace

PageBuffer::PageBuffer(std::size_t bytes) : m_size(bytes)
{
    // Zero bytes maps nothing, so m_bytes stays null and release() does nothing.
    if (bytes == 0)
        return;
#if defined(__linux__)
    // m_size is passed by reference so that it keeps the rounded size.
    m_bytes = mapPages(m_size);
#else
    m_bytes = new std::byte[bytes];
#endif
}

PageBuffer::PageBuffer(PageBuffer &&other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)), m_size(std::exchange(other.m_size, 0))
{}

PageBuffer &PageBuffer::operator=(PageBuffer &&other) noexcept
{
    if (this != &other) {
        // Frees this buffer's own map first, or it would leak.
        release();
        m_bytes = std::exchange(other.m_bytes, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

PageBuffer::~PageBuffer()
{
    release();
}

void PageBuffer::release() noexcept
{
    if (!m_bytes)
        return;
#if defined(__linux__)
    munmap(m_bytes, m_size);
#else
    delete[] m_bytes;
#endif
    m_bytes = nullptr;
    m_size = 0;
}
