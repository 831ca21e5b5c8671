// A dictionary file from the input: opened, walked from end to end, and
// asked for a few keys and one key of the input, then closed.
// Input: byte 0 = key length (& 31), the key, then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file("dic");
  fuzz::WordAndRest in = fuzz::SplitWord(data, size);
  dictionary::Database* db = dictionary::OpenDictionary(file.Write(in.rest));
  if (db == nullptr) return 0;
  std::vector<std::string> values;
  std::string error;
  dictionary::ForEachEntry(
      db, [&values](std::string_view key, std::string_view item) {
        if (values.size() < 1000) values.emplace_back(std::string(key) + std::string(item));
      },
      &error);
  for (const char* key : {"", "a", "nino", "eau"}) dictionary::FetchAllValues(db, key, &values);
  dictionary::FetchAllValues(db, in.word, &values);
  dictionary::CloseDictionary(db);
  return 0;
}
