#pragma once
// Memory for the import's large lists (events, texts, occurrences) in 2 MB
// pages where the system offers them. Reading a calendar writes nearly all of
// its memory once, fresh; with 4 KB pages a good part of the import's time
// went to the page faults of that first touch, which 2 MB pages make 512
// times fewer. Blocks of 32 KB to 1 MB (text blocks, the lists of a small
// calendar) share 2 MB pages (pooled): on a small calendar they are most of its
// memory. Smaller blocks take the ordinary allocator; where pages come in
// 4 KB, they are made present a stretch at a time just ahead of the writing
// (prefault): one call for sixteen pages costs about half of their faults.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace largeblocks {

constexpr size_t kPage = size_t(2) << 20;
// From this size a block takes 2 MB pages: the 256 faults of a megabyte in
// 4 KB pages cost far more than the part of its 2 MB page a list leaves unused.
constexpr size_t kLargeFrom = size_t(1) << 20;

// From this size up to kLargeFrom blocks share 2 MB pages.
constexpr size_t kPooledFrom = size_t(32) << 10;
// What a shared page keeps for itself at its start; blocks are cut in
// multiples of it.
constexpr size_t kPoolHead = 64;

inline size_t rounded(size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

inline bool isLarge(size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return bytes >= kLargeFrom;
#else
    (void)bytes;
    return false;
#endif
}

/// How much of a large block of this size takes 2 MB pages: up to seven
/// eighths of it, as the lists are made a little longer than their estimated
/// length, and a 2 MB page that a list ends in would be held whole however
/// little of it is written. A block of nearly one page (a list made to fill
/// it) takes that page; one of less takes 4 KB pages.
inline size_t hugeBytes(size_t bytes)
{
    const size_t huge = (bytes - bytes / 8) & ~(kPage - 1);
    return huge > 0 ? huge : bytes >= kPage - kPage / 16 ? kPage : 0;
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
    if (const size_t huge = hugeBytes(bytes))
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
/// the list must not grow into it afterwards without writing it first. A
/// block of one 2 MB page keeps it: that page is held whole all the same.
template <typename List>
void releaseSpare(List &list)
{
    using T = typename List::value_type;
    const size_t bytes = list.capacity() * sizeof(T);
    if (isLarge(bytes) && rounded(bytes) > kPage && list.capacity() > list.size())
        releaseTail(list.data() + list.size(), (list.capacity() - list.size()) * sizeof(T));
}

/// Makes the 4 KB pages that lie wholly in [from, from + bytes) present and
/// writable in one call; where the system cannot, they come with their first
/// write as before.
inline void prefault(void *from, size_t bytes)
{
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
    constexpr uintptr_t kSmall = 4096;
    const uintptr_t b = (reinterpret_cast<uintptr_t>(from) + kSmall - 1) & ~(kSmall - 1);
    const uintptr_t e = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(kSmall - 1);
    if (e > b)
        madvise(reinterpret_cast<void *>(b), size_t(e - b), MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)bytes;
#endif
}

/// The stretch prefault() makes present at a time.
constexpr size_t kPrefaultBytes = size_t(64) << 10;

/// Keeps the pages just ahead of a growing list present: call after each
/// element added to it. A list in 2 MB pages needs none of it.
class PagesAhead {
public:
    template <typename List>
    void operator()(List &list)
    {
        if (list.size() < m_ready) [[likely]]
            return;
        using T = typename List::value_type;
        const size_t step = std::max<size_t>(kPrefaultBytes / sizeof(T), 1);
        m_ready = std::min(list.capacity(), list.size() + step);
        const size_t bytes = list.capacity() * sizeof(T);
        if (!(isLarge(bytes) && hugeBytes(bytes) > 0) && m_ready > list.size())
            prefault(list.data() + list.size(), (m_ready - list.size()) * sizeof(T));
    }
    void reset() { m_ready = 0; }

private:
    size_t m_ready = 0;
};

#if defined(__SANITIZE_ADDRESS__)
#define DL_LARGEBLOCKS_POOL 0 // AddressSanitizer checks the bounds of each block
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DL_LARGEBLOCKS_POOL 0
#endif
#endif
#ifndef DL_LARGEBLOCKS_POOL
#define DL_LARGEBLOCKS_POOL 1
#endif

inline bool isPooled(size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE) && DL_LARGEBLOCKS_POOL
    return bytes >= kPooledFrom && bytes < kLargeFrom;
#else
    (void)bytes;
    return false;
#endif
}

/// A block of kPooledFrom up to kLargeFrom bytes cut from a 2 MB page that
/// other such blocks share; the page is given back with its last block.
/// Thread-safe; throws std::bad_alloc.
void *allocatePooled(size_t bytes);
void releasePooled(void *p, size_t bytes);

/// Any block: large, pooled or from the ordinary allocator by its size.
inline void *allocateAny(size_t bytes)
{
    if (isLarge(bytes))
        return allocate(bytes);
    if (isPooled(bytes))
        return allocatePooled(bytes);
    return ::operator new(bytes);
}

inline void releaseAny(void *p, size_t bytes)
{
    if (isLarge(bytes))
        release(p, bytes);
    else if (isPooled(bytes))
        releasePooled(p, bytes);
    else
        ::operator delete(p);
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
        const size_t bytes = n * sizeof(T);
        if (largeblocks::isLarge(bytes) || largeblocks::isPooled(bytes))
            return static_cast<T *>(largeblocks::allocateAny(bytes));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (largeblocks::isLarge(bytes) || largeblocks::isPooled(bytes))
            largeblocks::releaseAny(p, bytes);
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const LargeBlockAllocator<U> &) const { return true; }
};
