// Tests: tests/tools/dict_tools_test.cpp
#include "tools/dict_input.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codec.h"
#include "text/language_rules.h"

namespace tools {
namespace {

// Beyond this many bad lines the rest are only counted: a wrong file (say, a
// binary one) would otherwise flood the build log.
constexpr int kMaxReportedLines = 20;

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

}  // namespace

bool ParseDictionaryInput(std::string_view content, const std::string& language,
                          const std::string& input_name,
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
    if (ParseLine(line, language, &entry, &reason)) {
      entries->push_back(std::move(entry));
    } else if (++bad_lines <= kMaxReportedLines) {
      std::fprintf(stderr, "%s:%zu: %s\n", input_name.c_str(), line_no, reason.c_str());
    }
  }
  if (bad_lines > kMaxReportedLines) {
    std::fprintf(stderr, "%s: %d more bad lines not shown\n", input_name.c_str(),
                 bad_lines - kMaxReportedLines);
  }
  return bad_lines == 0;
}

}  // namespace tools
