// Tests: tests/tools/entry_text_test.cpp
#include "tools/entry_text.h"

namespace tools {
namespace {

constexpr std::string_view kResultEnd = "<NEWLINE></NEWLINE>";

std::string Unescape(std::string_view text) {
  static constexpr struct {
    std::string_view reference;
    char c;
  } kReferences[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& r : kReferences) {
      if (text.substr(i, r.reference.size()) == r.reference) {
        out += r.c;
        i += r.reference.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Takes "<TAG>TEXT</TAG>" off the front of `*body`; false, leaving `*body`
// as it was, when it does not start with such an element.
bool TakeElement(std::string_view* body, std::string_view* tag, std::string_view* text) {
  if (body->empty() || body->front() != '<') return false;
  std::size_t close = body->find('>');
  if (close == std::string_view::npos || close == 1) return false;
  *tag = body->substr(1, close - 1);
  if (tag->find_first_of("</ ") != std::string_view::npos) return false;
  std::string end = "</" + std::string(*tag) + ">";
  std::size_t end_at = body->find(end, close + 1);
  if (end_at == std::string_view::npos) return false;
  *text = body->substr(close + 1, end_at - close - 1);
  if (text->find('<') != std::string_view::npos) return false;
  body->remove_prefix(end_at + end.size());
  return true;
}

// The readable line of one entry's body (what lies between <e> and </e>);
// false when the body holds anything but hw, pos and tr elements.
bool EntryLine(std::string_view body, std::string* line) {
  std::string headword, pos, translations;
  bool has_headword = false;
  std::string_view tag, text;
  while (!body.empty()) {
    if (!TakeElement(&body, &tag, &text)) return false;
    if (tag == "hw" && !has_headword) {
      headword = Unescape(text);
      has_headword = true;
    } else if (tag == "pos" && pos.empty()) {
      pos = Unescape(text);
    } else if (tag == "tr") {
      translations += (translations.empty() ? "" : ", ") + Unescape(text);
    } else {
      return false;
    }
  }
  if (!has_headword) return false;
  *line = headword;
  if (!pos.empty()) *line += " (" + pos + ")";
  if (!translations.empty()) *line += ": " + translations;
  return true;
}

}  // namespace

std::vector<std::string> ReadableEntries(std::string_view result) {
  if (result.size() >= kResultEnd.size() &&
      result.substr(result.size() - kResultEnd.size()) == kResultEnd) {
    result.remove_suffix(kResultEnd.size());
  }
  std::vector<std::string> lines;
  while (!result.empty()) {
    std::string line;
    std::size_t end = result.find("</e>");
    if (result.substr(0, 3) == "<e>" && end != std::string_view::npos &&
        EntryLine(result.substr(3, end - 3), &line)) {
      lines.push_back(line);
      result.remove_prefix(end + 4);
      continue;
    }
    // Not an entry of the usual shape: up to the next entry, as it stands.
    std::size_t next = result.find("<e>", 1);
    if (end != std::string_view::npos && result.substr(0, 3) == "<e>") next = end + 4;
    std::string_view raw = result.substr(0, next);
    lines.emplace_back(raw);
    result.remove_prefix(raw.size());
  }
  return lines;
}

}  // namespace tools
