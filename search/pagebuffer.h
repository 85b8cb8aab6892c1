#pragma once

// Memory for the large tables of a search (the index's block, its sort
// scratch, pellarin-find's result lines): fresh pages straight from the
// system, so that a large buffer costs few page faults while it is first
// filled and goes back to the system whole when it is freed.
//
// From half a huge page (1 MiB) up, the buffer is rounded up to huge pages
// (2 MiB), aligned to them and marked for transparent huge pages
// (MADV_HUGEPAGE), where the system offers them: a fault each 2 MiB rather
// than each 4 KiB. Smaller buffers are plain anonymous maps. Without mmap
// (not Linux) it is new[]. Like new[], a buffer that cannot be had throws
// std::bad_alloc.

#include <cstddef>

class PageBuffer
{
public:
    PageBuffer() = default;
    explicit PageBuffer(std::size_t bytes);
    PageBuffer(PageBuffer &&other) noexcept;
    PageBuffer &operator=(PageBuffer &&other) noexcept;
    PageBuffer(const PageBuffer &) = delete;
    PageBuffer &operator=(const PageBuffer &) = delete;
    ~PageBuffer();

    std::byte *data() const { return m_bytes; }
    template <typename T>
    T *as() const
    {
        return reinterpret_cast<T *>(m_bytes);
    }
    // The bytes it holds: as asked for, or rounded up to whole huge pages.
    std::size_t size() const { return m_size; }

private:
    void release() noexcept;

    std::byte *m_bytes = nullptr;
    std::size_t m_size = 0;
};
