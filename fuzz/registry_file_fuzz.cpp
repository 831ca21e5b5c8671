// A registry file (REGEDIT4 text) from the input. What parses must survive
// a save and a load unchanged: the text written for it parses again into
// the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/registry.h"
#include "server/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  server::MemoryRegistry first;
  if (!server::ParseRegistryText(text, &first).ok()) return 0;
  std::string saved = server::FormatRegistryText(first);
  server::MemoryRegistry second;
  if (!server::ParseRegistryText(saved, &second).ok()) std::abort();
  if (server::FormatRegistryText(second) != saved) std::abort();
  return 0;
}
