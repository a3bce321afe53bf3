#pragma once
// A large import fills hundreds of megabytes of small blocks, and the first touch
// of each 4 KiB page of them is a page fault: a large share of an import's time.

/// Readies the heap grown since the last call for the work under way, which is
/// expected to fill about bytesComing bytes. Work of 32 MiB or more gets
/// transparent huge pages (one fault per 2 MiB); smaller work has the pages of
/// each heap step made present in one call, which spares the faults without
/// holding more memory than the step. Cheap enough to call every few thousand
/// allocations; does nothing where the platform offers neither.
void prepareHeapGrowth(long long bytesComing);
