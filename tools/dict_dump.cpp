// `vorureze dict-dump`: prints every entry of a dictionary file.
// Tests: tests/tools/dict_tools_test.cpp
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/codec.h"
#include "tools/command.h"

namespace tools {
namespace {

// Declared ahead so Run can pass it to UsageError before the definition below.
extern const Command kDictDump;

// Whether `bytes` is text plus exactly one zero byte at its end, the only
// form the lookup reads whole.
bool WellTerminated(std::string_view bytes) {
  // Examples: "abc\0" has its first zero at 3 == size - 1 and passes; "a\0b\0" finds one at 1 and
  // fails; "abc" finds none (npos) and fails, as does an empty value.
  return !bytes.empty() && bytes.find('\0') == bytes.size() - 1;
}

// The text a lookup would see: up to the first zero byte.
std::string_view TextOf(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

int Run(const std::vector<std::string>& args) {
  std::string path;
  bool options_ended = false;
  for (const std::string& a : args) {
    if (!options_ended && a == "--") {
      options_ended = true;
      continue;
    }
    // Before "--", any word of two or more characters that starts with '-' is refused; a lone "-"
    // is taken as the file name.
    if (!options_ended && a.size() > 1 && a[0] == '-')
      return UsageError(kDictDump, "unknown option " + a);
    if (!path.empty()) return UsageError(kDictDump, "more than one file");
    path = a;
  }
  if (path.empty()) return UsageError(kDictDump, "no dictionary file");

  std::string error;
  dictionary::Database* db = dictionary::OpenDictionary(path, &error);
  if (db == nullptr) {
    std::fprintf(stderr, "vorureze dict-dump: %s: cannot open as a dictionary: %s\n", path.c_str(),
                 error.c_str());
    return kExitFile;
  }
  // Counts entries, not fields: an entry whose key and item are both malformed adds one.
  std::size_t odd = 0;
  std::string out;
  bool ok = dictionary::ForEachEntry(
      db,
      [&](std::string_view key, std::string_view item) {
        if (!WellTerminated(key) || !WellTerminated(item)) ++odd;
        out += platform::Cp1252ToUtf8(TextOf(key));
        out += '\t';
        out += platform::Cp1252ToUtf8(TextOf(item));
        out += '\n';
        // Output is gathered and written in batches of at least 64 KiB, so a large dictionary is
        // never held whole in memory.
        if (out.size() >= 65536) {
          std::fwrite(out.data(), 1, out.size(), stdout);
          out.clear();
        }
      },
      &error);
  // Closed as soon as the walk ends, whether it succeeded or not, so every path past a successful
  // open releases the database.
  dictionary::CloseDictionary(db);
  // The remaining batch is written even when ForEachEntry failed, so the entries read before the
  // error still appear ahead of the error message.
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (odd != 0) {
    std::fprintf(stderr,
                 "vorureze dict-dump: %s: warning: %zu stored keys or entries lack their "
                 "terminating zero byte or hold one inside; lookups see them cut or not at all\n",
                 path.c_str(), odd);
  }
  if (!ok) {
    std::fprintf(stderr, "vorureze dict-dump: %s: %s\n", path.c_str(), error.c_str());
    return kExitFile;
  }
  // Buffered stdout may only report a full disk or closed pipe when flushed, so the flush result
  // and the error flag are checked before success is claimed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "vorureze dict-dump: cannot write to standard output\n");
    return kExitFile;
  }
  return kExitOk;
}

const Command kDictDump = {
    "dict-dump", "print every entry of a dictionary file",
    "usage: vorureze dict-dump FILE.dic\n"
    "\n"
    "Prints each stored entry of the dictionary FILE as one line\n"
    "    KEY<TAB>ENTRY\n"
    "in UTF-8, in stored order: keys in byte order, the entries of one key in\n"
    "byte order. KEY is the folded headword the entry is stored under, without\n"
    "its terminating zero byte. A key or entry that lacks that byte, or holds\n"
    "one inside, is printed up to it and counted in a warning on stderr.\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 FILE cannot be opened or read\n"
    "(one line names FILE and the reason the database library gives).\n",
    Run};
VZ_COMMAND(kDictDump);

}  // namespace
}  // namespace tools
