// Memory for the few large arrays a load writes once, front to back, and a
// search then reads at random: a lexicon's search index and the tables that
// build it, tens of megabytes each. Where the system offers huge pages such
// a block is taken straight from it, aligned and marked for them: the 44 MB
// index of a million-word lexicon then costs a few dozen page faults
// instead of eleven thousand (a third of its load went to those), and the
// search misses the address cache less. Elsewhere, and for small blocks,
// it is the C library's heap.
//
// Builds with AddressSanitizer keep to the heap, so that a read past the
// end of such an array is still reported.
//
// Thread-safety: both functions may be called from any thread.
#ifndef VORUREZE_PLATFORM_LARGE_MEMORY_H_
#define VORUREZE_PLATFORM_LARGE_MEMORY_H_

#include <cstddef>

namespace platform {

// A block of at least `bytes` bytes (contents undefined), or null when it
// cannot be had. Give the same `bytes` back to FreeLarge.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block, std::size_t bytes);

}  // namespace platform

#endif  // VORUREZE_PLATFORM_LARGE_MEMORY_H_
