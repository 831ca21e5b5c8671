// Tests: tests/server/registrar_script_test.cpp
#include "server/registrar_script.h"

#include <algorithm>
#include <cstddef>

namespace server {
namespace {

// Real scripts nest a handful of levels; the limit keeps the recursive
// parser (and the recursive walks) within a small, fixed stack.
constexpr int kMaxNesting = 64;

// Maps each accepted short root spelling to the full name used in ScriptRoot::root and in registry
// paths. RootFullName accepts either spelling, in any case.
struct RootName {
  const char* abbreviation;
  const char* full;
};
constexpr RootName kRoots[] = {{"HKCR", kClassesRoot},
                               {"HKCU", "HKEY_CURRENT_USER"},
                               {"HKLM", "HKEY_LOCAL_MACHINE"},
                               {"HKU", "HKEY_USERS"},
                               {"HKCC", "HKEY_CURRENT_CONFIG"}};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `line` is the line the token starts on, so errors for a quoted string that spans lines point at
// its opening line.
struct Token {
  enum class Kind { kOpen, kClose, kEquals, kWord, kQuoted, kEnd };
  Kind kind;
  std::string text;
  std::size_t line;
};

class Parser {
 public:
  Parser(std::string_view text, const Replacements& replacements)
      : text_(text), replacements_(replacements) {}

  // The whole text is tokenized first, so an unknown replacement or an unterminated quote fails
  // before any structure is read. Then root entries are read until the end token; each is a root
  // name followed by a braced body at depth 1.
  Status Parse(Script* script) {
    Status s = Tokenize();
    if (!s.ok()) return s;
    while (Peek().kind != Token::Kind::kEnd) {
      ScriptRoot root;
      const Token& name = Next();
      const char* full = RootFullName(name);
      if (full == nullptr) return Error(name, "expected a root key such as HKCR");
      root.root = full;
      s = Expect(Token::Kind::kOpen, "'{' after the root key");
      if (s.ok()) s = ParseBody(1, &root.keys, nullptr);
      if (!s.ok()) return s;
      script->push_back(std::move(root));
    }
    return Status();
  }

 private:
  // Fills tokens_ and always ends it with exactly one kEnd token. Peek and Next rely on that token
  // to stop.
  Status Tokenize() {
    std::size_t line = 1, i = 0;
    while (i < text_.size()) {
      char c = text_[i];
      if (c == '\n') ++line;
      if (IsSpace(c)) {
        ++i;
        continue;
      }
      Token token{Token::Kind::kWord, std::string(), line};
      if (c == '\'') {
        token.kind = Token::Kind::kQuoted;
        // Scanning starts just past the opening quote. A doubled quote adds one quote and skips
        // its second half, so 'it''s' gives it's. A single quote ends the string and leaves i just
        // past it.
        for (++i;; ++i) {
          if (i == text_.size()) return Error(token, "unterminated quoted string");
          if (text_[i] == '\n') ++line;
          if (text_[i] != '\'') {
            token.text.push_back(text_[i]);
          } else if (i + 1 < text_.size() && text_[i + 1] == '\'') {
            token.text.push_back('\'');
            ++i;
          } else {
            ++i;
            break;
          }
        }
        // A closing quote must be followed by white space or the end, so 'a'b is an error rather
        // than two tokens.
        if (i < text_.size() && !IsSpace(text_[i])) {
          return Error(token, "text right after a closing quote");
        }
      } else {
        while (i < text_.size() && !IsSpace(text_[i])) token.text.push_back(text_[i++]);
        // Braces and '=' are tokens only on their own, so "{GUID}" is a name.
        if (token.text == "{") token.kind = Token::Kind::kOpen;
        if (token.text == "}") token.kind = Token::Kind::kClose;
        if (token.text == "=") token.kind = Token::Kind::kEquals;
      }
      // The kind was fixed before replacement, so a replacement that holds spaces or braces never
      // creates new tokens. A word that becomes "{" through replacement is still a kWord.
      if (token.kind == Token::Kind::kWord || token.kind == Token::Kind::kQuoted) {
        Status s = Replace(&token);
        if (!s.ok()) return s;
      }
      tokens_.push_back(std::move(token));
    }
    tokens_.push_back(Token{Token::Kind::kEnd, std::string(), line});
    return Status();
  }

