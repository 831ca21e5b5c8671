// AT&T text from the input, compiled as `fst-compile --att` compiles it;
// a network without bad lines is written, loaded back and looked up.
// Input: byte 0 = word length (& 31) and 0x20 for --invert, the word, then
// the text.
#include <cstddef>
#include <cstdint>

#include "fst/base/diagnostics.h"
#include "fuzz/compiled_lookup.h"
#include "fuzz/fuzz_support.h"
#include "tools/fst_att.h"
#include "tools/fst_input.h"
#include "tools/fst_network.h"
#include "tools/fst_symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile text("att");
  fuzz::WordAndRest in = fuzz::SplitWord(data, size);
  bool invert = size > 0 && (data[0] & 0x20) != 0;
  fuzz::FreshRuntime runtime;
  try {
    tools::LineInput lines;
    std::string error;
    if (!lines.Open(text.Write(in.rest), &error)) std::abort();
    tools::SymbolTable symbols;
    tools::BadLines bad;
    tools::CompiledNetwork net;
    tools::CompileAtt(&lines, invert, &symbols, &bad, &net);
    if (bad.count() == 0) fuzz::WriteLoadAndLookUp(net, in.word);
  } catch (const fst::FatalError&) {
    // The label table is full: the compiler's documented failure.
  }
  return 0;
}
