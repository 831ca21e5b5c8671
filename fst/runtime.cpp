// Tests: tests/fst/runtime_test.cpp
#include "fst/runtime.h"

#include "fst/alphabet.h"
#include "fst/fat_string.h"
#include "fst/keywords.h"
#include "fst/label_vector.h"
#include "fst/labels.h"
#include "fst/network.h"
#include "fst/network_pools.h"
#include "fst/parse_table.h"

namespace fst {
namespace {

bool g_initialized = false;
std::time_t g_earliest_date = 0;

std::time_t first_of_march_1990() {
  std::tm date{};
  date.tm_mday = 1;
  date.tm_mon = 2;
  date.tm_year = 90;
  date.tm_isdst = 0;
  return std::mktime(&date);
}

}  // namespace

void init_runtime() {
  if (g_initialized) return;
  // The heaps first, in this order, as the memory report lists them.
  init_network_heap();
  init_alphabet_heaps();
  init_default_network_pools();
  init_label_table();
  init_keyword_table();
  g_earliest_date = first_of_march_1990();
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
  g_earliest_date = 0;
  g_initialized = false;
}

std::time_t earliest_file_date() { return g_earliest_date; }

}  // namespace fst
