// Tests: tests/fst/runtime_test.cpp
#include "fst/runtime.h"

#include "fst/base/fat_string.h"
#include "fst/base/label_vector.h"
#include "fst/format/net_header.h"
#include "fst/model/alphabet.h"
#include "fst/model/keywords.h"
#include "fst/model/labels.h"
#include "fst/model/network.h"
#include "fst/model/network_pools.h"
#include "fst/model/parse_table.h"

namespace fst {
namespace {

bool g_initialized = false;

}  // namespace

void init_runtime() {
  if (g_initialized) return;
  // The heaps first, in this order, as the memory report lists them.
  init_network_heap();
  init_alphabet_heaps();
  init_default_network_pools();
  init_label_table();
  init_keyword_table();
  init_file_date_limit();
  init_parse_table_heaps();
  g_initialized = true;
}

bool runtime_initialized() { return g_initialized; }

void release_runtime() {
  free_parse_table_heaps();
  // Keywords before labels: "KEYWORD" is the label table's string.
  free_keyword_table();
  free_label_table();
  free_default_network_pools();
  free_alphabet_heaps();
  free_network_heap();
  free_lab_vector();
  free_temp_fat_buffer();
  release_file_date_limit();
  g_initialized = false;
}

}  // namespace fst
