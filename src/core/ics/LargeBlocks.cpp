#include "core/ics/LargeBlocks.h"

#include <mutex>
#include <new>

namespace largeblocks {

namespace {

// A shared 2 MB page: blocks are cut from it one after the other, and it goes
// when none is left. Its first bytes say how far it is cut and how many of
// its blocks are alive.
struct Shared {
    size_t cut;
    size_t alive;
};

constexpr size_t kAlign = kPoolHead; // a cache line: blocks of two threads share none
constexpr size_t kHead = kPoolHead;
static_assert(sizeof(Shared) <= kHead);

std::mutex s_mutex;
char *s_open = nullptr; // the page blocks are cut from now

Shared *headOf(char *page) { return reinterpret_cast<Shared *>(page); }

} // namespace

void *allocatePooled(size_t bytes)
{
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (bytes > kPage - kHead)
        throw std::bad_alloc();
    const std::lock_guard lock(s_mutex);
    if (!s_open || headOf(s_open)->cut + bytes > kPage) {
        // The page left goes with its last block; the rest of it stays uncut.
        char *page = static_cast<char *>(allocate(kPage));
        *headOf(page) = Shared{kHead, 0};
        if (s_open && headOf(s_open)->alive == 0)
            release(s_open, kPage);
        s_open = page;
    }
    Shared *head = headOf(s_open);
    char *block = s_open + head->cut;
    head->cut += bytes;
    ++head->alive;
    return block;
}

void releasePooled(void *p, size_t bytes)
{
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    char *const block = static_cast<char *>(p);
    char *const page = reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kPage - 1));
    const std::lock_guard lock(s_mutex);
    Shared *head = headOf(page);
    if (page + head->cut == block + bytes)
        head->cut -= bytes; // the last block cut: a list that grows takes its room again
    if (--head->alive > 0)
        return;
    if (page == s_open)
        s_open = nullptr;
    release(page, kPage);
}

} // namespace largeblocks
