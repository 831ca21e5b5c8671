// A registration script from the input, parsed with a %MODULE% text from
// the input and applied to an in-memory registry: registered twice (the
// second time must change nothing) and unregistered.
// Input: byte 0 = length of the %MODULE% text (& 31), the text, the script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/registrar_script.h"
#include "server/registry.h"

namespace {

bool SameKeys(const server::MemoryRegistry& a, const server::MemoryRegistry& b) {
  std::vector<server::KeyListing> ka = a.Keys(), kb = b.Keys();
  if (ka.size() != kb.size()) return false;
  for (std::size_t i = 0; i < ka.size(); ++i) {
    if (ka[i].path != kb[i].path || ka[i].values != kb[i].values) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WordAndRest in = fuzz::SplitWord(data, size);
  server::Script script;
  if (!server::ParseScript(in.rest, {{"MODULE", in.word}}, &script).ok()) return 0;
  server::MemoryRegistry once, twice;
  bool ok = server::RegisterScript(script, &once).ok();
  server::RegisterScript(script, &twice);
  if (server::RegisterScript(script, &twice).ok() != ok) std::abort();
  if (ok && !SameKeys(once, twice)) std::abort();
  server::UnregisterScript(script, &twice);
  server::UnregisterScript(script, &twice);
  return 0;
}
