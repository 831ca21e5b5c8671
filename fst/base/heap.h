// Cell heaps: named pools of fixed-size cells cut from large zero-filled
// blocks. The runtime takes its many small records (networks, states, arcs,
// alphabets and their items, trie tables and nodes, hash entries) from them.
//
// Ownership: a heap owns its blocks; cells are never handed back to the
// system one by one. A cell stays valid until its heap is reset or freed,
// whoever holds it. free_cell puts a cell on the heap's free list for reuse.
// Every heap is on one process-wide list (newest first) so that the memory
// report can name them all.
//
// Budget: a heap grows one block at a time without limit unless
// set_heap_block_limit gives it one. A block that cannot be had (system
// allocation failed or the limit reached) prints the memory report on the
// error stream and throws FatalError(FatalKind::kMemory, "Not enough memory",
// "ADD_BLOCK", 0).
//
// Cost: cell_alloc and free_cell are constant time; the system allocator is
// called once per block.
//
// Thread-safety: none; heaps and the heap list are process-wide and
// unsynchronised. Callers hold the runtime lock.
#ifndef VORUREZE_FST_BASE_HEAP_H_
#define VORUREZE_FST_BASE_HEAP_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fst {

constexpr int kHeapNameMaxLen = 23;

// A block: its node sits at the front of the block's own allocation, and the
// cells follow it, aligned for any record.
struct alignas(std::max_align_t) HeapBlock {
  HeapBlock* next;
};

struct Heap {
  char name[kHeapNameMaxLen + 1];
  HeapBlock* first_block;
  HeapBlock* current_block;  // the block cells are being cut from
  char* next_cell;           // next uncut cell of current_block
  void* free_list;           // a freed cell's first pointer-sized bytes link the next
  std::uint32_t cell_size;   // at least a pointer, a multiple of a pointer's alignment
  std::uint32_t cells_per_block;
  std::uint32_t used_in_block;  // cells cut from current_block
  std::uint32_t block_count;
  std::uint32_t block_limit;  // 0: none
  Heap* next_heap;
};

// Makes a heap with its first block. `cell_size` is rounded up so that a cell
// can hold the free-list link. Fatal errors: a name longer than 23 characters
// ("Heap name longer than HEAP_NAME_MAX_LEN characters", code = length), zero
// cells per block or a block too large to address.
Heap* INIT_HEAP(std::size_t cell_size, std::uint32_t cells_per_block, const char* name);

// A cell: a recycled one when the free list has one (its link bytes zeroed,
// the rest as it was left), else the next uncut one (zero unless the heap
// was reset). Never null; a null heap is a fatal error.
void* cell_alloc(Heap* heap);

// Puts `cell` (from `heap`) on the free list. Null cells are ignored. A cell
// freed twice or into the wrong heap is not detected.
void free_cell(void* cell, Heap* heap);

// Forgets every cell; the blocks are kept and cut again from the first one,
// without clearing. Null does nothing.
void reset_heap(Heap* heap);

// Unlinks the heap from the heap list and releases its blocks and record.
// Null does nothing.
void free_heap(Heap* heap);

// Caps the heap at `max_blocks` blocks (0: no cap). Blocks already made stay.
void set_heap_block_limit(Heap* heap, std::uint32_t max_blocks);

// Test hook for running out of memory: the n-th allocation from now (1: the
// next) of a heap's block, or of a buffer a lookup grows (the token
// buffer), fails as if the system had no memory left; 0, the default, turns
// it off. Returns the previous setting.
long fail_allocation_after(long n);

// Counts one allocation against the hook; true when it is the one to fail.
inline bool allocation_injected_to_fail() {
  extern long g_allocations_until_failure;
  return g_allocations_until_failure != 0 && --g_allocations_until_failure == 0;
}

// Cells handed out and not freed since the last reset.
long heap_cells_in_use(const Heap* heap);

// The newest heap of the heap list (follow next_heap), or null.
Heap* first_heap();

// Prints the heap report on `stream` (nothing when there are no heaps) and
// returns the bytes all heaps hold.
long print_heap_stats(std::FILE* stream);

// The out-of-memory report: a two-line header, the stack report, the heap
// report and the total, on `stream`.
void print_memory_report(std::FILE* stream);

}  // namespace fst

#endif  // VORUREZE_FST_BASE_HEAP_H_
