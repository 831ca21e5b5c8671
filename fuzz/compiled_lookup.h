// The last step of the compiler targets: a compiled network written as a
// transducer file by the project's writer, loaded back through the facade
// and asked for a word in both directions.
#ifndef VORUREZE_FUZZ_COMPILED_LOOKUP_H_
#define VORUREZE_FUZZ_COMPILED_LOOKUP_H_

#include <string>
#include <vector>

#include "fst/facade.h"
#include "fst/format/net_writer.h"
#include "fuzz/fuzz_support.h"
#include "tools/fst_network.h"

namespace fuzz {

// REQUIRES: the runtime is started; `net` came out of a compiler without
// bad lines. A network the writer refuses is the writer's fatal error.
inline void WriteLoadAndLookUp(const tools::CompiledNetwork& net, const std::string& word) {
  static InputFile file("compiled_fst");
  std::string bytes = fst::encode_network_file({&net});
  fst::FstAnalyser* analyser = nullptr;
  // What the writer wrote must load.
  if (fst::fst_load(&analyser, file.Write(bytes).c_str()) != fst::kFstLoaded) std::abort();
  std::vector<std::string> results;
  fst::fst_apply(analyser, &results, word.c_str(), fst::kFstUp);
  fst::fst_apply(analyser, &results, word.c_str(), fst::kFstDown);
  fst::fst_free(analyser);
}

}  // namespace fuzz

#endif  // VORUREZE_FUZZ_COMPILED_LOOKUP_H_
