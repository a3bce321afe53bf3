#include "import/HeapHint.h"

#include <cstdint> // defines __GLIBC__ for the test below

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it, which costs nothing
#endif

namespace {
constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kHuge = uintptr_t(2) << 20;
constexpr long long kHugeWork = 32 << 20;
uintptr_t currentBreak() { return uintptr_t(sbrk(0)); }
} // namespace

// The import runs on the UI thread, whose blocks come from the heap that sbrk
// grows; what lies below the break is in use or was never touched.
void prepareHeapGrowth(long long bytesComing)
{
    static uintptr_t readyEnd = currentBreak(); // what the heap held before needs nothing
    const bool huge = bytesComing >= kHugeWork;
    // The heap grows in steps of this much more than asked for: large steps
    // for huge pages, so that most of a step is untouched when it is advised;
    // small ones otherwise, as each step is made present whole.
    mallopt(M_TOP_PAD, huge ? 32 << 20 : 1 << 20);
    const uintptr_t brk = currentBreak();
    if (brk < readyEnd)
        readyEnd = brk; // the heap shrank since
    const uintptr_t unit = huge ? kHuge : kPage;
    const uintptr_t from = (readyEnd + unit - 1) & ~(unit - 1);
    const uintptr_t end = brk & ~(unit - 1);
    if (end <= from)
        return;
    madvise(reinterpret_cast<void *>(from), end - from, huge ? MADV_HUGEPAGE : MADV_POPULATE_WRITE);
    readyEnd = end;
}
#else
void prepareHeapGrowth(long long) {}
#endif
