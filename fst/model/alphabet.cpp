// Tests: tests/fst/alphabet_test.cpp
#include "fst/model/alphabet.h"

#include <cstring>

#include "fst/base/diagnostics.h"

namespace fst {
namespace {

// About 16 KB of alphabet records per block.
constexpr std::uint32_t kAlphabetsPerBlock = 1365;
// Cells per block in each capacity-class heap; a class-k cell holds 1 << k entries, so a block of
// the largest class holds 8 × 32768 of them.
constexpr std::uint32_t kItemCellsPerBlock = 8;
// The smallest class, so every length from 1 to 4 gets 4 entries.
constexpr int kMinItemClass = 2;  // 4 entries

Heap* g_alphabets = nullptr;
// Indexed by capacity class; slots below kMinItemClass stay null, and item_heap fills the others
// on first use.
Heap* g_item_heaps[kMaxLabelVectorClass + 1] = {};
bool g_pair_sigma = false;

// Returns the smallest class k >= 2 with 2^k >= len: len 5 gives 3 (8 entries), and len 32768
// gives 15, the last heap.
int capacity_class(int len) {
  int k = kMinItemClass;
  while ((1 << k) < len) ++k;
  return k;
}

// The class of an existing capacity, or -1 when `max` is not one.
int class_of_capacity(std::int32_t max) {
  // Only an exact power of two from 4 to 32768 maps back to a class, so max 0 or any other value
  // gives -1.
  for (int k = kMinItemClass; k <= kMaxLabelVectorClass; ++k) {
    if (max == (1 << k)) return k;
  }
  return -1;
}

Heap* item_heap(int k) {
  if (g_item_heaps[k] == nullptr) {
    g_item_heaps[k] = INIT_HEAP(sizeof(LabelId) << k, kItemCellsPerBlock, "Label vectors");
  }
  return g_item_heaps[k];
}

// MAKE_ALPH's name, in which make_alph, its body, reports too.
constexpr char kMakeAlph[] = "MAKE_ALPH";

// MAKE_ALPH without its length limit: conversions and copies may need the
// full 32768 slots of a binary alphabet holding id 32767.
Alphabet* make_alph(int len, int type) {
  // Accepts len == 32768, which MAKE_ALPH refuses, because capacity_class(32768) is still class
  // 15.
  if (len > kMaxLabel)
    fatal_error(FatalKind::kFormat, "Cannot allocate alphabet larger than MAX_LABEL", kMakeAlph,
                len);
  auto* a = static_cast<Alphabet*>(cell_alloc(g_alphabets));
  a->type = static_cast<std::int16_t>(type);
  a->len = len;
  // Sets a->max as well; len 0 leaves items null and max 0.
  a->items = MAKE_ALPH_ITEMS(len, &a->max);
  return a;
}

void check_label_id(int id, const char* routine) {
  if (id < 0 || id >= label_count()) fatal_error(FatalKind::kFormat, "Bad label id", routine, id);
}

}  // namespace

void init_alphabet_heaps() {
  if (g_alphabets == nullptr) {
    g_alphabets = INIT_HEAP(sizeof(Alphabet), kAlphabetsPerBlock, "Alphabets");
  }
}

void free_alphabet_heaps() {
  free_heap(g_alphabets);
  g_alphabets = nullptr;
  // Resetting to null lets item_heap and init_alphabet_heaps make the heaps again after a release.
  for (Heap*& heap : g_item_heaps) {
    free_heap(heap);
    heap = nullptr;
  }
}

Heap* alphabets_heap() { return g_alphabets; }

bool pair_sigma_mode() { return g_pair_sigma; }
void set_pair_sigma_mode(bool on) { g_pair_sigma = on; }

constexpr char kMakeAlphItems[] = "MAKE_ALPH_ITEMS";

LabelId* MAKE_ALPH_ITEMS(int len, std::int32_t* max) {
  if (len <= 0) {
    *max = 0;
    return nullptr;
  }
  if (len > kMaxLabel)
    fatal_error(FatalKind::kFormat, "Cannot allocate alphabet larger than MAX_LABEL",
                kMakeAlphItems, len);
  // For len 5 this is class 3: an 8-entry cell, zeroed in full, with *max = 8.
  int k = capacity_class(len);
  auto* items = static_cast<LabelId*>(cell_alloc(item_heap(k)));
  // A recycled cell keeps what it held.
  std::memset(items, 0, sizeof(LabelId) << k);
  *max = 1 << k;
  return items;
}

Alphabet* MAKE_ALPH(int len, int type) {
  if (type != kBinaryAlph && type != kLabelAlph)
    fatal_error(FatalKind::kMisuse, "Bad type", kMakeAlph, type);
  if (len < 0) fatal_error(FatalKind::kMisuse, "Bad alphabet length", kMakeAlph, len);
  // Refuses 32768 here while make_alph allows it, so only the conversions and copies that call
  // make_alph reach the full class-15 capacity.
  if (len >= kMaxLabel) {
    fatal_error(FatalKind::kFormat, "Cannot allocate alphabet larger than MAX_LABEL", kMakeAlph,
                len);
  }
  return make_alph(len, type);
}

Alphabet* copy_alph(const Alphabet* a) {
  if (a == nullptr) return nullptr;
  // The copy's capacity comes from a->len, so it may be smaller than a->max; entries past len are
  // zero rather than copied.
  Alphabet* copy = make_alph(a->len, a->type);
  if (a->len > 0) std::memcpy(copy->items, a->items, a->len * sizeof(LabelId));
  return copy;
}

Alphabet* LABELS_TO_ALPH(const LabelId* ids, int n, int type) {
  // With n = 0 largest stays -1, so the binary branch makes a 0-slot alphabet with null items.
  int largest = -1;
  for (int i = 0; i < n; ++i) {
    check_label_id(ids[i], "LABELS_TO_ALPH");
    if (ids[i] > largest) largest = ids[i];
  }
  if (type == kLabelAlph) {
    // Ids keep the given order, duplicates included; n >= 32768 is fatal in MAKE_ALPH.
    Alphabet* a = MAKE_ALPH(n, kLabelAlph);
    if (n > 0) std::memcpy(a->items, ids, n * sizeof(LabelId));
    return a;
  }
  // Uses make_alph so that id 32767 can get its 32768 slots; ids {3, 1, 3} give len 4 with slots 1
  // and 3 set.
  Alphabet* a = make_alph(largest + 1, kBinaryAlph);
  for (int i = 0; i < n; ++i) a->items[ids[i]] = 1;
  return a;
}

constexpr char kAdjustAlphSize[] = "adjust_alph_size";

void adjust_alph_size(Alphabet* a, int n) {
  if (a == nullptr) fatal_error(FatalKind::kMisuse, "can't adjust null alph", kAdjustAlphSize, 0);
  // Never shrinks: a length already at least n is left as it is.
  if (a->len >= n) return;
  // With len 3, max 4 and n 6, an 8-entry cell is made, 3 entries are copied and slots 3 to 5 are
  // zero from MAKE_ALPH_ITEMS; with n 4, the else branch zeroes slot 3 in place.
  if (a->max < n) {
    std::int32_t max;
    LabelId* items = MAKE_ALPH_ITEMS(n, &max);
    if (a->len > 0) std::memcpy(items, a->items, a->len * sizeof(LabelId));
    FREE_ALPH_ITEMS(a);
    a->items = items;
    a->max = max;
  } else {
    // Slots past `len` may hold what a shorter use of these items left.
    std::memset(a->items + a->len, 0, (n - a->len) * sizeof(LabelId));
  }
  a->len = n;
}

Alphabet* BINARY_TO_LABEL(Alphabet* a) {
  if (a == nullptr || a->type == kLabelAlph) return a;
  int members = 0;
  // Only entries equal to 1 count as members, and the ids come out ascending: bits 0,1,0,1 give
  // the list 1, 3.
  for (int i = 0; i < a->len; ++i) members += a->items[i] == 1;
  std::int32_t max;
  LabelId* ids = MAKE_ALPH_ITEMS(members, &max);
  int n = 0;
  for (int i = 0; i < a->len; ++i) {
    if (a->items[i] == 1) ids[n++] = static_cast<LabelId>(i);
  }
  FREE_ALPH_ITEMS(a);
  a->items = ids;
  a->max = max;
  a->len = members;
  a->type = kLabelAlph;
  return a;
}

constexpr char kLabelToBinary[] = "LABEL_TO_BINARY";

Alphabet* LABEL_TO_BINARY(Alphabet* a) {
  if (a == nullptr || a->type == kBinaryAlph) return a;
  int largest = -1;
  for (int i = 0; i < a->len; ++i) {
    if (a->items[i] < 0)
      fatal_error(FatalKind::kFormat, "Bad label id", kLabelToBinary, a->items[i]);
    if (a->items[i] > largest) largest = a->items[i];
  }
  std::int32_t max;
  // The length is the largest id + 1 and duplicates collapse; an empty list gives length 0 and
  // null items.
  LabelId* bits = MAKE_ALPH_ITEMS(largest + 1, &max);
  for (int i = 0; i < a->len; ++i) bits[a->items[i]] = 1;
  FREE_ALPH_ITEMS(a);
  a->items = bits;
  a->max = max;
  a->len = largest + 1;
  a->type = kBinaryAlph;
  return a;
}

constexpr char kSigmaAdd[] = "sigma_add";

void sigma_add(Alphabet* a, LabelId id) {
  // Checked before the null test, so adding epsilon to a null alphabet does nothing.
  if (id == kEpsilon) return;
  if (a == nullptr) fatal_error(FatalKind::kMisuse, "can't add to null alph", kSigmaAdd, id);
  if (id < 0) fatal_error(FatalKind::kFormat, "Bad label id", kSigmaAdd, id);
  if (a->type == kLabelAlph) LABEL_TO_BINARY(a);
  // Adding id 9 to a 4-slot alphabet grows it to 10 slots; the new slots are zero.
  if (id >= a->len) adjust_alph_size(a, id + 1);
  a->items[id] = 1;
}

constexpr char kSigmaAddLabel[] = "sigma_add_label";

void sigma_add_label(Alphabet* a, LabelId id) {
  const Label* label = label_from_id(id);
  if (label == nullptr) fatal_error(FatalKind::kFormat, "Bad label id", kSigmaAddLabel, id);
  // A tuple adds each member id instead of its own id; epsilon members are dropped by sigma_add.
  if (g_pair_sigma || label->arity == 1) {
    sigma_add(a, id);
    return;
  }
  for (int i = 0; i < label->arity; ++i) sigma_add(a, label->members[i]);
}

constexpr char kFreeAlphItems[] = "FREE_ALPH_ITEMS";

void FREE_ALPH_ITEMS(Alphabet* a) {
  if (a->items == nullptr) return;
  // max must be the power of two MAKE_ALPH_ITEMS gave, since it selects the heap the cell goes
  // back to.
  int k = class_of_capacity(a->max);
  if (k < 0) fatal_error(FatalKind::kMisuse, "Illegal ALPH max", kFreeAlphItems, a->max);
  free_cell(a->items, item_heap(k));
  a->items = nullptr;
  a->max = 0;
}

void free_alph(Alphabet* a) {
  if (a == nullptr) return;
  FREE_ALPH_ITEMS(a);
  free_cell(a, g_alphabets);
}

}  // namespace fst
