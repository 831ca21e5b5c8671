// Tests: tests/server/registry_file_test.cpp
#include "server/registry_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace server {
namespace {

// The first line of a file must equal this text once trailing CR, space and tab are trimmed.
// FormatRegistryText writes it, followed by a newline.
constexpr char kHeader[] = "REGEDIT4";

// Every parse failure carries the 1-based line number. The caller adds the file context later with
// WithContext.
Status Corrupt(std::size_t line, const std::string& why) {
  return Status(kRegistryCorrupt, "line " + std::to_string(line) + ": " + why);
}

void AppendQuoted(std::string_view s, std::string* out) {
  out->push_back('"');
  for (char c : s) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

// Reads a quoted string at the start of `*rest` and advances past it.
bool TakeQuoted(std::string_view* rest, std::string* out, std::string* why) {
  // On success, out holds the unescaped text and *rest starts just after the closing quote. On
  // failure, *rest is left unchanged.
  if (rest->empty() || rest->front() != '"') {
    *why = "expected a quoted string";
    return false;
  }
  out->clear();
  for (std::size_t i = 1; i < rest->size(); ++i) {
    char c = (*rest)[i];
    if (c == '"') {
      rest->remove_prefix(i + 1);
      return true;
    }
    if (c == '\\') {
      // A backslash as the last character has nothing to escape. The loop breaks and the text is
      // reported as unterminated.
      if (++i == rest->size()) break;
      c = (*rest)[i];
      if (c != '\\' && c != '"') {
        *why = std::string("unknown escape '\\") + c + "'";
        return false;
      }
    }
    out->push_back(c);
  }
  *why = "unterminated quoted string";
  return false;
}

// One `@="..."` or `"name"="..."` line.
bool ParseValueLine(std::string_view line, std::string* name, std::string* data, std::string* why) {
  name->clear();
  // The caller guarantees line is non-empty and starts with '@' or '"'. An '@' leaves name empty,
  // so the default value and a quoted "" name both store the empty name.
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else if (!TakeQuoted(&line, name, why)) {
    return false;
  }
  if (line.empty() || line.front() != '=') {
    *why = "expected '=' after the value name";
    return false;
  }
  line.remove_prefix(1);
  // An empty remainder is let through so that TakeQuoted reports "expected a quoted string". Data
  // such as dword: is rejected here.
  if (!line.empty() && line.front() != '"') {
    *why = "unsupported value type (only strings are stored)";
    return false;
  }
  if (!TakeQuoted(&line, data, why)) return false;
  if (!line.empty()) {
    *why = "text after the value";
    return false;
  }
  return true;
}

}  // namespace

Status ParseRegistryText(std::string_view text, MemoryRegistry* registry) {
  // An empty file is an empty registry, so the header check below applies only to non-empty text.
  if (text.empty()) return Status();
  if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
    return Corrupt(static_cast<std::size_t>(line) + 1, "NUL byte in the file");
  }
  std::string key;  // the current section; empty before the first
  std::size_t line_no = 0;
  while (!text.empty()) {
    std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // A last line without '\n' consumes the rest of the text and ends the loop.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++line_no;
    // Trimming makes CR LF files and trailing blanks parse like LF files. "REGEDIT4\r" therefore
    // matches the header.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    if (line_no == 1) {
      if (line != kHeader) return Corrupt(1, "missing REGEDIT4 header");
      continue;
    }
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // A line of just "[" fails here, so the line has at least two characters. "[A]" gives path
      // "A", and "[]" gives an empty path that CreateKey judges.
      if (line.back() != ']') return Corrupt(line_no, "key line without closing ']'");
      std::string_view path = line.substr(1, line.size() - 2);
      if (!path.empty() && path.front() == '-') {
        return Corrupt(line_no, "key deletion entries are not supported");
      }
      Status s = registry->CreateKey(path);
      if (!s.ok()) return Corrupt(line_no, s.message());
      // Every later value line is stored under this key until the next key line.
      key = std::string(path);
      continue;
    }
    if (line.front() != '@' && line.front() != '"') return Corrupt(line_no, "unrecognised line");
    // Values need a key, and key stays empty until the first key line.
    if (key.empty()) return Corrupt(line_no, "value before the first key");
    std::string name, data, why;
    if (!ParseValueLine(line, &name, &data, &why)) return Corrupt(line_no, why);
    Status s = registry->SetValue(key, name, data);
    if (!s.ok()) return Corrupt(line_no, s.message());
  }
  return Status();
}

