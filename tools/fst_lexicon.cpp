// Tests: tests/tools/fst_tools_test.cpp
#include "tools/fst_lexicon.h"

#include <algorithm>

namespace tools {
namespace {

// Slots are found by masking the hash with size minus one, which works only for a power of two;
// growth doubles the size, so it stays one.
constexpr std::size_t kInitialRegisterSlots = 1024;  // a power of two

// Splits an analysis into symbols: tags ('+' and what follows up to the next
// '+', '/' or the end) whole, every other byte alone.
void AnalysisSymbols(std::string_view analysis, std::vector<std::string_view>* out) {
  std::size_t i = 0;
  while (i < analysis.size()) {
    std::size_t j = i + 1;
    // For ab+N/x+Sg the symbols are a, b, +N, /, x and +Sg: a slash ends a tag and then stands
    // alone.
    if (analysis[i] == '+') {
      while (j < analysis.size() && analysis[j] != '+' && analysis[j] != '/') ++j;
    }
    out->push_back(analysis.substr(i, j - i));
    i = j;
  }
}

// Multiply-and-fold steps (the 64-bit finaliser constants of MurmurHash3):
// labels and state numbers are small, close integers, and the register
// probes linearly, so every bit of them must reach the low bits of the hash.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h = (h ^ v) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 32);
}

std::uint64_t FinalMix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

}  // namespace

bool PairLineToLabels(std::string_view line, bool invert, SymbolTable* symbols,
                      std::vector<fst::LabelId>* labels, std::string* reason) {
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    *reason = "no tab between surface and analysis";
    return false;
  }
  if (line.find('\t', tab + 1) != std::string_view::npos) {
    *reason = "more than one tab";
    return false;
  }
  std::string_view surface = line.substr(0, tab), analysis = line.substr(tab + 1);
  if (surface.empty()) {
    *reason = "empty surface";
    return false;
  }
  if (analysis.empty()) {
    *reason = "empty analysis";
    return false;
  }
  std::vector<std::string_view> upper;
  AnalysisSymbols(analysis, &upper);
  // The shorter side is padded with epsilon at its end: surface ab with analysis a+N pairs upper a
  // with lower a and upper +N with lower b, and surface abc would add a third pair with an epsilon
  // upper.
  std::size_t n = std::max(surface.size(), upper.size());
  labels->clear();
  for (std::size_t i = 0; i < n; ++i) {
    fst::LabelId lower = i < surface.size() ? symbols->Symbol(surface.substr(i, 1)) : fst::kEpsilon;
    fst::LabelId up = i < upper.size() ? symbols->Symbol(upper[i]) : fst::kEpsilon;
    labels->push_back(invert ? symbols->Pair(lower, up) : symbols->Pair(up, lower));
  }
  return true;
}

// State s owns the arcs from arcs_[first_arc_[s]] up to arcs_[first_arc_[s + 1]], so first_arc_
// holds one more entry than there are registered states; open_ starts with the root.
LexiconBuilder::LexiconBuilder() : open_(1), first_arc_{0}, register_(kInitialRegisterSlots, -1) {}

bool LexiconBuilder::Add(const std::vector<fst::LabelId>& word) {
  std::size_t common = 0;
  while (common < word.size() && common < previous_.size() && word[common] == previous_[common]) {
    ++common;
  }
  // Words sharing a prefix must arrive together: the branch state's arcs other than the previous
  // word's, which is its last, lead into subtrees already closed, and a word re-entering one is
  // refused.
  if (common < word.size()) {
    // Checked before anything changes, so that a refused word leaves the
    // builder as it was.
    const OpenState& branch = open_[common];
    std::size_t keep = common < previous_.size() ? branch.arcs.size() - 1 : branch.arcs.size();
    for (std::size_t i = 0; i < keep; ++i) {
      if (branch.arcs[i].label == word[common]) return false;
    }
  }
  CloseFrom(common);
  // open_ only grows; stale states left deeper by longer earlier words are cleared when reused.
  if (open_.size() < word.size() + 1) open_.resize(word.size() + 1);
  for (std::size_t d = common; d < word.size(); ++d) {
    if (d > common) {
      open_[d].final = false;
      open_[d].arcs.clear();
    }
    // The dest stays -1 until CloseFrom registers the state below.
    open_[d].arcs.push_back({-1, word[d]});
  }
  // When the word equals or is a prefix of the previous one, no state is added and the open state
  // at its depth is only marked final, so a repeat returns true.
  if (word.size() > common) {
    open_[word.size()].final = false;
    open_[word.size()].arcs.clear();
  }
  open_[word.size()].final = true;
  previous_ = word;
  return true;
}

