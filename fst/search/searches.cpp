// Tests: tests/fst/lookup_test.cpp
#include "fst/search/searches.h"

#include <utility>

namespace fst {
namespace {

// The one search state of the process; every search reaches it through lookup_state(), so results,
// switches and counters carry over between lookups unless reset.
LookupState g_state;

LabelId g_path[kPathLimit];

}  // namespace

LookupState& lookup_state() { return g_state; }

// Scanning starts at the second token because a "*" only repeats a token before it; empty input or
// repetition off gives false.
bool may_repeat(const LabelId* tokens, bool repetition) {
  if (!repetition || tokens[0] == kNoLabel) return false;
  for (const LabelId* t = tokens + 1; *t != kNoLabel; ++t) {
    if (*t == kRepetitionSymbol) return true;
  }
  return false;
}

// Until this runs, wildcard_label() returns kNoLabel.
void init_lookup() { g_state.wildcard = intern_symbol_by_name("&"); }

LabelId wildcard_label() { return g_state.wildcard; }

LabelId* path_buffer() { return g_path; }

void count_result() { ++g_state.result_count; }
int result_count() { return g_state.result_count; }

// Each setter swaps in the new value and hands back the old one, so a caller can restore it.
bool set_keep_searching(bool on) { return std::exchange(g_state.keep_searching, on); }

bool set_all_paths(bool on) { return std::exchange(g_state.all_paths, on); }

long set_search_step_limit(long steps) { return std::exchange(g_state.step_limit, steps); }

bool set_repetition(bool on) { return std::exchange(g_state.repetition, on); }

// Clears each pointer only when it matches, so forgetting another analyser leaves the current one
// in place.
void forget_analyser(const FstAnalyser* analyser, const Network* main_net) {
  if (g_state.analyser == analyser) g_state.analyser = nullptr;
  if (main_net != nullptr && g_state.last_prepared == main_net) g_state.last_prepared = nullptr;
}

}  // namespace fst
