// A transducer file from the input, loaded through the facade and asked for
// fixed words, and for one word of the input in every direction.
// Input: byte 0 = word length (& 31), the word, then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fst/facade.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file("fst");
  static const char* const kWords[] = {"", "a", "ab", "&", "a*", "&a", "ni8os", "+", "a&*"};
  fuzz::WordAndRest in = fuzz::SplitWord(data, size);
  fuzz::FreshRuntime runtime;
  fst::FstAnalyser* analyser = nullptr;
  if (fst::fst_load(&analyser, file.Write(in.rest).c_str()) != fst::kFstLoaded) return 0;
  std::vector<std::string> results;
  for (const char* w : kWords) {
    fst::fst_lookup(analyser, &results, w);
    results.clear();
  }
  for (fst::FstDirection d : {fst::kFstUp, fst::kFstDown, fst::kFstCascade}) {
    fst::fst_apply(analyser, &results, in.word.c_str(), d);
    results.clear();
  }
  fst::fst_free(analyser);
  return 0;
}