  // Copies text up to each '%' and then looks for the closing '%'. "%%" gives one '%', and
  // "%NAME%" gives the first replacement whose name matches without regard to case. With MODULE =
  // C:\m.dll, "%MODULE%x" becomes C:\m.dllx; a '%' with no partner fails the whole parse.
  Status Replace(Token* token) {
    std::string out;
    const std::string& in = token->text;
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (in[i] != '%') {
        out.push_back(in[i]);
        continue;
      }
      std::size_t end = in.find('%', i + 1);
      if (end == std::string::npos) return Error(*token, "unpaired '%'");
      std::string_view name = std::string_view(in).substr(i + 1, end - i - 1);
      if (name.empty()) {
        out.push_back('%');
      } else {
        auto found = std::find_if(replacements_.begin(), replacements_.end(),
                                  [&](const auto& r) { return NamesEqual(r.first, name); });
        if (found == replacements_.end()) {
          return Error(*token, "unknown replacement '%" + std::string(name) + "%'");
        }
        out += found->second;
      }
      // Scanning resumes after the closing '%' in the input, so text that came from a replacement
      // is never itself scanned for '%'.
      i = end;
    }
    token->text = std::move(out);
    return Status();
  }

  // Reads entries up to and including the closing brace of a body opened at
  // `depth`. `values` is null at root level, where `val` makes no sense.
  Status ParseBody(int depth, std::vector<ScriptKey>* keys, std::vector<ScriptValue>* values) {
    // Root bodies start at depth 1 and each nested key adds one, so at most 64 levels of braces
    // are accepted.
    if (depth > kMaxNesting) return Error(Peek(), "keys nested too deeply");
    for (;;) {
      const Token& t = Peek();
      if (t.kind == Token::Kind::kClose) {
        Next();
        return Status();
      }
      if (t.kind == Token::Kind::kEnd) return Error(t, "missing '}'");
      // Only an unquoted val starts a value. Anything else, including a quoted 'val', is read as a
      // key.
      Status s = IsKeyword(t, "val") ? ParseValue(values) : ParseKey(depth, keys);
      if (!s.ok()) return s;
    }
  }

  Status ParseValue(std::vector<ScriptValue>* values) {
    const Token& keyword = Next();
    if (values == nullptr) return Error(keyword, "'val' outside a key");
    ScriptValue value;
    const Token& name = Next();
    if (name.kind != Token::Kind::kWord && name.kind != Token::Kind::kQuoted) {
      return Error(name, "expected a value name after 'val'");
    }
    value.name = name.text;
    Status s = Expect(Token::Kind::kEquals, "'=' after the value name");
    if (s.ok()) s = ParseData(&value.data);
    if (s.ok()) values->push_back(std::move(value));
    return s;
  }

  Status ParseKey(int depth, std::vector<ScriptKey>* keys) {
    ScriptKey key;
    for (;;) {
      const Token& t = Peek();
      // Flags are read before the name, but a second flag of either kind is an error, as in
      // NoRemove ForceRemove X or NoRemove NoRemove X.
      ScriptKey::Removal flag = IsKeyword(t, "NoRemove")      ? ScriptKey::Removal::kNoRemove
                                : IsKeyword(t, "ForceRemove") ? ScriptKey::Removal::kForceRemove
                                                              : ScriptKey::Removal::kNormal;
      // This is checked before the break, so an unquoted Delete is refused wherever a key may
      // start, while a quoted 'Delete' is a plain key name.
      if (IsKeyword(t, "Delete")) return Error(t, "'Delete' is not supported");
      if (flag == ScriptKey::Removal::kNormal) break;
      if (key.removal != ScriptKey::Removal::kNormal) return Error(t, "more than one removal flag");
      key.removal = flag;
      Next();
    }
    const Token& name = Next();
    if (name.kind != Token::Kind::kWord && name.kind != Token::Kind::kQuoted) {
      return Error(name, "expected a key name");
    }
    // This is the check MemoryRegistry applies to each path part, so a bad name fails here, with
    // its line number, instead of at registration.
    std::string problem = KeyNameProblem(name.text);
    if (!problem.empty()) return Error(name, problem);
    key.name = name.text;
    // The default value and the body are both optional, so a bare name makes an empty key. When
    // both appear, the default must come before the body.
    if (Peek().kind == Token::Kind::kEquals) {
      Next();
      Status s = ParseData(&key.default_value);
      if (!s.ok()) return s;
      key.has_default = true;
    }
    if (Peek().kind == Token::Kind::kOpen) {
      Next();
      // Inside a key `values` is non-null, which is what allows val entries in this body.
      Status s = ParseBody(depth + 1, &key.subkeys, &key.values);
      if (!s.ok()) return s;
    }
    keys->push_back(std::move(key));
    return Status();
  }

