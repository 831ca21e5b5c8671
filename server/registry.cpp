// Tests: tests/server/registry_test.cpp
#include "server/registry.h"

#include <algorithm>

namespace server {
namespace {

// The fixed set of roots every MemoryRegistry starts with. A path whose first name is not among
// them is refused.
constexpr const char* kRootNames[] = {kClassesRoot, "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                      "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

// The Windows registry's own limits on name lengths, in characters; bytes
// here, which is stricter for non-ASCII names and harmless.
constexpr std::size_t kMaxKeyName = 255;
// SetValue checks value names against this limit; key names are limited by kMaxKeyName through
// KeyNameProblem.
constexpr std::size_t kMaxValueName = 16383;
// The Windows registry's depth limit. It also bounds the recursion that lists
// and destroys the tree, whatever a damaged file asks for.
constexpr std::size_t kMaxDepth = 512;

// ASCII-only uppercase: bytes outside a to z, including non-ASCII bytes, compare exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A registry file is line based: a line break cannot be stored, and the
// other control characters would only make the file unreadable. Tab is
// allowed; it is common in text values.
bool HasControlCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // The unsigned cast keeps bytes from 0x80 up, such as UTF-8 sequences, out of the control
    // range.
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
  });
}

Status InvalidArgument(const std::string& what) { return Status(E_INVALIDARG, what); }

// Splits a path into its names; the first must be a root.
Status SplitPath(std::string_view path, std::vector<std::string>* names) {
  // Every part, the root included, must pass KeyNameProblem, so a leading, trailing or doubled
  // backslash gives an empty part and fails. "HKEY_CLASSES_ROOT\CLSID" gives the two names
  // HKEY_CLASSES_ROOT and CLSID.
  names->clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find('\\', start);
    std::string_view name =
        path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    std::string problem = KeyNameProblem(name);
    if (!problem.empty()) {
      return InvalidArgument("invalid key path '" + std::string(path) + "': " + problem);
    }
    // The test comes before the append, so at most kMaxDepth names are accepted, counting the
    // root.
    if (names->size() == kMaxDepth) {
      return InvalidArgument("key path deeper than 512 levels");
    }
    names->emplace_back(name);
    if (end == std::string_view::npos) return Status();
    start = end + 1;
  }
}

Status NotFound(std::string_view path) {
  return Status(kKeyNotFound, "no key '" + std::string(path) + "'");
}

}  // namespace

bool NameLess::operator()(const std::string& a, const std::string& b) const {
  // Compares uppercased bytes, so "a" and "A" are equivalent. A map keyed with NameLess therefore
  // holds one entry for both and keeps the case of the name first inserted.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Upper(x) < Upper(y); });
}

