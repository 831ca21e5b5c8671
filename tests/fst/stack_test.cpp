/*
 * Tests the segmented stack: push, pop and peek across the 50-slot segment boundaries, null items,
 * reuse of segments, fatal errors for overlong names and null stacks, and the size report. Each
 * stack tracks its depth, current segment, position within it and peak depth. The report test
 * releases the runtime first so the chain of stacks holds only its own two stacks.
 */
#include "fst/base/stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fst/test_support.h"

namespace {

using fst_test::OutputCapture;

// Turns an integer into a distinct pointer so pushed items can be checked in order.
void* Item(std::intptr_t i) { return reinterpret_cast<void*>(i); }

// 50 slots per segment: 49 stay in the first, the 50th moves on to a second
// segment at once, the 51st lands in it.
TEST(StackTest, SegmentBoundaries) {
  // For n = 50 the stack ends at segment 1, position 0; for 101 it ends at segment 2, position 1.
  for (int n : {49, 50, 51, 100, 101}) {
    fst::Stack* s = fst::CREATE_STACK("Items");
    for (int i = 1; i <= n; ++i) ASSERT_EQ(1, fst::push(Item(i), s));
    EXPECT_EQ(n, s->depth) << n;
    EXPECT_EQ(n / 50, s->segment_index) << n;
    EXPECT_EQ(n % 50, s->position) << n;
    EXPECT_EQ(Item(n), fst::peek_stack(s)) << n;
    for (int i = n; i >= 1; --i) ASSERT_EQ(Item(i), fst::pop_stack(s)) << n << " at " << i;
    EXPECT_EQ(nullptr, fst::pop_stack(s)) << n;
    EXPECT_EQ(0, s->depth) << n;
    EXPECT_EQ(0, s->segment_index) << n;
    // max_depth keeps the peak after the stack is empty.
    EXPECT_EQ(n, s->max_depth) << n;
    // Segments made once are reused: a second fill keeps the same ones.
    for (int i = 1; i <= n; ++i) fst::push(Item(i), s);
    EXPECT_EQ(Item(n), fst::pop_stack(s)) << n;
    fst::free_stack(s);
  }
}

// Peek and pop of a null item look the same as an empty stack; only the depth tells them apart.
TEST(StackTest, PeekLeavesANullItemInPlace) {
  fst::Stack* s = fst::CREATE_STACK(nullptr);
  EXPECT_EQ(nullptr, fst::peek_stack(s));
  fst::push(Item(7), s);
  fst::push(nullptr, s);
  EXPECT_EQ(nullptr, fst::peek_stack(s));
  EXPECT_EQ(2, s->depth);
  EXPECT_EQ(nullptr, fst::pop_stack(s));
  EXPECT_EQ(Item(7), fst::pop_stack(s));
  fst::free_stack(s);
}

TEST(StackTest, Errors) {
  // A 24-character name is fatal and the error carries its length, while the 23-character name in
  // Report is accepted. Popping a null stack returns null instead.
  fst_test::ExpectFatal([] { fst::CREATE_STACK("ABCDEFGHIJKLMNOPQRSTUVWX"); },
                        "Stack name more than STACK_NAME_MAX_LEN chars", "CREATE_STACK", 24);
  fst_test::ExpectFatal([] { fst::push(nullptr, nullptr); }, "can't push onto NULL stack", "push",
                        0);
  EXPECT_EQ(nullptr, fst::pop_stack(nullptr));
}

TEST(StackTest, Report) {
  // With no stacks the report prints nothing and returns 0.
  fst::release_runtime();
  ASSERT_EQ(nullptr, fst::first_stack()) << "a stack was leaked by an earlier test";
  {
    OutputCapture capture;
    EXPECT_EQ(0, fst::print_stack_stats(stderr));
    EXPECT_EQ("", capture.err());
  }
  fst::Stack* a = fst::CREATE_STACK("States to read");
  fst::Stack* b = fst::CREATE_STACK("ABCDEFGHIJKLMNOPQRSTUVW");
  for (int i = 0; i < 60; ++i) fst::push(Item(i), a);
  for (int i = 0; i < 15; ++i) fst::pop_stack(a);
  // 45 items fit in the first segment again: the report counts the segments
  // up to the current one.
  long a_bytes = sizeof(fst::Stack) + sizeof(fst::StackSegment);
  // b has never been pushed, yet it is counted with one segment.
  long b_bytes = sizeof(fst::Stack) + sizeof(fst::StackSegment);
  char want[1024];
  std::snprintf(want, sizeof want,
                "* Stacks *\n"
                "ABCDEFGHIJKLMNOPQRSTUVW:     0 max depth,     0 depth, %5ld bytes (%ldK)\n"
                "         States to read:    60 max depth,    45 depth, %5ld bytes (%ldK)\n"
                "================================================================\n"
                "Total: %ld Kbytes.\n",
                b_bytes, b_bytes / 1024, a_bytes, a_bytes / 1024, (a_bytes + b_bytes) / 1024);
  OutputCapture capture;
  // The return value is the total in bytes; the Total line shows it in whole kilobytes, rounded
  // down.
  EXPECT_EQ(a_bytes + b_bytes, fst::print_stack_stats(stderr));
  EXPECT_EQ(want, capture.err());
  fst::free_stack(a);
  fst::free_stack(b);
}

}  // namespace
