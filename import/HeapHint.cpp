#include "import/HeapHint.h"

#include <cstdint> // defines __GLIBC__ for the test below

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {
constexpr uintptr_t kHuge = uintptr_t(2) << 20;
uintptr_t currentBreak() { return uintptr_t(sbrk(0)); }
} // namespace

// The import runs on the UI thread only, whose allocations come from the heap
// that sbrk grows.
void adviseHugePagesOnHeap(long long bytesComing)
{
    if (bytesComing < (32 << 20))
        return;
    static uintptr_t advisedEnd = [] {
        const uintptr_t start = (currentBreak() + kHuge - 1) & ~(kHuge - 1);
        // The heap grows in large steps, so that most of each step is still
        // untouched when it is advised.
        mallopt(M_TOP_PAD, 32 << 20);
        return start;
    }();
    const uintptr_t end = currentBreak() & ~(kHuge - 1);
    if (end > advisedEnd) {
        madvise(reinterpret_cast<void *>(advisedEnd), end - advisedEnd, MADV_HUGEPAGE);
        advisedEnd = end;
    }
}
#else
void adviseHugePagesOnHeap(long long) {}
#endif