bool NamesEqual(std::string_view a, std::string_view b) {
  // Names of different lengths differ at once; otherwise the bytes are compared after uppercasing.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

std::string KeyNameProblem(std::string_view name) {
  if (name.empty()) return "empty key name";
  if (name.size() > kMaxKeyName) return "key name longer than 255 bytes";
  if (name.find('\\') != std::string_view::npos) return "backslash in a key name";
  if (HasControlCharacter(name)) return "control character in a key name";
  return std::string();
}

MemoryRegistry::MemoryRegistry() {
  for (const char* root : kRootNames) roots_.emplace(root, std::make_unique<Key>());
}

MemoryRegistry::~MemoryRegistry() = default;

// Returns null for a malformed path, an unknown root or any missing step. The root and each subkey
// are looked up without regard to case through the NameLess maps.
MemoryRegistry::Key* MemoryRegistry::Find(std::string_view path) const {
  std::vector<std::string> names;
  if (!SplitPath(path, &names).ok()) return nullptr;
  auto root = roots_.find(names[0]);
  if (root == roots_.end()) return nullptr;
  Key* key = root->second.get();
  for (std::size_t i = 1; i < names.size(); ++i) {
    auto sub = key->subkeys.find(names[i]);
    if (sub == key->subkeys.end()) return nullptr;
    key = sub->second.get();
  }
  return key;
}

Status MemoryRegistry::CreateKey(std::string_view path) {
  std::vector<std::string> names;
  Status s = SplitPath(path, &names);
  if (!s.ok()) return s;
  auto root = roots_.find(names[0]);
  // An unknown root is an argument error rather than kKeyNotFound, because a root can never be
  // created.
  if (root == roots_.end()) return InvalidArgument("unknown root key '" + names[0] + "'");
  Key* key = root->second.get();
  for (std::size_t i = 1; i < names.size(); ++i) {
    // operator[] inserts a null slot for a missing name, which is filled here. Existing keys, and
    // the case of their names, are left as they are.
    auto& slot = key->subkeys[names[i]];
    if (slot == nullptr) slot = std::make_unique<Key>();
    key = slot.get();
  }
  return Status();
}

bool MemoryRegistry::KeyExists(std::string_view path) const { return Find(path) != nullptr; }

std::vector<std::string> MemoryRegistry::SubkeyNames(std::string_view path) const {
  std::vector<std::string> names;
  if (Key* key = Find(path)) {
    for (const auto& sub : key->subkeys) names.push_back(sub.first);
  }
  return names;
}

Status MemoryRegistry::SetValue(std::string_view path, std::string_view name,
                                std::string_view data) {
  // Name and data are checked before the key is looked up, so a bad value fails the same way
  // whether or not the key exists. An empty name sets the default value.
  if (name.size() > kMaxValueName) return InvalidArgument("value name too long");
  if (HasControlCharacter(name)) return InvalidArgument("control character in a value name");
  if (HasControlCharacter(data)) {
    return InvalidArgument("control character in the data of value '" + std::string(name) + "'");
  }
  Key* key = Find(path);
  if (key == nullptr) return NotFound(path);
  key->values[std::string(name)] = std::string(data);
  return Status();
}

bool MemoryRegistry::GetValue(std::string_view path, std::string_view name,
                              std::string* data) const {
  Key* key = Find(path);
  if (key == nullptr) return false;
  auto value = key->values.find(std::string(name));
  if (value == key->values.end()) return false;
  *data = value->second;
  return true;
}

Status MemoryRegistry::DeleteValue(std::string_view path, std::string_view name) {
  Key* key = Find(path);
  if (key == nullptr) return NotFound(path);
  if (key->values.erase(std::string(name)) == 0) {
    return Status(kKeyNotFound,
                  "no value '" + std::string(name) + "' in '" + std::string(path) + "'");
  }
  return Status();
}

Status MemoryRegistry::DeleteKeyTree(std::string_view path) {
  std::vector<std::string> names;
  Status s = SplitPath(path, &names);
  if (!s.ok()) return s;
  // Only a root has a single name, so roots are refused here.
  if (names.size() == 1) return InvalidArgument("a root key cannot be deleted");
  // The parent is the path up to its last backslash, so "HKEY_CLASSES_ROOT\CLSID\X" gives
  // "HKEY_CLASSES_ROOT\CLSID". Erasing the child's unique_ptr frees its whole subtree.
  std::string_view parent = path.substr(0, path.rfind('\\'));
  Key* key = Find(parent);
  if (key == nullptr || key->subkeys.erase(names.back()) == 0) return NotFound(path);
  return Status();
}

std::vector<KeyListing> MemoryRegistry::Keys() const {
  std::vector<KeyListing> out;
  // Paths are at most kMaxDepth names long, so the recursion is bounded.
  auto visit = [&out](auto& self, const std::string& path, const Key& key, bool list) -> void {
    if (list) {
      KeyListing listing{path, {}};
      // The map orders "" (the default value) before every other name.
      for (const auto& [name, data] : key.values) listing.values.emplace_back(name, data);
      out.push_back(std::move(listing));
    }
    // Each child is visited right after its parent and in NameLess order, which gives parents
    // first and siblings by name. Every subkey is listed, empty or not.
    for (const auto& [name, sub] : key.subkeys) self(self, path + "\\" + name, *sub, true);
  };
  // A root is listed only when it holds values, but its subkeys are walked either way.
  for (const auto& [name, root] : roots_) visit(visit, name, *root, !root->values.empty());
  return out;
}

}  // namespace server
