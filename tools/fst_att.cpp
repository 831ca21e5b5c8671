// Tests: tests/tools/fst_tools_test.cpp
#include "tools/fst_att.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tools {
namespace {

// Every tab starts a new field, so "a\tb" gives {"a", "b"}, "a\t" gives {"a", ""} and an empty
// line gives one empty field.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    // When no tab follows, npos is passed as the length, which takes the rest of the line.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Plain decimal digits only: no sign, spaces or empty field. At most 10 digits keeps v at most
// 9999999999, well inside int64, before the check against 2147483647.
bool ParseState(std::string_view field, std::int64_t* value) {
  if (field.empty() || field.size() > 10) return false;
  std::int64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 0x7FFFFFFF) return false;
  *value = v;
  return true;
}

// The weight is valid when strtod consumes the whole field: "0.5" passes, "0.5x" fails. The parsed
// value is discarded.
bool ParseWeight(std::string_view field) {
  if (field.empty()) return false;
  std::string text(field);
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// The reserved epsilon and unknown names get fixed labels; every other name, single character or
// not, is interned through the symbol table.
fst::LabelId SymbolOf(std::string_view name, SymbolTable* symbols) {
  if (name == "@0@" || name == "@_EPSILON_SYMBOL_@") return fst::kEpsilon;
  if (name == "@_UNKNOWN_SYMBOL_@" || name == "@_IDENTITY_SYMBOL_@") return fst::kOther;
  return symbols->Symbol(name);
}

// Renumbers the file's state numbers densely in order of first appearance and collects final flags
// and arcs per renumbered state; file states 7 then 3 become 0 and 1.
class AttBuilder {
 public:
  std::int32_t StateOf(std::int64_t number) {
    // The candidate index is the current state count; emplace keeps the existing index when the
    // number was already seen, and only a new state grows the two per-state vectors.
    auto [it, added] = index_.emplace(number, static_cast<std::int32_t>(final_.size()));
    if (added) {
      final_.push_back(0);
      arcs_.emplace_back();
    }
    return it->second;
  }
  void AddArc(std::int32_t from, std::int32_t to, fst::LabelId label) {
    arcs_[static_cast<std::size_t>(from)].push_back({to, label});
  }
  void SetFinal(std::int32_t s) { final_[static_cast<std::size_t>(s)] = 1; }

  // Flattens the per-state arc lists in state order; first_arc[s] is the end offset of state s's
  // arcs, so states with 2 and 1 arcs give first_arc {2, 3}.
  void Finish(CompiledNetwork* net) {
    if (final_.empty()) StateOf(0);  // an empty file: one non-final state
    // Renumbering gives the first state met index 0, which is the start state.
    net->start = 0;
    net->final = std::move(final_);
    for (const auto& arcs : arcs_) {
      net->arcs.insert(net->arcs.end(), arcs.begin(), arcs.end());
      net->first_arc.push_back(static_cast<std::uint32_t>(net->arcs.size()));
    }
  }

 private:
  std::unordered_map<std::int64_t, std::int32_t> index_;
  std::vector<std::uint8_t> final_;
  std::vector<std::vector<CompiledArc>> arcs_;
};

}  // namespace

AttResult CompileAtt(LineInput* input, bool invert, SymbolTable* symbols, BadLines* bad,
                     CompiledNetwork* net) {
  AttResult result;
  AttBuilder builder;
  std::string line, reason;
  while (input->Next(&line, &reason)) {
    auto report = [&](const std::string& why) {
      bad->Report(input->path(), input->line_number(), why);
    };
    // A reason from Next means the line itself could not be read as text; it is reported and
    // skipped.
    if (!reason.empty()) {
      report(reason);
      continue;
    }
    std::vector<std::string_view> f = SplitTabs(line);
    std::int64_t src = 0, dst = 0;
    // One or two fields make a final-state line; the weight, when present, is only checked for
    // form.
    if (f.size() == 1 || f.size() == 2) {
      if (!ParseState(f[0], &src)) {
        report("bad state number '" + std::string(f[0]) + "'");
      } else if (f.size() == 2 && !ParseWeight(f[1])) {
        report("bad weight '" + std::string(f[1]) + "'");
      } else {
        // Records that any line carried a weight, so the caller can warn once for the whole file.
        result.weights_seen = result.weights_seen || f.size() == 2;
        builder.SetFinal(builder.StateOf(src));
      }
      continue;
    }
    if (f.size() != 4 && f.size() != 5) {
      report("expected 4 or 5 fields for an arc, 1 or 2 for a final state; got " +
             std::to_string(f.size()));
      continue;
    }
    if (!ParseState(f[0], &src) || !ParseState(f[1], &dst)) {
      report("bad state number");
    } else if (f[2].empty() || f[3].empty()) {
      report("empty symbol");
    } else if (f.size() == 5 && !ParseWeight(f[4])) {
      report("bad weight '" + std::string(f[4]) + "'");
    } else {
      result.weights_seen = result.weights_seen || f.size() == 5;
      // With `invert`, IN becomes the upper side and OUT the lower; Pair joins the two into the
      // arc's single label.
      fst::LabelId lower = SymbolOf(invert ? f[3] : f[2], symbols);
      fst::LabelId upper = SymbolOf(invert ? f[2] : f[3], symbols);
      // The source is numbered before the destination because the order in which function
      // arguments are evaluated is unspecified; this keeps the first line's first state at index 0
      // when both are new.
      std::int32_t from = builder.StateOf(src);
      builder.AddArc(from, builder.StateOf(dst), symbols->Pair(upper, lower));
    }
  }
  // Only a file with no bad lines fills `*net`; otherwise the network stays as the caller passed
  // it.
  if (bad->count() == 0) builder.Finish(net);
  return result;
}

}  // namespace tools
