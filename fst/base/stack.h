// Segmented pointer stacks: named stacks of untyped pointers that grow by
// segments of 50 slots. Segments, once made, are kept and reused until the
// stack is freed. Every stack is on one process-wide list (newest first) for
// the memory report.
//
// Ownership: a stack owns its segments, never the items pushed on it. The
// caller frees a stack with free_stack.
//
// Thread-safety: none; stacks and the stack list are process-wide and
// unsynchronised. Callers hold the runtime lock.
#ifndef VORUREZE_FST_BASE_STACK_H_
#define VORUREZE_FST_BASE_STACK_H_

#include <cstdint>
#include <cstdio>

namespace fst {

constexpr int kStackNameMaxLen = 23;
constexpr int kStackSegmentSlots = 50;

struct StackSegment {
  void* items[kStackSegmentSlots];
  StackSegment* previous;
  StackSegment* next;
};

struct Stack {
  char name[kStackNameMaxLen + 1];
  std::int32_t depth;
  std::int32_t max_depth;
  std::int32_t segment_index;  // segments before the current one
  std::int32_t position;       // next free slot of current_segment, 0..49
  StackSegment* current_segment;
  Stack* next_stack;
};

// A new empty stack with one segment; `name` may be null or empty. A name of
// 24 characters or more is the fatal error "Stack name more than
// STACK_NAME_MAX_LEN chars" (code = length).
Stack* CREATE_STACK(const char* name);

// Pushes `item`; returns 1. Filling the last slot of a segment moves on to
// the next segment at once, making it when needed. A null stack is fatal.
int push(void* item, Stack* stack);

// The top item, removed; null when the stack is empty or null.
void* pop_stack(Stack* stack);

// The top item, left in place; null when the stack is empty or null.
void* peek_stack(const Stack* stack);

// Releases every segment and the record and unlinks the stack from the stack
// list. Null does nothing.
void free_stack(Stack* stack);

// The newest stack of the stack list (follow next_stack), or null.
Stack* first_stack();

// Prints the stack report on `stream` (nothing when there are no stacks) and
// returns the bytes all stacks hold.
long print_stack_stats(std::FILE* stream);

}  // namespace fst

#endif  // VORUREZE_FST_BASE_STACK_H_
