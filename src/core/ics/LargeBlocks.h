#pragma once
// Memory for the import's large lists (events, texts, occurrences) in 2 MB
// pages where the system offers them. Reading a calendar writes nearly all of
// its memory once, fresh; with 4 KB pages a good part of the import's time
// went to the page faults of that first touch, which 2 MB pages make 512
// times fewer. Smaller blocks take the ordinary allocator.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace largeblocks {

constexpr size_t kPage = size_t(2) << 20;

inline size_t rounded(size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

inline bool isLarge(size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return bytes >= kPage;
#else
    (void)bytes;
    return false;
#endif
}

/// bytes (isLarge) of memory on a 2 MB boundary; throws std::bad_alloc.
inline void *allocate(size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const size_t size = rounded(bytes);
    if (size < bytes || size + kPage < size)
        throw std::bad_alloc();
    void *raw = mmap(nullptr, size + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    char *const begin = static_cast<char *>(raw);
    char *const aligned = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(begin) + kPage - 1) & ~uintptr_t(kPage - 1));
    char *const end = begin + size + kPage;
    if (aligned > begin)
        munmap(begin, size_t(aligned - begin));
    if (end > aligned + size)
        munmap(aligned + size, size_t(end - (aligned + size)));
    // 2 MB pages up to seven eighths of the block: the lists are made a little
    // longer than their estimated length, and a 2 MB page that a list ends
    // in would be held whole however little of it is written.
    const size_t huge = (bytes - bytes / 8) & ~(kPage - 1);
    if (huge > 0)
        madvise(aligned, huge, MADV_HUGEPAGE); // only a wish: 4 KB pages serve as well
    return aligned;
#else
    (void)bytes;
    throw std::bad_alloc();
#endif
}

inline void release(void *p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    munmap(p, rounded(bytes));
#else
    (void)p;
    (void)bytes;
#endif
}

/// Gives back the pages of [from, from + bytes) inside a large block that
/// nothing has written to yet or will read again: a 2 MB page that a list
/// ends in is otherwise held whole.
inline void releaseTail(void *from, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kSmall = 4096;
    const uintptr_t b = (reinterpret_cast<uintptr_t>(from) + kSmall - 1) & ~(kSmall - 1);
    const uintptr_t e = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(kSmall - 1);
    if (e > b)
        madvise(reinterpret_cast<void *>(b), size_t(e - b), MADV_DONTNEED);
#else
    (void)from;
    (void)bytes;
#endif
}

/// The room a large list has beyond its elements given back (releaseTail);
/// the list must not grow into it afterwards without writing it first.
template <typename List>
void releaseSpare(List &list)
{
    using T = typename List::value_type;
    if (isLarge(list.capacity() * sizeof(T)) && list.capacity() > list.size())
        releaseTail(list.data() + list.size(), (list.capacity() - list.size()) * sizeof(T));
}

} // namespace largeblocks

/// An allocator for standard containers that puts large blocks into 2 MB pages.
template <typename T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U> &) {}
    T *allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        if (largeblocks::isLarge(n * sizeof(T)))
            return static_cast<T *>(largeblocks::allocate(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, size_t n)
    {
        if (largeblocks::isLarge(n * sizeof(T)))
            largeblocks::release(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const LargeBlockAllocator<U> &) const { return true; }
};
