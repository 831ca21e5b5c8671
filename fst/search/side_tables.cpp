// Tests: tests/fst/lookup_test.cpp
#include "fst/search/side_tables.h"

#include <new>
#include <vector>

#include "fst/base/diagnostics.h"

namespace fst {
namespace {

std::vector<LabelId> g_upper_of;
std::vector<LabelId> g_lower_of;
// The text of symbol i is g_text[g_text_start[i] .. g_text_start[i + 1]).
std::vector<std::uint32_t> g_text_start = {0};
std::vector<char> g_text;
int g_covered = 0;

// The label table of this run of the runtime: a table rebuilt by
// release_runtime/init_runtime hands out the same ids to other labels, so
// entries made for the old one are worthless. Known by its serial: the new
// table's records may sit where the old one's did.
std::uint64_t g_table_serial = 0;

void clear_tables() {
  g_upper_of.clear();
  g_lower_of.clear();
  g_text_start.assign(1, 0);
  g_text.clear();
  g_covered = 0;
}

}  // namespace

constexpr char kMakeLookupTables[] = "MAKE_LOOKUP_TABLES";

void MAKE_LOOKUP_TABLES() {
  int count = label_count();
  // Labels never change once interned, so only new ids need entries, unless
  // the label table is another one.
  if (label_table_serial() != g_table_serial) {
    clear_tables();
    g_table_serial = label_table_serial();
  }
  if (count == g_covered) return;
  try {
    g_upper_of.resize(static_cast<std::size_t>(count));
    g_lower_of.resize(static_cast<std::size_t>(count));
    for (int id = g_covered; id < count; ++id) {
      const Label* label = label_from_id(id);
      if (label->arity == 1) {
        g_upper_of[id] = g_lower_of[id] = static_cast<LabelId>(id);
        for (const FatChar* c = label->name; c != nullptr && *c != 0; ++c) {
          g_text.push_back(static_cast<char>(fat_char_code(*c)));
        }
      } else {
        g_upper_of[id] = label->members[0];
        g_lower_of[id] = label->members[1];
      }
      g_text_start.push_back(static_cast<std::uint32_t>(g_text.size()));
    }
  } catch (const std::bad_alloc&) {
    clear_tables();
    out_of_memory(kMakeLookupTables);
  }
  g_covered = count;
}

int lookup_tables_count() { return g_covered; }
const LabelId* upper_of_table() { return g_upper_of.data(); }
const LabelId* lower_of_table() { return g_lower_of.data(); }
const std::uint32_t* symbol_text_starts() { return g_text_start.data(); }
const char* symbol_text_bytes() { return g_text.data(); }

void free_lookup_tables() {
  std::vector<LabelId>().swap(g_upper_of);
  std::vector<LabelId>().swap(g_lower_of);
  std::vector<std::uint32_t>(1, 0).swap(g_text_start);
  std::vector<char>().swap(g_text);
  g_covered = 0;
  g_table_serial = 0;
}

}  // namespace fst
