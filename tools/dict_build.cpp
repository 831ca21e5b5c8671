// `vorureze dict-build`: compiles a UTF-8 bilingual list into an encrypted
// dictionary file, keyed as the lookup folds words.
// Tests: tests/tools/dict_tools_test.cpp
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/dictionary_writer.h"
#include "tools/command.h"
#include "tools/dict_input.h"
#include "tools/output_file.h"

namespace tools {
namespace {

// Declared ahead of its definition at the end of the file because ParseArgs hands it to
// UsageError, while the definition itself needs Run.
extern const Command kDictBuild;

// Filled by ParseArgs; once parsing succeeds, `language` holds the upper-case code ES, EU or FR.
struct Options {
  std::string language;
  std::string input;
  std::string output;
  bool verbose = false;
};

// Appends the whole file to `*content` in 64 KiB chunks and, on failure, puts the system's reason
// in `*reason`; it adds to what `*content` holds rather than replacing it.
bool ReadFile(const std::string& path, std::string* content, std::string* reason) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *reason = std::strerror(errno);
    return false;
  }
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content->append(buf, n);
  // The error flag and errno are read before fclose, which ends the stream and may overwrite
  // errno, so the reported reason is the read's own.
  bool failed = std::ferror(f) != 0;
  int saved = errno;
  std::fclose(f);
  if (failed) *reason = std::strerror(saved);
  return !failed;
}

// Parses the command line into `*opt`; returns kExitOk or the usage error's
// status (already reported).
int ParseArgs(const std::vector<std::string>& args, Options* opt) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only the first "--" ends the options; any later "--" is taken as an input name.
    if (!options_ended && a == "--") {
      options_ended = true;
    } else if (options_ended || a.size() < 2 || a[0] != '-') {
      // Any word that is not an option counts as the input, including a lone "-" (shorter than two
      // characters) and anything after "--"; a second such word is refused.
      if (!opt->input.empty()) return UsageError(kDictBuild, "more than one input file");
      opt->input = a;
    } else if (a == "--lang" || a == "-o" || a == "--output") {
      // The next word is taken as the value even when it starts with '-', so "-o -x" writes to a
      // file named "-x".
      if (i + 1 >= args.size()) return UsageError(kDictBuild, a + " needs a value");
      (a == "--lang" ? opt->language : opt->output) = args[++i];
    } else if (a == "-v" || a == "--verbose") {
      opt->verbose = true;
    } else {
      return UsageError(kDictBuild, "unknown option " + a);
    }
  }
  if (opt->language.empty()) return UsageError(kDictBuild, "--lang is required");
  // The user's spelling is kept for the message, because the loop below rewrites `language` in
  // place: "es" and "Es" both become "ES".
  const std::string given = opt->language;
  for (char& c : opt->language) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (opt->language != "ES" && opt->language != "EU" && opt->language != "FR") {
    return UsageError(kDictBuild, "unknown language '" + given + "' (ES, EU or FR)");
  }
  if (opt->input.empty()) return UsageError(kDictBuild, "no input file");
  if (opt->output.empty()) return UsageError(kDictBuild, "-o OUTPUT is required");
  std::error_code ec;
  // With an error_code this overload reports through `ec` instead of throwing and returns false,
  // so a missing output, the usual case for a new file, passes.
  if (std::filesystem::equivalent(opt->input, opt->output, ec)) {
    return UsageError(kDictBuild, "the output would overwrite the input");
  }
  // The database is written under a temporary name and renamed into place;
  // a rename onto a device or a pipe would replace it with a file.
  if (IsSpecialOutput(opt->output)) {
    std::fprintf(
        stderr,
        "vorureze dict-build: %s: not a regular file; a dictionary needs a file of its own\n",
        opt->output.c_str());
    // A special output is a file problem rather than a usage error, so the message is printed here
    // and the status is kExitFile instead of UsageError's kExitUsage.
    return kExitFile;
  }
  return kExitOk;
}

int Run(const std::vector<std::string>& args) {
  Options opt;
  // ParseArgs has already printed the message for any status it returns.
  if (int status = ParseArgs(args, &opt); status != kExitOk) return status;

  std::string content, reason;
  if (!ReadFile(opt.input, &content, &reason)) {
    std::fprintf(stderr, "vorureze dict-build: %s: %s\n", opt.input.c_str(), reason.c_str());
    return kExitFile;
  }
  std::vector<dictionary::DictionaryEntry> entries;
  // ParseDictionaryInput prints every bad line itself and fails if there was any, so a single bad
  // line leaves the output untouched.
  if (!ParseDictionaryInput(content, opt.language, opt.input, &entries)) return kExitFile;
  // The input text is not needed while the entries are written, so its buffer is replaced before
  // WriteDictionary runs.
  content = std::string();  // the entries hold their own copies

  dictionary::WriteStats stats;
  std::string error;
  if (!dictionary::WriteDictionary(opt.output, std::move(entries), &stats, &error)) {
    std::fprintf(stderr, "vorureze dict-build: %s\n", error.c_str());
    return kExitFile;
  }
  // The counts go to stderr, so a successful build prints nothing on stdout.
  if (opt.verbose) {
    std::fprintf(stderr, "%s: %zu keys, %zu entries\n", opt.output.c_str(), stats.keys,
                 stats.entries);
  }
  return kExitOk;
}

const Command kDictBuild = {
    "dict-build", "compile a bilingual list into a dictionary file",
    "usage: vorureze dict-build --lang CODE INPUT.tsv -o OUTPUT.dic [--verbose]\n"
    "\n"
    "Reads INPUT, UTF-8 text with one entry per line:\n"
    "    HEADWORD<TAB>ENTRY\n"
    "and writes the encrypted dictionary file OUTPUT. Each line is stored under\n"
    "the headword folded as the lookup folds words for language CODE (ES, EU or\n"
    "FR, either case): lower case, accents stripped, and for FR the elisions s'\n"
    "and d' removed. Headword and entry are stored in Windows-1252. A headword\n"
    "may have any number of entries; they come back in byte order, and a line\n"
    "that repeats an earlier headword and entry exactly is stored once.\n"
    "\n"
    "Empty lines, a CR before the line feed and a UTF-8 byte-order mark are\n"
    "accepted. The ENTRY is everything after the first tab.\n"
    "\n"
    "A line without a tab, with an empty headword or entry, with invalid UTF-8\n"
    "or a character Windows-1252 lacks, with a zero byte, or whose headword\n"
    "folds to nothing (FR \"d'\") is reported as INPUT:LINE: reason, and nothing\n"
    "is written. OUTPUT is written under a temporary name and renamed into place\n"
    "when complete, so a failed build never leaves a partial file and leaves an\n"
    "existing OUTPUT as it was.\n"
    "\n"
    "  --verbose, -v   print the number of keys and entries written on stderr\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 INPUT cannot be read or has bad\n"
    "lines, or OUTPUT cannot be written.\n",
    Run};
// VZ_COMMAND defines a static CommandRegistrar named after this line number; its constructor runs
// during static initialization, before main() dispatches by name.
VZ_COMMAND(kDictBuild);

}  // namespace
}  // namespace tools
