#pragma once
// Large imports fill hundreds of megabytes of small blocks. Asking the kernel for
// transparent huge pages on the heap cuts the page faults of that first touch
// from one per 4 KiB to one per 2 MiB, which is a large share of an import's time.

/// Marks the heap grown since the last call as a huge-page candidate, when the
/// work under way will fill at least 32 MiB (bytesComing, a rough guess): below
/// that, whole huge pages would add more to the peak memory than they save in
/// time. Cheap enough to call every few thousand allocations; does nothing where
/// the platform has no such hint.
void adviseHugePagesOnHeap(long long bytesComing);