void LexiconBuilder::CloseFrom(std::size_t depth) {
  // Deepest first, so each child has its id before its parent's arcs are hashed; equal subtrees
  // thus collapse into one state.
  for (std::size_t d = previous_.size(); d > depth; --d) {
    open_[d - 1].arcs.back().dest = Register(&open_[d]);
  }
  previous_.resize(std::min(previous_.size(), depth));
}

void LexiconBuilder::Finish(CompiledNetwork* net) {
  // Registers every open state, root last, then hands the tables over and resets the builder for
  // another lexicon.
  CloseFrom(0);
  net->start = Register(&open_[0]);
  net->first_arc = std::move(first_arc_);
  net->arcs = std::move(arcs_);
  net->final = std::move(final_);
  open_.assign(1, OpenState());
  previous_.clear();
  first_arc_.assign(1, 0);
  arcs_.clear();
  final_.clear();
  register_.assign(kInitialRegisterSlots, -1);
  registered_ = 0;
}

std::uint64_t LexiconBuilder::HashOf(bool final, const CompiledArc* arcs, std::size_t n) const {
  // The seed separates final from non-final states; hash collisions, including those from
  // truncating labels to 16 bits, are settled by SameState.
  std::uint64_t h = final ? 1 : 2;
  for (std::size_t i = 0; i < n; ++i) {
    h = Mix(h, static_cast<std::uint16_t>(arcs[i].label));
    h = Mix(h, static_cast<std::uint32_t>(arcs[i].dest));
  }
  return FinalMix(h);
}

bool LexiconBuilder::SameState(std::int32_t id, bool final, const CompiledArc* arcs,
                               std::size_t n) const {
  auto s = static_cast<std::size_t>(id);
  if ((final_[s] != 0) != final || first_arc_[s + 1] - first_arc_[s] != n) return false;
  const CompiledArc* mine = arcs_.data() + first_arc_[s];
  for (std::size_t i = 0; i < n; ++i) {
    if (mine[i].label != arcs[i].label || mine[i].dest != arcs[i].dest) return false;
  }
  return true;
}

void LexiconBuilder::GrowRegister() {
  std::vector<std::int32_t> grown(register_.size() * 2, -1);
  std::size_t mask = grown.size() - 1;
  for (std::int32_t id : register_) {
    if (id < 0) continue;
    auto s = static_cast<std::size_t>(id);
    const CompiledArc* arcs = arcs_.data() + first_arc_[s];
    std::size_t slot = HashOf(final_[s] != 0, arcs, first_arc_[s + 1] - first_arc_[s]) & mask;
    while (grown[slot] >= 0) slot = (slot + 1) & mask;
    grown[slot] = id;
  }
  register_.swap(grown);
}

std::int32_t LexiconBuilder::Register(OpenState* s) {
  // Sorting by label makes states with the same arcs compare equal whatever order their words came
  // in.
  std::sort(s->arcs.begin(), s->arcs.end(),
            [](const CompiledArc& a, const CompiledArc& b) { return a.label < b.label; });
  const CompiledArc* arcs = s->arcs.data();
  std::size_t n = s->arcs.size();
  std::size_t mask = register_.size() - 1;
  std::size_t slot = HashOf(s->final, arcs, n) & mask;
  for (; register_[slot] >= 0; slot = (slot + 1) & mask) {
    if (SameState(register_[slot], s->final, arcs, n)) return register_[slot];
  }
  // Not found: the new id is the count of states so far, and its arcs are appended to the flat
  // tables.
  auto id = static_cast<std::int32_t>(final_.size());
  arcs_.insert(arcs_.end(), s->arcs.begin(), s->arcs.end());
  first_arc_.push_back(static_cast<std::uint32_t>(arcs_.size()));
  final_.push_back(s->final ? 1 : 0);
  register_[slot] = id;
  // At most half full keeps probe runs short.
  if (++registered_ * 2 > register_.size()) GrowRegister();
  return id;
}

}  // namespace tools
