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
#include "platform/codec.h"
#include "text/language_rules.h"
#include "tools/command.h"

namespace tools {
namespace {

extern const Command kDictBuild;

// Beyond this many bad lines the rest are only counted: a wrong file (say, a
// binary one) would otherwise flood the build log.
constexpr int kMaxReportedLines = 20;

struct Options {
  std::string language;
  std::string input;
  std::string output;
  bool verbose = false;
};

// Why the UTF-8 text at `offset` is refused: the character, when it is one,
// or invalid UTF-8.
std::string DescribeBadCharacter(std::string_view text, std::size_t offset) {
  auto lead = static_cast<unsigned char>(text[offset]);
  std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  std::string_view seq = text.substr(offset, len);
  // A valid sequence survives the round trip; an invalid one comes back as
  // the replacement character.
  std::u16string wide = platform::Utf8ToUtf16(seq);
  if (lead >= 0xC0 && !wide.empty() && platform::Utf16ToUtf8(wide) == seq) {
    char32_t cp = wide[0];
    if (wide.size() == 2) cp = 0x10000 + ((wide[0] - 0xD800) << 10) + (wide[1] - 0xDC00);
    char buf[64];
    std::snprintf(buf, sizeof buf, "character U+%04X has no Windows-1252 byte",
                  static_cast<unsigned>(cp));
    return buf;
  }
  return "invalid UTF-8";
}

// Converts one field; on failure returns false and says why, with the column
// (1-based byte position in the line) where the field goes wrong.
bool ConvertField(std::string_view field, std::size_t column, const char* what, std::string* out,
                  std::string* reason) {
  std::size_t bad = 0;
  if (platform::Utf8ToCp1252(field, out, &bad)) return true;
  *reason = std::string(what) + ": " + DescribeBadCharacter(field, bad) + " at column " +
            std::to_string(column + bad);
  return false;
}

// Turns one line into an entry; false with the reason when it is refused.
bool ParseLine(std::string_view line, const std::string& language,
               dictionary::DictionaryEntry* entry, std::string* reason) {
  if (std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
    *reason = "zero byte at column " + std::to_string(nul + 1);
    return false;
  }
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    *reason = "no tab between headword and entry";
    return false;
  }
  std::string_view headword = line.substr(0, tab);
  std::string_view text = line.substr(tab + 1);
  if (headword.empty()) {
    *reason = "empty headword";
    return false;
  }
  if (text.empty()) {
    *reason = "empty entry";
    return false;
  }
  std::string narrow;
  if (!ConvertField(headword, 1, "headword", &narrow, reason) ||
      !ConvertField(text, tab + 2, "entry", &entry->entry, reason)) {
    return false;
  }
  entry->key = text::FoldForDictionary(std::move(narrow), language);
  // Only possible for French, where elisions are removed ("d'" alone).
  if (entry->key.empty()) {
    *reason = "headword folds to an empty key";
    return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::string* content, std::string* reason) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *reason = std::strerror(errno);
    return false;
  }
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content->append(buf, n);
  bool failed = std::ferror(f) != 0;
  int saved = errno;
  std::fclose(f);
  if (failed) *reason = std::strerror(saved);
  return !failed;
}

// Parses the whole input; reports every bad line (up to the limit) and
// returns false if there was any.
bool ParseInput(const Options& opt, std::string_view content,
                std::vector<dictionary::DictionaryEntry>* entries) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (content.substr(0, kBom.size()) == kBom) content.remove_prefix(kBom.size());
  int bad_lines = 0;
  std::size_t line_no = 0;
  while (!content.empty()) {
    ++line_no;
    std::size_t eol = content.find('\n');
    std::string_view line = content.substr(0, eol);
    content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    dictionary::DictionaryEntry entry;
    std::string reason;
    if (ParseLine(line, opt.language, &entry, &reason)) {
      entries->push_back(std::move(entry));
    } else if (++bad_lines <= kMaxReportedLines) {
      std::fprintf(stderr, "%s:%zu: %s\n", opt.input.c_str(), line_no, reason.c_str());
    }
  }
  if (bad_lines > kMaxReportedLines) {
    std::fprintf(stderr, "%s: %d more bad lines not shown\n", opt.input.c_str(),
                 bad_lines - kMaxReportedLines);
  }
  return bad_lines == 0;
}

// Parses the command line into `*opt`; returns kExitOk or the usage error's
// status (already reported).
int ParseArgs(const std::vector<std::string>& args, Options* opt) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options_ended && a == "--") {
      options_ended = true;
    } else if (options_ended || a.size() < 2 || a[0] != '-') {
      if (!opt->input.empty()) return UsageError(kDictBuild, "more than one input file");
      opt->input = a;
    } else if (a == "--lang" || a == "-o" || a == "--output") {
      if (i + 1 >= args.size()) return UsageError(kDictBuild, a + " needs a value");
      (a == "--lang" ? opt->language : opt->output) = args[++i];
    } else if (a == "-v" || a == "--verbose") {
      opt->verbose = true;
    } else {
      return UsageError(kDictBuild, "unknown option " + a);
    }
  }
  if (opt->language.empty()) return UsageError(kDictBuild, "--lang is required");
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
  if (std::filesystem::equivalent(opt->input, opt->output, ec)) {
    return UsageError(kDictBuild, "the output would overwrite the input");
  }
  return kExitOk;
}

int Run(const std::vector<std::string>& args) {
  Options opt;
  if (int status = ParseArgs(args, &opt); status != kExitOk) return status;

  std::string content, reason;
  if (!ReadFile(opt.input, &content, &reason)) {
    std::fprintf(stderr, "vorureze dict-build: %s: %s\n", opt.input.c_str(), reason.c_str());
    return kExitFile;
  }
  std::vector<dictionary::DictionaryEntry> entries;
  if (!ParseInput(opt, content, &entries)) return kExitFile;
  content = std::string();  // the entries hold their own copies

  dictionary::WriteStats stats;
  std::string error;
  if (!dictionary::WriteDictionary(opt.output, std::move(entries), &stats, &error)) {
    std::fprintf(stderr, "vorureze dict-build: %s\n", error.c_str());
    return kExitFile;
  }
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
VZ_COMMAND(kDictBuild);

}  // namespace
}  // namespace tools
