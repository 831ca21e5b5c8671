// Tests: tests/tools/fst_tools_test.cpp
#include "tools/fst_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/codec.h"

namespace tools {
namespace {

// Beyond this many bad lines the rest are only counted: a wrong file (say, a
// binary one) would otherwise flood the terminal.
constexpr int kMaxShownLines = 20;

}  // namespace

// Records the path and restarts the line count before opening; on failure error gets the system's
// text for errno.
bool LineInput::Open(const std::string& path, std::string* error) {
  path_ = path;
  line_number_ = 0;
  in_.open(path, std::ios::binary);
  if (!in_) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool LineInput::Next(std::string* line, std::string* reason) {
  reason->clear();
  line->clear();
  while (std::getline(in_, raw_)) {
    ++line_number_;
    std::string_view text = raw_;
    if (line_number_ == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) continue;
    // Such lines still return true, with reason set and line empty, so the caller can report them
    // and keep reading.
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
      *reason = "zero byte at column " + std::to_string(nul + 1);
      return true;
    }
    std::size_t bad = 0;
    if (!platform::Utf8ToCp1252(text, line, &bad)) {
      line->clear();
      *reason =
          "invalid UTF-8 or a character Windows-1252 lacks at column " + std::to_string(bad + 1);
    }
    return true;
  }
  return false;
}

void BadLines::Report(const std::string& path, std::size_t line, const std::string& reason) {
  ++count_;
  // count_ grows on every call; only the first kMaxShownLines reports are printed.
  if (shown_ >= kMaxShownLines) return;
  ++shown_;
  std::fprintf(stderr, "%s:%zu: %s\n", path.c_str(), line, reason.c_str());
}

void BadLines::Finish(const std::string& path) {
  if (count_ > shown_) {
    std::fprintf(stderr, "%s: %d more bad lines not shown\n", path.c_str(), count_ - shown_);
  }
}

}  // namespace tools
