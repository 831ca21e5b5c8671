// Tests: tests/fst/labels_test.cpp
#include "fst/model/labels.h"

#include <cstdlib>
#include <cstring>

#include "fst/base/diagnostics.h"
#include "fst/base/hash_table.h"

namespace fst {
namespace {

constexpr int kIndexBuckets = 257;
constexpr int kInitialSlots = 100;
constexpr int kSlotGrowth = 100;

// Interned first, in this order, so that their ids are the kEpsilon...
// kRepetitionSymbol constants.
constexpr const char* kPredefinedNames[] = {
    "**EPSILON**", "**OTHER**", "**DUMMY_SYMBOL**", "**BOUNDARY_SYMBOL**", "*ALTCHAIN*", " ", "*",
};

struct LabelTable {
  // The keys are the Label records themselves, hashed and ordered by hash_label and
  // compare_labels.
  HashTable* index = nullptr;  // key: the Label record, value: its id
  int count = 0;
  int capacity = 0;
  // Slot i holds the label whose id is i. `count` slots are in use and `capacity` are allocated.
  Label** labels = nullptr;
  // The single "KEYWORD" string that every default-package symbol points to. free_label skips it
  // and free_label_table frees it once.
  FatChar* keyword_package = nullptr;
  int predefined = 0;
  // Which table this is: a table made after another was freed may sit at
  // the same addresses and hand out the same ids to other labels.
  std::uint64_t serial = 0;
};

LabelTable g_table;
std::uint64_t g_last_table_serial = 0;

std::uint32_t tuple_hash(const LabelId* members, int arity) {
  // Each member, read as 16 unsigned bits, shifts the hash left by its own bit length and is then
  // added; the inner loop counts that length as b runs 0, 1, 3, 7, and so on. For members {5, 2}:
  // (58 << 3) + 5 = 469, then (469 << 2) + 2 = 1878.
  std::uint32_t h = 58;
  for (int i = 0; i < arity; ++i) {
    unsigned m = static_cast<std::uint16_t>(members[i]);
    int bits = 0;
    for (unsigned b = 0; b < m; b = 2 * b + 1) ++bits;
    h = (h << bits) + m;
  }
  return h;
}

std::uint32_t hash_label(const void* key) {
  const auto* label = static_cast<const Label*>(key);
  // Symbols hash by name alone, so every kind of one name shares one hash. visit_symbols_named and
  // is_label_name rely on this when they walk the chain of fat_hash(name).
  return label->arity == 1 ? fat_hash(label->name) : tuple_hash(label->members, label->arity);
}

// Labels order by arity, symbols then by kind and name (not package), tuples
// by their first differing member.
int compare_labels(const void* a, const void* b) {
  const auto* x = static_cast<const Label*>(a);
  const auto* y = static_cast<const Label*>(b);
  if (x->arity != y->arity) return x->arity < y->arity ? -1 : 1;
  if (x->arity == 1) {
    // The package plays no part. Interning the same kind and name again with another package
    // yields the first label, with its first package.
    if (x->kind != y->kind) return x->kind < y->kind ? -1 : 1;
    return fat_strcmp(x->name, y->name);
  }
  for (int i = 0; i < x->arity; ++i) {
    if (x->members[i] != y->members[i]) return x->members[i] < y->members[i] ? -1 : 1;
  }
  return 0;
}

void free_label(Label* label) {
  if (label == nullptr) return;
  std::free(label->name);
  // The shared keyword package is skipped; any other package was copied for this label and is
  // freed with it.
  if (label->package != g_table.keyword_package) std::free(const_cast<FatChar*>(label->package));
  std::free(label->members);
  std::free(label);
}

constexpr char kInternLabel[] = "INTERN_LABEL";

// Gives `label` the next id and enters it in the index and the slot array.
// On failure the label is released and the table is as it was.
LabelId INTERN_LABEL(Label* label) {
  if (g_table.count == g_table.capacity) {
    // The array grows by 100 slots at a time. When realloc fails, g_table.labels still holds the
    // old array.
    int capacity = g_table.capacity + kSlotGrowth;
    auto* grown = static_cast<Label**>(std::realloc(g_table.labels, capacity * sizeof(Label*)));
    if (grown == nullptr) {
      free_label(label);
      out_of_memory(kInternLabel);
    }
    g_table.labels = grown;
    g_table.capacity = capacity;
  }
  // The id is the count before this label, so ids are dense and follow the order of interning. The
  // count is raised only after the index has accepted the label, so a failed insert uses up no id.
  label->id = static_cast<LabelId>(g_table.count);
  int inserted;
  try {
    inserted = hash_insert(g_table.index, label, label->id, hash_label, compare_labels);
  } catch (...) {
    free_label(label);
    throw;
  }
  if (inserted != 0) {
    free_label(label);
    out_of_memory(kInternLabel);
  }
  g_table.labels[g_table.count++] = label;
  return label->id;
}

// The id of the interned label equal to `probe`, or kNoLabel.
LabelId find_label(const Label& probe) {
  std::int32_t id;
  if (hash_find(g_table.index, &probe, &id, hash_label, compare_labels) != 0) return kNoLabel;
  return static_cast<LabelId>(id);
}

void check_room(const char* routine) {
  // This runs before a new label is made. It is fatal once 32768 labels exist, so the largest id
  // handed out is kMaxLabelId.
  if (g_table.count > kMaxLabelId) {
    stream_print(stderr, "** ERROR: Too many labels. Maximum number is %d\n", kMaxLabelId);
    fatal_error(FatalKind::kFormat, "Cannot continue", routine, g_table.count);
  }
}

void require_table(const char* routine) {
  if (g_table.index == nullptr)
    fatal_error(FatalKind::kMisuse, "Runtime not initialised", routine, 0);
}

Label* new_label(const char* routine) {
  auto* label = static_cast<Label*>(std::calloc(1, sizeof(Label)));
  if (label == nullptr) out_of_memory(routine);
  return label;
}

Label* checked_label(int id, const char* routine) {
  Label* label = label_from_id(id);
  if (label == nullptr) fatal_error(FatalKind::kFormat, "Bad label id", routine, id);
  return label;
}

}  // namespace

constexpr char kInitLabelTable[] = "init_label_table";

void init_label_table() {
  if (g_table.index != nullptr) return;
  // Made before the fixed names are interned, because intern_symbol points each new symbol's
  // package at it.
  g_table.keyword_package = THIN_TO_FAT("KEYWORD");
  g_table.index = MAKE_HASH_TABLE(kIndexBuckets, "Symbol names");
  g_table.labels = static_cast<Label**>(std::calloc(kInitialSlots, sizeof(Label*)));
  if (g_table.labels == nullptr) out_of_memory(kInitLabelTable);
  g_table.capacity = kInitialSlots;
  // The table is empty at this point, so these seven take ids 0 to 6 in order.
  for (const char* name : kPredefinedNames) intern_symbol_by_name(name);
  g_table.predefined = g_table.count;
  // The counter is never reset, so the first table gets 1 and each later table a higher number; 0
  // is left to mean "no table".
  g_table.serial = ++g_last_table_serial;
}

void free_label_table() {
  // Labels are freed while keyword_package is still set, because free_label compares each package
  // against it; the package itself is freed after them.
  for (int i = 0; i < g_table.count; ++i) free_label(g_table.labels[i]);
  std::free(g_table.labels);
  free_hash_table(g_table.index);
  std::free(g_table.keyword_package);
  // The reset leaves g_last_table_serial alone, so label_table_serial returns 0 until the next
  // init.
  g_table = LabelTable{};
}

int label_count() { return g_table.count; }
std::uint64_t label_table_serial() { return g_table.serial; }
int predefined_label_count() { return g_table.predefined; }

Label* label_from_id(int id) {
  // Negative ids, including kNoLabel, and ids at or above the count give null.
  return id >= 0 && id < g_table.count ? g_table.labels[id] : nullptr;
}

const FatChar* default_package() { return g_table.keyword_package; }

// The reports of intern_symbol keep the name it has always had in them.
constexpr char kInternAtomicLabel[] = "intern_atomic_label";

LabelId intern_symbol(const FatChar* name, const FatChar* package, int kind) {
  require_table(kInternAtomicLabel);
  if (name == nullptr)
    fatal_error(FatalKind::kFormat, "Symbol without a name", kInternAtomicLabel, kind);
  if (kind < kSymbolCharCode || kind > kSymbolNamed) {
    fatal_error(FatalKind::kFormat, "Bad symbol kind", kInternAtomicLabel, kind);
  }
  // The probe borrows the caller's name. Nothing is copied unless the lookup misses.
  Label probe{};
  probe.arity = 1;
  probe.kind = kind;
  probe.name = const_cast<FatChar*>(name);
  LabelId found = find_label(probe);
  if (found != kNoLabel) return found;
  check_room(kInternAtomicLabel);
  Label* label = new_label("INTERN_LABEL");
  label->arity = 1;
  label->kind = kind;
  label->package = g_table.keyword_package;
  try {
    label->name = copy_fat_string(name, "INTERN_LABEL");
    // The package is copied only when it is given and differs in text from "KEYWORD"; otherwise
    // the label keeps the shared pointer.
    if (package != nullptr && fat_strcmp(package, g_table.keyword_package) != 0) {
      label->package = copy_fat_string(package, "INTERN_LABEL");
    }
  } catch (...) {
    // calloc zeroed the record and free_label skips the shared package, so this releases only what
    // was copied before the throw.
    free_label(label);
    throw;
  }
  return INTERN_LABEL(label);
}

LabelId intern_symbol_by_name(const char* name) {
  // The temporary fat string serves only the call; intern_symbol copies the name when it makes a
  // new label.
  return intern_symbol(THIN_TO_TEMP_FAT(name), nullptr, kSymbolNamed);
}

namespace {

// Calls `visit` with the id of each symbol named `name`, in the index's
// order, until it returns false.
template <typename Visit>
void visit_symbols_named(const FatChar* name, Visit visit) {
  if (g_table.index == nullptr) return;
  for (const HashEntry* e = hash_chain(g_table.index, fat_hash(name)); e != nullptr; e = e->next) {
    const auto* label = static_cast<const Label*>(e->key);
    // A chain may also hold other names and tuples whose hash collides, which is why arity and
    // text are both checked.
    if (label->arity == 1 && fat_strcmp(name, label->name) == 0 && !visit(label->id)) return;
  }
}

}  // namespace

LabelId find_symbol_label(const FatChar* name) {
  LabelId found = kNoLabel;
  visit_symbols_named(name, [&found](LabelId id) {
    found = id;
    // Returning false stops the walk at the first match.
    return false;
  });
  return found;
}

void find_symbol_labels(const FatChar* name, std::vector<LabelId>* out) {
  visit_symbols_named(name, [out](LabelId id) {
    out->push_back(id);
    return true;
  });
}

constexpr char kInternTupleLable[] = "INTERN_TUPLE_LABLE";

LabelId INTERN_TUPLE_LABLE(const LabelId* ids, int n) {
  require_table("INTERN_TUPLE_LABLE");
  if (n < 2 || n > kMaxLabelId)
    fatal_error(FatalKind::kFormat, "Bad tuple arity", kInternTupleLable, n);
  for (int i = 0; i < n; ++i) {
    // Every member must be an existing symbol. This is checked before the lookup, so a bad id is
    // fatal even when such a tuple exists.
    if (checked_label(ids[i], "INTERN_TUPLE_LABLE")->arity != 1) {
      fatal_error(FatalKind::kFormat, "Tuple as a tuple constituent", kInternTupleLable, ids[i]);
    }
  }
  Label probe{};
  probe.arity = static_cast<std::int16_t>(n);
  // The probe borrows the caller's array; the ids are copied only when the lookup misses.
  probe.members = const_cast<LabelId*>(ids);
  LabelId found = find_label(probe);
  if (found != kNoLabel) return found;
  check_room("INTERN_TUPLE_LABLE");
  Label* label = new_label("INTERN_TUPLE_LABLE");
  label->arity = static_cast<std::int16_t>(n);
  // The label came from calloc, so when this fails free_label sees null members and null names.
  label->members = static_cast<LabelId*>(std::malloc(n * sizeof(LabelId)));
  if (label->members == nullptr) {
    free_label(label);
    out_of_memory(kInternTupleLable);
  }
  std::memcpy(label->members, ids, n * sizeof(LabelId));
  return INTERN_LABEL(label);
}

LabelId intern_pair(LabelId upper, LabelId lower) {
  const LabelId pair[2] = {upper, lower};
  return INTERN_TUPLE_LABLE(pair, 2);
}

LabelId upper_symbol(LabelId id) {
  const Label* label = checked_label(id, "upper_symbol");
  // For a tuple longer than a pair, only members 0 and 1 are ever reported.
  return label->arity == 1 ? id : label->members[0];
}

LabelId lower_symbol(LabelId id) {
  const Label* label = checked_label(id, "lower_symbol");
  return label->arity == 1 ? id : label->members[1];
}

int print_label(LabelId id, std::FILE* stream) {
  // Epsilon and OTHER print as one character, not as their names, including inside tuples through
  // the recursion below.
  if (id == kEpsilon || id == kOther) {
    stream_put_char(id == kEpsilon ? '0' : '?', stream);
    return 1;
  }
  const Label* label = checked_label(id, "print_label");
  if (label->arity == 1) return print_fat_string(label->name, stream);
  // The count starts at 1 for '<', and the return adds 1 for '>'. For a pair of one-character
  // symbols a and b: 1 + 1 + 1 for ':' + 1 + 1 = 5.
  int written = 1;
  stream_put_char('<', stream);
  for (int i = 0; i < label->arity; ++i) {
    if (i > 0) {
      stream_put_char(':', stream);
      ++written;
    }
    written += print_label(label->members[i], stream);
  }
  stream_put_char('>', stream);
  return written + 1;
}

bool is_label_name(const FatChar* s) {
  if (s == nullptr || g_table.index == nullptr) return false;
  for (const HashEntry* e = hash_chain(g_table.index, fat_hash(s)); e != nullptr; e = e->next) {
    // Pointers are compared, so an equal copy of a name is not a label name.
    if (static_cast<const Label*>(e->key)->name == s) return true;
  }
  return false;
}

}  // namespace fst
