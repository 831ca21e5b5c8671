// A pair lexicon from the input, compiled as `fst-compile --pairs` compiles
// it (in the input's order when it can be taken, else sorted); a lexicon
// without bad lines is written, loaded back and looked up.
// Input: byte 0 = word length (& 31) and 0x20 for --invert, the word, then
// the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fuzz/compiled_lookup.h"
#include "fuzz/fuzz_support.h"
#include "tools/fst_input.h"
#include "tools/fst_lexicon.h"
#include "tools/fst_network.h"
#include "tools/fst_symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile text("pairs");
  fuzz::WordAndRest in = fuzz::SplitWord(data, size);
  bool invert = size > 0 && (data[0] & 0x20) != 0;
  fuzz::FreshRuntime runtime;
  try {
    tools::LineInput lines;
    std::string line, reason;
    if (!lines.Open(text.Write(in.rest), &reason)) std::abort();
    tools::SymbolTable symbols;
    tools::LexiconBuilder builder;
    std::vector<std::vector<fst::LabelId>> all;
    std::vector<fst::LabelId> labels;
    bool good = true, in_order = true;
    while (lines.Next(&line, &reason)) {
      if (!reason.empty() || !tools::PairLineToLabels(line, invert, &symbols, &labels, &reason)) {
        good = false;
        continue;
      }
      if (labels.empty()) std::abort();  // a line gives at least one label
      if (in_order) in_order = builder.Add(labels);
      all.push_back(labels);
    }
    if (!good || all.empty()) return 0;
    tools::CompiledNetwork net;
    if (in_order) {
      builder.Finish(&net);
    } else {
      // The order the tool falls back to: any sorted order is accepted.
      std::sort(all.begin(), all.end());
      tools::LexiconBuilder sorted;
      for (const auto& word : all) {
        if (!sorted.Add(word)) std::abort();
      }
      sorted.Finish(&net);
    }
    fuzz::WriteLoadAndLookUp(net, in.word);
  } catch (const fst::FatalError&) {
    // The label table is full: the compiler's documented failure.
  }
  return 0;
}
