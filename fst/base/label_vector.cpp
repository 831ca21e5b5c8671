// Tests: tests/fst/label_vector_test.cpp
#include "fst/base/label_vector.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "fst/base/diagnostics.h"

namespace fst {
namespace {

// The vector grows by this many entries at a time.
constexpr int kGrowth = 256;

std::int16_t* g_vector = nullptr;
int g_limit = 0;  // ids the vector has room for

}  // namespace

constexpr char kInitLabVector[] = "INIT_LAB_VECTOR";

// Slot 0 holds the count, so the first 256 entries leave room for 255 ids.
std::int16_t* INIT_LAB_VECTOR() {
  if (g_vector == nullptr) {
    g_vector = static_cast<std::int16_t*>(std::malloc(kGrowth * sizeof(std::int16_t)));
    if (g_vector == nullptr) out_of_memory(kInitLabVector);
    g_limit = kGrowth - 1;
  }
  // Only the count is reset; old ids stay in memory past it and are never read through the count.
  g_vector[0] = 0;
  return g_vector;
}

constexpr char kAddLabelVector[] = "ADD_LABEL_VECTOR";

void ADD_LABEL_VECTOR(std::int16_t id) {
  if (g_vector == nullptr) INIT_LAB_VECTOR();
  int count = g_vector[0];
  // The count lives in a 16-bit entry, so 32767 ids is the most it can record.
  if (count == std::numeric_limits<std::int16_t>::max()) {
    fatal_error(FatalKind::kFormat, "Label vector full", kAddLabelVector, count);
  }
  if (count == g_limit) {
    // The count slot is included, so one more entry than the ids. Example: at 255 ids, 255 + 1 +
    // 256 = 512 entries are allocated, and the limit becomes 511.
    std::size_t entries = static_cast<std::size_t>(g_limit) + 1 + kGrowth;
    auto* grown = static_cast<std::int16_t*>(std::malloc(entries * sizeof(std::int16_t)));
    if (grown == nullptr) out_of_memory(kAddLabelVector);
    // Copies the count entry and all ids, count + 1 entries.
    std::memcpy(grown, g_vector, (count + 1) * sizeof(std::int16_t));
    std::free(g_vector);
    g_vector = grown;
    g_limit += kGrowth;
  }
  g_vector[++count] = id;
  g_vector[0] = static_cast<std::int16_t>(count);
}

int lab_vector_count() { return g_vector == nullptr ? 0 : g_vector[0]; }

std::int16_t* lab_vector_ids() { return g_vector == nullptr ? nullptr : g_vector + 1; }

void free_lab_vector() {
  std::free(g_vector);
  g_vector = nullptr;
  g_limit = 0;
}

}  // namespace fst
