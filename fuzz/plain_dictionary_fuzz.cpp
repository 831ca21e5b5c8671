// A dictionary file from the plaintext image of one: every page is sealed
// (encrypted, checksummed) as the writer would, then opened, walked from end
// to end, and asked for a few keys and one key of the input. Sealed files
// get past the library's checksum, so the search reaches the open-time
// check and, behind it, the library's page parser: what a hostile file
// can do, since the password ships with the program.
// Input: byte 0 = key length (& 31), the key, then the image (made by
// dictionary_image from a dictionary file; the page size is read from it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/page_seal.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile file("dic");
  fuzz::WordAndRest in = fuzz::SplitWord(data, size);
  std::string image(in.rest);
  dictionary::SealFile(reinterpret_cast<unsigned char*>(image.data()), image.size());
  dictionary::Database* db = dictionary::OpenDictionary(file.Write(image));
  if (db == nullptr) return 0;
  std::vector<std::string> values;
  std::string error;
  dictionary::ForEachEntry(
      db,
      [&values](std::string_view key, std::string_view item) {
        if (values.size() < 1000) values.emplace_back(std::string(key) + std::string(item));
      },
      &error);
  for (const char* key : {"", "a", "d", "m", "z"}) dictionary::FetchAllValues(db, key, &values);
  dictionary::FetchAllValues(db, in.word, &values, 99999);
  dictionary::CloseDictionary(db);
  return 0;
}
