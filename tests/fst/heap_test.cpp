/*
 * Tests the cell heaps. Cell sizes are rounded up so that each cell can hold a free-list link, and
 * a freed cell is handed out next. After reset_heap the blocks are kept and reused. The heap
 * report and the out-of-memory report must match exact layouts.
 */
#include "fst/base/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fst/base/stack.h"
#include "tests/fst/test_support.h"

namespace {

using fst_test::OutputCapture;

// The reports list every heap and stack of the process, so these tests start
// from a released runtime and check that nothing else is left over.
class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fst::release_runtime();
    ASSERT_EQ(nullptr, fst::first_heap()) << "a heap was leaked by an earlier test";
    ASSERT_EQ(nullptr, fst::first_stack()) << "a stack was leaked by an earlier test";
  }
  // Each loop always frees the current head, and it can only end once free_heap or free_stack
  // drops that entry from the list.
  void TearDown() override {
    while (fst::first_heap() != nullptr) fst::free_heap(fst::first_heap());
    while (fst::first_stack() != nullptr) fst::free_stack(fst::first_stack());
  }
};

// A block's cells start right after its HeapBlock header and span cell_size * cells_per_block
// bytes; the product is computed in size_t.
bool InBlock(const fst::HeapBlock* block, const fst::Heap* h, const void* cell) {
  const char* start = reinterpret_cast<const char*>(block + 1);
  const char* p = static_cast<const char*>(cell);
  return p >= start && p < start + std::size_t{h->cell_size} * h->cells_per_block;
}

TEST_F(HeapTest, NameLength) {
  // 23 characters are accepted. A 24-character name is fatal, and the report carries that length,
  // 24.
  fst::Heap* h = fst::INIT_HEAP(8, 1, "ABCDEFGHIJKLMNOPQRSTUVW");
  EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVW", h->name);
  fst_test::ExpectFatal([] { fst::INIT_HEAP(8, 1, "ABCDEFGHIJKLMNOPQRSTUVWX"); },
                        "Heap name longer than HEAP_NAME_MAX_LEN characters", "INIT_HEAP", 24);
  EXPECT_EQ(h, fst::first_heap()) << "a refused heap must not be listed";
}

// Every cell must be able to hold the free-list link, whatever size is asked.
TEST_F(HeapTest, CellSizesHoldAPointer) {
  static const struct {
    std::size_t asked;
    std::size_t want;
  } kCases[] = {
      {0, sizeof(void*)}, {1, sizeof(void*)}, {sizeof(void*) + 1, 2 * sizeof(void*)}, {72, 72}};
  for (const auto& c : kCases) {
    fst::Heap* h = fst::INIT_HEAP(c.asked, 2, "Sized");
    EXPECT_EQ(c.want, h->cell_size) << c.asked;
    void* a = fst::cell_alloc(h);
    fst::free_cell(a, h);
    // The cell just freed is the first one handed out again.
    EXPECT_EQ(a, fst::cell_alloc(h)) << c.asked;
  }
}

TEST_F(HeapTest, FreedCellIsReusedWithItsLinkCleared) {
  fst::Heap* h = fst::INIT_HEAP(32, 4, "Cells");
  auto* cell = static_cast<unsigned char*>(fst::cell_alloc(h));
  std::memset(cell, 0xAB, 32);
  fst::free_cell(cell, h);
  EXPECT_EQ(cell, fst::cell_alloc(h));
  // Only the first pointer-sized bytes, where the free-list link was kept, come back zeroed. The
  // rest still holds 0xAB, so cell_alloc does not clear the cell.
  for (std::size_t i = 0; i < sizeof(void*); ++i) EXPECT_EQ(0, cell[i]) << i;
  for (std::size_t i = sizeof(void*); i < 32; ++i) EXPECT_EQ(0xAB, cell[i]) << i;
  EXPECT_EQ(1, fst::heap_cells_in_use(h));
}

TEST_F(HeapTest, BlocksAreKeptAndReusedAfterReset) {
  fst::Heap* h = fst::INIT_HEAP(16, 2048, "States");
  void* first = fst::cell_alloc(h);
  // 2048 allocations fill the first block exactly, and the 2049th forces a second block.
  for (int i = 1; i < 2048; ++i) fst::cell_alloc(h);
  EXPECT_EQ(1u, h->block_count);
  auto* second_block_cell = static_cast<char*>(fst::cell_alloc(h));
  EXPECT_EQ(2u, h->block_count);
  EXPECT_TRUE(InBlock(h->first_block->next, h, second_block_cell));
  std::memset(second_block_cell, 0x5A, 16);
  // Freeing a cell before the reset shows that reset drops the free list; otherwise this freed
  // cell would be handed out first afterwards.
  void* freed = fst::cell_alloc(h);
  fst::free_cell(freed, h);

  fst::reset_heap(h);
  EXPECT_EQ(0, fst::heap_cells_in_use(h));
  EXPECT_EQ(first, fst::cell_alloc(h)) << "a reset forgets the free list too";
  for (int i = 1; i < 2048; ++i) fst::cell_alloc(h);
  // After the reset, allocation walks the kept blocks in order, so the 2049th cell has its old
  // address again and no third block is added.
  EXPECT_EQ(second_block_cell, fst::cell_alloc(h));
  EXPECT_EQ(2u, h->block_count);
  EXPECT_EQ(0x5A, second_block_cell[15]) << "reused blocks are not cleared";
}

