// Tests: tests/fst/heap_test.cpp
#include "fst/base/heap.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "fst/base/diagnostics.h"
#include "fst/base/stack.h"

namespace fst {

long g_allocations_until_failure = 0;

namespace {

// This is the head of the list of every live heap, linked through next_heap, with the newest
// first.
Heap* g_heaps = nullptr;

constexpr std::size_t kLinkSize = sizeof(void*);

// HeapBlock is aligned to max_align_t, so its size is a multiple of that alignment, and cells
// starting right after the node are aligned for any record.
char* block_cells(HeapBlock* block) { return reinterpret_cast<char*>(block + 1); }

// Example: 16-byte cells, 100 per block: sizeof(HeapBlock) + 1600 bytes in one allocation.
std::size_t block_bytes(const Heap* heap) {
  return sizeof(HeapBlock) + std::size_t{heap->cell_size} * heap->cells_per_block;
}

// The link lives in the cell's first bytes; memcpy keeps it free of the
// alignment and aliasing rules whatever record the cell held.
void* read_link(const void* cell) {
  void* next;
  std::memcpy(&next, cell, kLinkSize);
  return next;
}

void write_link(void* cell, void* next) { std::memcpy(cell, &next, kLinkSize); }

// ADD_BLOCK's name (below), in which report_no_block, a part of it, reports.
constexpr char kAddBlock[] = "ADD_BLOCK";

// The report is printed before the throw, while every heap and stack is still as it was at the
// failure.
[[noreturn]] void report_no_block() {
  print_memory_report(stderr);
  throw FatalError(FatalKind::kMemory, "Not enough memory", kAddBlock, 0);
}

// Links a new zero-filled block after the current one. Block node and cells
// come from one allocation, so a failure leaves the heap as it was.
HeapBlock* ADD_BLOCK(Heap* heap) {
  // A zero block_limit means no cap. Example: with a limit of 3 and 3 blocks made, the next block
  // is refused even if memory is free.
  if (heap->block_limit != 0 && heap->block_count >= heap->block_limit) report_no_block();
  auto* block = allocation_injected_to_fail()
                    ? nullptr
                    : static_cast<HeapBlock*>(std::calloc(1, block_bytes(heap)));
  if (block == nullptr) report_no_block();
  // cell_alloc calls this only when current_block has no successor, so the new block goes at the
  // end of the chain.
  block->next = heap->current_block->next;
  heap->current_block->next = block;
  ++heap->block_count;
  return block;
}

}  // namespace

constexpr char kInitHeap[] = "INIT_HEAP";

Heap* INIT_HEAP(std::size_t cell_size, std::uint32_t cells_per_block, const char* name) {
  if (name == nullptr) name = "";
  std::size_t name_length = std::strlen(name);
  if (name_length > kHeapNameMaxLen) {
    fatal_error(FatalKind::kMisuse, "Heap name longer than HEAP_NAME_MAX_LEN characters",
                kInitHeap, static_cast<int>(name_length));
  }
  // Every cell must hold the free-list link. Example with 8-byte pointers: a 1-byte cell becomes
  // 8, and 12 rounds up to 16.
  if (cell_size < kLinkSize) cell_size = kLinkSize;
  cell_size = (cell_size + alignof(void*) - 1) / alignof(void*) * alignof(void*);
  if (cells_per_block == 0)
    fatal_error(FatalKind::kMisuse, "A block must hold at least one cell", kInitHeap, 0);
  // Rejects cell sizes that do not fit the 32-bit field, and blocks whose header plus cells would
  // overflow size_t.
  if (cell_size > std::numeric_limits<std::uint32_t>::max() ||
      cell_size > (std::numeric_limits<std::size_t>::max() - sizeof(HeapBlock)) / cells_per_block) {
    fatal_error(FatalKind::kMemory, "couldn't allocate memory for cells", kInitHeap, 0);
  }
  auto* heap = static_cast<Heap*>(std::calloc(1, sizeof(Heap)));
  if (heap == nullptr) out_of_memory(kInitHeap);
  // The length was checked against kHeapNameMaxLen, so the name with its terminator fits name[24].
  std::memcpy(heap->name, name, name_length + 1);
  heap->cell_size = static_cast<std::uint32_t>(cell_size);
  heap->cells_per_block = cells_per_block;
  // The first block counts against the failure hook like any other; on failure the heap record is
  // released before the fatal error.
  auto* block = allocation_injected_to_fail()
                    ? nullptr
                    : static_cast<HeapBlock*>(std::calloc(1, block_bytes(heap)));
  if (block == nullptr) {
    std::free(heap);
    fatal_error(FatalKind::kMemory, "couldn't allocate memory for cells", kInitHeap, 0);
  }
  heap->first_block = heap->current_block = block;
  heap->next_cell = block_cells(block);
  heap->block_count = 1;
  // The heap is pushed at the head of the heap list, so first_heap returns the newest.
  heap->next_heap = g_heaps;
  g_heaps = heap;
  return heap;
}

constexpr char kCellAlloc[] = "cell_alloc";

void* cell_alloc(Heap* heap) {
  if (heap == nullptr)
    fatal_error(FatalKind::kMisuse, "can't allocate from null heap", kCellAlloc, 0);
  // Freed cells come back last-in, first-out, and only their link bytes are zeroed.
  if (heap->free_list != nullptr) {
    void* cell = heap->free_list;
    heap->free_list = read_link(cell);
    write_link(cell, nullptr);
    return cell;
  }
  // The current block is used up. A block left from before reset_heap still holds its old
  // contents, so cells cut from it are not zero.
  if (heap->used_in_block == heap->cells_per_block) {
    // Blocks left over from before a reset are reused as they are.
    HeapBlock* next = heap->current_block->next;
    if (next == nullptr) next = ADD_BLOCK(heap);
    heap->current_block = next;
    heap->next_cell = block_cells(next);
    heap->used_in_block = 0;
  }
  void* cell = heap->next_cell;
  heap->next_cell += heap->cell_size;
  ++heap->used_in_block;
  return cell;
}

constexpr char kFreeCell[] = "free_cell";

void free_cell(void* cell, Heap* heap) {
  if (cell == nullptr) return;
  if (heap == nullptr) fatal_error(FatalKind::kMisuse, "can't free into null heap", kFreeCell, 0);
  // cell_size must be able to hold the free-list link written into the freed cell.
  if (heap->cell_size < kLinkSize) {
    fatal_error(FatalKind::kMisuse, "cell_size must be larger than a pointer", kFreeCell,
                static_cast<int>(heap->cell_size));
  }
  // The cell's first bytes now link to the old list head; the rest of the cell is left as it was.
  write_link(cell, heap->free_list);
  heap->free_list = cell;
}

void reset_heap(Heap* heap) {
  if (heap == nullptr) return;
  // Blocks and block_count are kept, and cutting restarts at the first block. The free list is
  // dropped because its cells lie in blocks about to be cut again.
  heap->current_block = heap->first_block;
  heap->next_cell = block_cells(heap->first_block);
  heap->used_in_block = 0;
  heap->free_list = nullptr;
}

void free_heap(Heap* heap) {
  if (heap == nullptr) return;
  // The heap is unlinked by pointer; a heap not found on the list is still released.
  for (Heap** link = &g_heaps; *link != nullptr; link = &(*link)->next_heap) {
    if (*link == heap) {
      *link = heap->next_heap;
      break;
    }
  }
  // The walk runs from first_block through every block, including those past current_block.
  HeapBlock* block = heap->first_block;
  while (block != nullptr) {
    HeapBlock* next = block->next;
    std::free(block);
    block = next;
  }
  std::free(heap);
}

// std::exchange stores n and returns the previous setting.
long fail_allocation_after(long n) { return std::exchange(g_allocations_until_failure, n); }

void set_heap_block_limit(Heap* heap, std::uint32_t max_blocks) { heap->block_limit = max_blocks; }

Heap* first_heap() { return g_heaps; }

long heap_cells_in_use(const Heap* heap) {
  long blocks_before_current = 0;
  // Every block before current_block is full. Example: 100 cells per block, current the third
  // block, 40 cut there, 5 on the free list: 100*2 + 40 - 5 = 235.
  for (HeapBlock* b = heap->first_block; b != heap->current_block; b = b->next) {
    ++blocks_before_current;
  }
  long freed = 0;
  for (void* c = heap->free_list; c != nullptr; c = read_link(c)) ++freed;
  return static_cast<long>(heap->cells_per_block) * blocks_before_current + heap->used_in_block -
         freed;
}

long print_heap_stats(std::FILE* stream) {
  if (g_heaps == nullptr) return 0;
  // The indent ends as the pad of the longest name, so the header and the total line up with it.
  // Example: names of 4 and 6 characters give pads 19 and 17, so the indent is 17.
  int indent = kHeapNameMaxLen;
  for (Heap* h = g_heaps; h != nullptr; h = h->next_heap) {
    int pad = kHeapNameMaxLen - static_cast<int>(std::strlen(h->name));
    if (pad < indent) indent = pad;
  }
  stream_print(stream, "%*s* Heaps *\n", indent, "");
  long total = 0;
  for (Heap* h = g_heaps; h != nullptr; h = h->next_heap) {
    long blocks = h->block_count;
    long per_block = h->cells_per_block;
    long in_use = heap_cells_in_use(h);
    // This is the record plus the full size of every block made, used or not, including blocks
    // kept after a reset.
    long bytes = static_cast<long>(sizeof(Heap)) + blocks * static_cast<long>(block_bytes(h));
    total += bytes;
    int pad = kHeapNameMaxLen - static_cast<int>(std::strlen(h->name));
    stream_print(stream, "%*s%s: %4ld bytes, %7ld in use, %7ld total (%ldK)\n", pad, "", h->name,
                 static_cast<long>(h->cell_size), in_use, per_block * blocks, bytes / 1024);
  }
  stream_print(stream, "%*s%s\n", indent, "",
               "======================================================================");
  stream_print(stream, "%*sTotal: %ld Kbytes.\n", indent, "", total / 1024);
  return total;
}

// The total is the sum of the byte counts that the stack report and the heap report return.
void print_memory_report(std::FILE* stream) {
  stream_print(stream, "*** ERROR: Not enough memory. Cannot continue.\n");
  stream_print(stream, "    This is the situation:\n");
  long total = print_stack_stats(stream);
  stream_print(stream, " ");
  total += print_heap_stats(stream);
  stream_print(stream, "Total %ld bytes in use.\n", total);
}

}  // namespace fst
