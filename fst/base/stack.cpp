// Tests: tests/fst/stack_test.cpp
#include "fst/base/stack.h"

#include <cstdlib>
#include <cstring>

#include "fst/base/diagnostics.h"

namespace fst {
namespace {

// This is the head of the list of every live stack, linked through next_stack, with the newest
// first.
Stack* g_stacks = nullptr;

// What a stack holds: its record and one segment per segment index reached.
long stack_bytes(const Stack* stack) {
  // Segments past the current one, kept after pops, are not counted. Example: segment_index 2
  // counts the record plus 3 segments.
  return static_cast<long>(sizeof(Stack)) +
         (stack->segment_index + 1L) * static_cast<long>(sizeof(StackSegment));
}

}  // namespace

constexpr char kCreateStack[] = "CREATE_STACK";

Stack* CREATE_STACK(const char* name) {
  if (name == nullptr) name = "";
  std::size_t name_length = std::strlen(name);
  if (name_length > kStackNameMaxLen) {
    fatal_error(FatalKind::kMisuse, "Stack name more than STACK_NAME_MAX_LEN chars", kCreateStack,
                static_cast<int>(name_length));
  }
  // calloc zeroes depth, position and segment_index, so the new stack starts empty on its first
  // segment.
  auto* stack = static_cast<Stack*>(std::calloc(1, sizeof(Stack)));
  auto* segment = static_cast<StackSegment*>(std::calloc(1, sizeof(StackSegment)));
  if (stack == nullptr || segment == nullptr) {
    std::free(stack);
    std::free(segment);
    out_of_memory(kCreateStack);
  }
  std::memcpy(stack->name, name, name_length + 1);
  stack->current_segment = segment;
  stack->next_stack = g_stacks;
  g_stacks = stack;
  return stack;
}

constexpr char kPush[] = "push";

int push(void* item, Stack* stack) {
  if (stack == nullptr) fatal_error(FatalKind::kMisuse, "can't push onto NULL stack", kPush, 0);
  StackSegment* segment = stack->current_segment;
  // Storing into slot 49 moves the stack to the next segment straight away, so that segment must
  // exist first. A segment kept from earlier pushes is reused.
  if (stack->position == kStackSegmentSlots - 1 && segment->next == nullptr) {
    // Made before the item goes in, so that a failure leaves the stack whole.
    auto* next = static_cast<StackSegment*>(std::calloc(1, sizeof(StackSegment)));
    if (next == nullptr) {
      fatal_error(FatalKind::kMemory, "out of memory, could not allocate new heap", kPush,
                  stack->segment_index + 1);
    }
    next->previous = segment;
    segment->next = next;
  }
  segment->items[stack->position++] = item;
  if (++stack->depth > stack->max_depth) stack->max_depth = stack->depth;
  // After the last slot fills, position is 0 on the next segment; so position 0 with depth above 0
  // means the top item is slot 49 of the previous segment.
  if (stack->position == kStackSegmentSlots) {
    ++stack->segment_index;
    stack->position = 0;
    stack->current_segment = segment->next;
  }
  return 1;
}

void* pop_stack(Stack* stack) {
  if (stack == nullptr || stack->depth == 0) return nullptr;
  // Example: after 50 pushes, segment_index is 1 and position is 0; the pop steps back to segment
  // 0 and returns items[49]. The segment it leaves is kept for later pushes.
  if (stack->position == 0) {
    stack->current_segment = stack->current_segment->previous;
    --stack->segment_index;
    stack->position = kStackSegmentSlots;
  }
  --stack->depth;
  return stack->current_segment->items[--stack->position];
}

void* peek_stack(const Stack* stack) {
  if (stack == nullptr || stack->depth == 0) return nullptr;
  // This is the same case as in pop_stack, read through previous without moving the stack.
  if (stack->position == 0) return stack->current_segment->previous->items[kStackSegmentSlots - 1];
  return stack->current_segment->items[stack->position - 1];
}

void free_stack(Stack* stack) {
  if (stack == nullptr) return;
  for (Stack** link = &g_stacks; *link != nullptr; link = &(*link)->next_stack) {
    if (*link == stack) {
      *link = stack->next_stack;
      break;
    }
  }
  // Segments beyond current_segment remain from deeper pushes, so the walk first goes forward to
  // the last one and then frees back through the previous links.
  StackSegment* last = stack->current_segment;
  while (last->next != nullptr) last = last->next;
  while (last != nullptr) {
    StackSegment* previous = last->previous;
    std::free(last);
    last = previous;
  }
  std::free(stack);
}

Stack* first_stack() { return g_stacks; }

long print_stack_stats(std::FILE* stream) {
  if (g_stacks == nullptr) return 0;
  // The indent ends as the pad of the longest name, so the header, rule and total line up with
  // that name.
  int indent = kStackNameMaxLen;
  for (Stack* s = g_stacks; s != nullptr; s = s->next_stack) {
    int pad = kStackNameMaxLen - static_cast<int>(std::strlen(s->name));
    if (pad < indent) indent = pad;
  }
  stream_print(stream, "%*s* Stacks *\n", indent, "");
  long total = 0;
  for (Stack* s = g_stacks; s != nullptr; s = s->next_stack) {
    long bytes = stack_bytes(s);
    total += bytes;
    int pad = kStackNameMaxLen - static_cast<int>(std::strlen(s->name));
    // max_depth is the greatest depth ever reached and is never lowered by pops.
    stream_print(stream, "%*s%s: %5ld max depth, %5ld depth, %5ld bytes (%ldK)\n", pad, "", s->name,
                 static_cast<long>(s->max_depth), static_cast<long>(s->depth), bytes, bytes / 1024);
  }
  stream_print(stream, "%*s%s%s\n", indent, "",
               "================================", "================================");
  stream_print(stream, "%*sTotal: %ld Kbytes.\n", indent, "", total / 1024);
  return total;
}

}  // namespace fst