TEST_F(HeapTest, NullHeapIsFatal) {
  fst_test::ExpectFatal([] { fst::cell_alloc(nullptr); }, "can't allocate from null heap",
                        "cell_alloc", 0);
}

TEST_F(HeapTest, HeapReport) {
  fst::Heap* a = fst::INIT_HEAP(16, 4, "Cells");
  fst::Heap* b = fst::INIT_HEAP(8, 2, "ABCDEFGHIJKLMNOPQRSTUVW");
  // With four cells per block, five allocations take two blocks. Heap b frees its only cell, so it
  // shows 0 in use and one block of 2 cells.
  for (int i = 0; i < 5; ++i) fst::cell_alloc(a);  // two blocks, 5 in use
  fst::free_cell(fst::cell_alloc(b), b);
  // A heap's size is its header plus, for each block, its cells and one HeapBlock header; the
  // report rounds kilobytes down by integer division.
  long a_bytes = sizeof(fst::Heap) + 2 * (16 * 4 + sizeof(fst::HeapBlock));
  long b_bytes = sizeof(fst::Heap) + 1 * (8 * 2 + sizeof(fst::HeapBlock));
  char want[1024];
  // Heap b, created later, is listed before a, and names are right-aligned to 23 columns.
  std::snprintf(want, sizeof want,
                "* Heaps *\n"
                "ABCDEFGHIJKLMNOPQRSTUVW:    8 bytes,       0 in use,       2 total (%ldK)\n"
                "                  Cells:   16 bytes,       5 in use,       8 total (%ldK)\n"
                "======================================================================\n"
                "Total: %ld Kbytes.\n",
                b_bytes / 1024, a_bytes / 1024, (a_bytes + b_bytes) / 1024);
  OutputCapture capture;
  // The return value is the total in bytes, not the number of characters printed.
  EXPECT_EQ(a_bytes + b_bytes, fst::print_heap_stats(stderr));
  EXPECT_EQ(want, capture.err());
}

// Running out of blocks prints the whole memory report and unwinds; the heap
// stays usable.
TEST_F(HeapTest, BlockBudgetReportsAndThrows) {
  fst::Stack* s = fst::CREATE_STACK("Work");
  // Pushing one item gives the stack a depth and a max depth of 1 in the report.
  fst::push(s, s);
  fst::Heap* h = fst::INIT_HEAP(64, 2, "Tiny");
  // The budget is one block of two cells, so the third allocation needs a block it may not add.
  fst::set_heap_block_limit(h, 1);
  void* kept = fst::cell_alloc(h);
  fst::cell_alloc(h);
  std::string err =
      fst_test::ExpectFatal([&] { fst::cell_alloc(h); }, "Not enough memory", "ADD_BLOCK", 0);
  long stack_bytes = sizeof(fst::Stack) + sizeof(fst::StackSegment);
  long heap_bytes = sizeof(fst::Heap) + 64 * 2 + sizeof(fst::HeapBlock);
  char want[1024];
  // The error report lists the stacks and then the heaps, each section indented, and ends with the
  // combined byte total.
  std::snprintf(want, sizeof want,
                "*** ERROR: Not enough memory. Cannot continue.\n"
                "    This is the situation:\n"
                "                   * Stacks *\n"
                "                   Work:     1 max depth,     1 depth, %5ld bytes (%ldK)\n"
                "                   ================================"
                "================================\n"
                "                   Total: %ld Kbytes.\n"
                " "
                "                   * Heaps *\n"
                "                   Tiny:   64 bytes,       2 in use,       2 total (%ldK)\n"
                "                   "
                "======================================================================\n"
                "                   Total: %ld Kbytes.\n"
                "Total %ld bytes in use.\n",
                stack_bytes, stack_bytes / 1024, stack_bytes / 1024, heap_bytes / 1024,
                heap_bytes / 1024, stack_bytes + heap_bytes);
  EXPECT_EQ(want, err);
  // The refused growth adds no block, and a cell freed afterwards can still be allocated.
  EXPECT_EQ(1u, h->block_count);
  fst::free_cell(kept, h);
  EXPECT_EQ(kept, fst::cell_alloc(h));
}

}  // namespace
