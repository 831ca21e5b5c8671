// Tests: tests/text/rewrite_test.cpp
#include "text/rewrite.h"

#include <utility>

namespace text {

bool ReplaceAllIn(std::string* text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return false;
  std::string& source = *text;
  // Most rules match nothing in most words: the scan is all they cost.
  std::size_t hit = source.find(pattern);
  if (hit == std::string::npos) return false;

  // A same-length replacement cannot shift later matches, so it can be done
  // in place; find() from the end of the last match gives the leftmost,
  // non-overlapping scan, and the replacement text is never rescanned.
  if (pattern.size() == replacement.size()) {
    do {
      source.replace(hit, pattern.size(), replacement);
      hit = source.find(pattern, hit + pattern.size());
    } while (hit != std::string::npos);
    return true;
  }

  std::string out;
  out.reserve(replacement.size() > pattern.size()
                  ? source.size() + 2 * (replacement.size() - pattern.size())
                  : source.size());
  std::size_t done = 0;
  do {
    out.append(source, done, hit - done);
    out.append(replacement);
    done = hit + pattern.size();
    hit = source.find(pattern, done);
  } while (hit != std::string::npos);
  out.append(source, done, std::string::npos);
  source.swap(out);
  return true;
}

std::string ReplaceAll(std::string source, std::string_view pattern, std::string_view replacement) {
  ReplaceAllIn(&source, pattern, replacement);
  return source;
}

std::string ToLowerWord(std::string word) {
  // Ñ is the one letter above 0x7F the rules lower; É, Á and the rest stay
  // as typed, which the folding rules rely on.
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + ('a' - 'A'));
    } else if (c == '\xD1') {
      c = '\xF1';
    }
  }
  return word;
}

}  // namespace text