  // `s 'text'`: the only value type this registry stores.
  Status ParseData(std::string* data) {
    const Token& type = Next();
    if (type.kind != Token::Kind::kWord) return Error(type, "expected a value type");
    if (!NamesEqual(type.text, "s")) {
      return Error(type, "unsupported value type '" + type.text + "'");
    }
    const Token& text = Next();
    if (text.kind != Token::Kind::kQuoted) return Error(text, "expected a quoted value");
    *data = text.text;
    return Status();
  }

  Status Expect(Token::Kind kind, const char* what) {
    const Token& t = Next();
    return t.kind == kind ? Status() : Error(t, std::string("expected ") + what);
  }

  static bool IsKeyword(const Token& t, std::string_view word) {
    return t.kind == Token::Kind::kWord && NamesEqual(t.text, word);
  }

  static const char* RootFullName(const Token& t) {
    if (t.kind != Token::Kind::kWord) return nullptr;
    for (const RootName& r : kRoots) {
      if (NamesEqual(t.text, r.abbreviation) || NamesEqual(t.text, r.full)) {
        return r.full;
      }
    }
    return nullptr;
  }

  const Token& Peek() const { return tokens_[next_]; }
  // Never moves past the end token, so a truncated script cannot overread.
  const Token& Next() {
    const Token& t = tokens_[next_];
    if (t.kind != Token::Kind::kEnd) ++next_;
    return t;
  }

  static Status Error(const Token& at, const std::string& why) {
    return Status(kInvalidData, "registration script line " + std::to_string(at.line) + ": " + why);
  }

  std::string_view text_;
  const Replacements& replacements_;
  std::vector<Token> tokens_;
  // Index of the next unread token; Next never moves it past the kEnd token.
  std::size_t next_ = 0;
};

// The path is the parent plus a backslash and the name, so HKEY_CLASSES_ROOT and CLSID give
// HKEY_CLASSES_ROOT\CLSID. An existing ForceRemove key is deleted first so nothing from before
// survives. Then the key, its default, its values and its subkeys are written in that order, and
// every step after a failure is skipped.
Status RegisterKey(const std::string& parent, const ScriptKey& key, Registry* registry) {
  const std::string path = parent + "\\" + key.name;
  if (key.removal == ScriptKey::Removal::kForceRemove && registry->KeyExists(path)) {
    Status s = registry->DeleteKeyTree(path);
    if (!s.ok()) return s;
  }
  Status s = registry->CreateKey(path);
  if (s.ok() && key.has_default) s = registry->SetValue(path, "", key.default_value);
  for (const ScriptValue& value : key.values) {
    if (s.ok()) s = registry->SetValue(path, value.name, value.data);
  }
  for (const ScriptKey& sub : key.subkeys) {
    if (s.ok()) s = RegisterKey(path, sub, registry);
  }
  return s;
}

// Returns at once when the key is gone, so its subkeys are not visited. Subkeys are handled before
// this key, so the empty test below sees what the recursion left. Results of the deletes are
// ignored.
void UnregisterKey(const std::string& parent, const ScriptKey& key, Registry* registry) {
  const std::string path = parent + "\\" + key.name;
  if (!registry->KeyExists(path)) return;
  for (const ScriptKey& sub : key.subkeys) UnregisterKey(path, sub, registry);
  if (key.removal == ScriptKey::Removal::kNoRemove) return;
  for (const ScriptValue& value : key.values) registry->DeleteValue(path, value.name);
  // A normal key that still has subkeys keeps any values it holds that the script did not declare.
  if (key.removal == ScriptKey::Removal::kForceRemove || registry->SubkeyNames(path).empty()) {
    registry->DeleteKeyTree(path);
  }
}

}  // namespace

// Parses into a local, so `*script` is left untouched when parsing fails.
Status ParseScript(std::string_view text, const Replacements& replacements, Script* script) {
  Script parsed;
  Status s = Parser(text, replacements).Parse(&parsed);
  if (s.ok()) *script = std::move(parsed);
  return s;
}

Status RegisterScript(const Script& script, Registry* registry) {
  for (const ScriptRoot& root : script) {
    for (const ScriptKey& key : root.keys) {
      Status s = RegisterKey(root.root, key, registry);
      if (!s.ok()) return s;
    }
  }
  return Status();
}

void UnregisterScript(const Script& script, Registry* registry) {
  for (const ScriptRoot& root : script) {
    for (const ScriptKey& key : root.keys) UnregisterKey(root.root, key, registry);
  }
}

}  // namespace server
