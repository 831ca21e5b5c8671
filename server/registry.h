// The registry that registration writes to: a tree of keys, each holding
// string values, under a fixed set of root keys.
//
// Paths are backslash-separated and start with a root's full name, for
// example "HKEY_CLASSES_ROOT\CLSID". Key and value names compare without
// regard to ASCII case and keep the case they were created with, as the
// Windows registry does. The default value of a key has the name "".
//
// Registry is the interface the registration script and the type-library
// registration write through; MemoryRegistry is the tree a registry file is
// loaded into (see registry_file.h). Nothing on the lookup path uses either.
//
// Thread safety: none; one registry object per thread.
#ifndef VORUREZE_SERVER_REGISTRY_H_
#define VORUREZE_SERVER_REGISTRY_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/status.h"

namespace server {

inline constexpr char kClassesRoot[] = "HKEY_CLASSES_ROOT";

class Registry {
 public:
  virtual ~Registry() = default;

  // Creates the key and any missing ancestors; an existing key is kept as it is.
  virtual Status CreateKey(std::string_view path) = 0;
  virtual bool KeyExists(std::string_view path) const = 0;
  // The names of the key's direct subkeys, in NameLess order; empty when
  // the key does not exist.
  virtual std::vector<std::string> SubkeyNames(std::string_view path) const = 0;
  // Sets a string value of an existing key, replacing one of the same name.
  virtual Status SetValue(std::string_view path, std::string_view name, std::string_view data) = 0;
  // Fills `*data` and returns true when the key holds the value.
  virtual bool GetValue(std::string_view path, std::string_view name, std::string* data) const = 0;
  // kKeyNotFound when the key or the value does not exist.
  virtual Status DeleteValue(std::string_view path, std::string_view name) = 0;
  // Deletes the key with all its subkeys and values; kKeyNotFound when it
  // does not exist. Root keys cannot be deleted.
  virtual Status DeleteKeyTree(std::string_view path) = 0;
};

// Case-insensitive (ASCII) ordering of key and value names.
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// Whether two key or value names are the same name.
bool NamesEqual(std::string_view a, std::string_view b);

// One key as listed by MemoryRegistry::Keys: its full path and its values,
// the default value (name "") first, then by name.
struct KeyListing {
  std::string path;
  std::vector<std::pair<std::string, std::string>> values;
};

class MemoryRegistry final : public Registry {
 public:
  MemoryRegistry();
  MemoryRegistry(const MemoryRegistry&) = delete;
  MemoryRegistry& operator=(const MemoryRegistry&) = delete;
  ~MemoryRegistry() override;

  Status CreateKey(std::string_view path) override;
  bool KeyExists(std::string_view path) const override;
  std::vector<std::string> SubkeyNames(std::string_view path) const override;
  Status SetValue(std::string_view path, std::string_view name, std::string_view data) override;
  bool GetValue(std::string_view path, std::string_view name, std::string* data) const override;
  Status DeleteValue(std::string_view path, std::string_view name) override;
  Status DeleteKeyTree(std::string_view path) override;

  // Every key below the roots, parents before children and siblings by
  // name, plus each root that holds values. Empty keys are listed too: they
  // exist and must survive a save and load.
  std::vector<KeyListing> Keys() const;

 private:
  struct Key {
    std::map<std::string, std::string, NameLess> values;
    std::map<std::string, std::unique_ptr<Key>, NameLess> subkeys;
  };

  // The key at `path`, or null when it (or a well-formed path) is missing.
  Key* Find(std::string_view path) const;

  std::map<std::string, std::unique_ptr<Key>, NameLess> roots_;
};

// Why `name` cannot be a key name, or empty when it can.
std::string KeyNameProblem(std::string_view name);

}  // namespace server

#endif  // VORUREZE_SERVER_REGISTRY_H_