std::string FormatRegistryText(const MemoryRegistry& registry) {
  // Keys come out in the order Keys() lists them. Empty keys are written too, and each is preceded
  // by a blank line that the parser skips.
  std::string out = std::string(kHeader) + "\n";
  for (const KeyListing& key : registry.Keys()) {
    out += "\n[" + key.path + "]\n";
    for (const auto& [name, data] : key.values) {
      // The empty name is written as '@', which ParseValueLine reads back as the empty name.
      if (name.empty()) {
        out += '@';
      } else {
        AppendQuoted(name, &out);
      }
      out += '=';
      AppendQuoted(data, &out);
      out += '\n';
    }
  }
  return out;
}

Status LoadRegistryFile(const std::string& path, MemoryRegistry* registry) {
  // Cleared so that a stale errno from earlier calls is not reported as the reason for this open.
  errno = 0;
  // Binary mode keeps CR bytes, which the parser trims itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // The stream keeps no reason; the open under it leaves one in errno.
    std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
    return Status(kKeyNotFound, "cannot open registry file '" + path + "'" + reason);
  }
  std::string text;
  char buffer[4096];
  // read fails on the last, partial block but still sets gcount. For a 5000-byte file the loop
  // appends 4096 bytes and then 904.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Checked after each block, so at most one block beyond the limit is read before rejecting.
    if (text.size() > kMaxRegistryFileBytes) {
      return Status(kRegistryCorrupt, "registry file '" + path + "': file too large");
    }
  }
  // bad() means a read error. Reaching end of file only sets eof and fail, and the loop ends
  // normally.
  if (in.bad()) return Status(kRegistryIoFailed, "cannot read registry file '" + path + "'");
  return ParseRegistryText(text, registry).WithContext("registry file '" + path + "'");
}

Status RegistryFileSession::Open(const std::string& path, int wait_ms) {
  const std::string context = "registry file '" + path + "'";
  std::string error;
  platform::FileError e = file_.Open(path, wait_ms, &error);
  // ReadAll runs only after the open succeeded and fills original_, which Commit compares against.
  if (e == platform::FileError::kNone) e = file_.ReadAll(kMaxRegistryFileBytes, &original_, &error);
  if (e != platform::FileError::kNone) {
    // Closing on any failure leaves no lock held.
    file_.Close();
    // A busy lock maps to kLockViolation, an oversized file to kRegistryCorrupt, and anything else
    // to kRegistryIoFailed.
    HRESULT code = e == platform::FileError::kBusy       ? kLockViolation
                   : e == platform::FileError::kTooLarge ? kRegistryCorrupt
                                                         : kRegistryIoFailed;
    return Status(code, context + ": " + error);
  }
  // path_ is used only for Commit's error message.
  path_ = path;
  Status s = ParseRegistryText(original_, &registry_);
  // The lock is released on a parse failure, and registry_ may hold part of the file.
  if (!s.ok()) file_.Close();
  return s.WithContext(context);
}

// Runs even after Commit, and also after a session that never committed.
RegistryFileSession::~RegistryFileSession() { file_.RemoveIfEmpty(); }

Status RegistryFileSession::Commit() {
  std::string text = FormatRegistryText(registry_);
  Status result;
  // Writes only when the text changed. An empty original that formats to only the header line,
  // such as a newly created file left with no keys, counts as unchanged.
  if (text != original_ && !(original_.empty() && text == std::string(kHeader) + "\n")) {
    std::string error;
    if (file_.Replace(text, &error) != platform::FileError::kNone) {
      result = Status(kRegistryIoFailed, "registry file '" + path_ + "': " + error);
    }
  } else {
    file_.RemoveIfEmpty();
  }
  // Closing happens whether or not Replace failed, so the lock never outlives Commit.
  file_.Close();
  return result;
}

}  // namespace server
