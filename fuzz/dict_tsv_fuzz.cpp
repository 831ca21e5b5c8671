// A bilingual list from the input, parsed as `dict-build` parses it. What
// the parser accepts must be what the writer takes: non-empty keys, no zero
// byte in a key or an entry.
// Input: byte 0 picks the language (ES, EU, FR), then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary_writer.h"
#include "tools/dict_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kLanguages[] = {"ES", "EU", "FR"};
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<dictionary::DictionaryEntry> entries;
  if (!tools::ParseDictionaryInput(text, kLanguages[data[0] % 3], "input", &entries)) return 0;
  for (const dictionary::DictionaryEntry& e : entries) {
    if (e.key.empty() || e.entry.empty() || e.key.find('\0') != std::string::npos ||
        e.entry.find('\0') != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
