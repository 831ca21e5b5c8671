/*
 * Tests MemoryRegistry, an in-memory key tree addressed by backslash paths under named roots. Key
 * and value names ignore case and keep the spelling first used. Keys() lists every key below the
 * roots, parents before children, siblings sorted by name without regard to case, and the default
 * value first. Bad paths and data are refused with E_INVALIDARG, name length and depth are
 * limited, and deletes remove whole subtrees.
 */
#include "server/registry.h"

#include <gtest/gtest.h>

#include <string>

namespace server {
namespace {

constexpr char kClsid[] = "HKEY_CLASSES_ROOT\\CLSID";

TEST(MemoryRegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  MemoryRegistry r;
  ASSERT_TRUE(r.CreateKey("HKEY_CLASSES_ROOT\\CLSID\\{Ab}").ok());
  ASSERT_TRUE(r.CreateKey("hkey_classes_root\\clsid\\{aB}\\Sub").ok());
  ASSERT_TRUE(r.SetValue("HKEY_CLASSES_ROOT\\clsid\\{AB}", "Name", "one").ok());
  ASSERT_TRUE(r.SetValue("HKEY_CLASSES_ROOT\\CLSID\\{ab}", "NAME", "two").ok());

  // "{aB}" found the existing "{Ab}", so only one subkey exists, still spelled as first created.
  EXPECT_EQ(std::vector<std::string>{"{Ab}"}, r.SubkeyNames(kClsid));
  std::string data;
  ASSERT_TRUE(r.GetValue("HKEY_CLASSES_ROOT\\CLSID\\{AB}", "name", &data));
  EXPECT_EQ("two", data);
  // The roots themselves are not listed, so the three keys are CLSID, {Ab} and Sub. Setting NAME
  // overwrote the data of Name but kept its spelling.
  auto keys = r.Keys();
  ASSERT_EQ(3u, keys.size());
  EXPECT_EQ("HKEY_CLASSES_ROOT\\CLSID\\{Ab}", keys[1].path);
  ASSERT_EQ(1u, keys[1].values.size());
  EXPECT_EQ("Name", keys[1].values[0].first);
}

TEST(MemoryRegistryTest, KeysListParentsFirstSiblingsByNameDefaultValueFirst) {
  MemoryRegistry r;
  for (const char* k : {"HKEY_CLASSES_ROOT\\b", "HKEY_CLASSES_ROOT\\A\\z",
                        "HKEY_CLASSES_ROOT\\a\\Y", "HKEY_LOCAL_MACHINE\\s"}) {
    ASSERT_TRUE(r.CreateKey(k).ok()) << k;
  }
  ASSERT_TRUE(r.SetValue("HKEY_CLASSES_ROOT\\b", "x", "2").ok());
  ASSERT_TRUE(r.SetValue("HKEY_CLASSES_ROOT\\b", "", "1").ok());
  std::vector<std::string> paths;
  for (const KeyListing& k : r.Keys()) paths.push_back(k.path);
  // "A" and "a" are the same key. Y comes before z because sorting ignores case, and
  // HKEY_CLASSES_ROOT comes before HKEY_LOCAL_MACHINE.
  EXPECT_EQ((std::vector<std::string>{"HKEY_CLASSES_ROOT\\A", "HKEY_CLASSES_ROOT\\A\\Y",
                                      "HKEY_CLASSES_ROOT\\A\\z", "HKEY_CLASSES_ROOT\\b",
                                      "HKEY_LOCAL_MACHINE\\s"}),
            paths);
  auto b = r.Keys()[3];
  ASSERT_EQ(2u, b.values.size());
  // The default value is listed first even though it was set after "x".
  EXPECT_EQ("", b.values[0].first);
  EXPECT_EQ("x", b.values[1].first);
}

TEST(MemoryRegistryTest, RejectsBadPathsAndData) {
  static const struct {
    const char* path;
    const char* name;
    const char* data;
  } kCases[] = {
      {"", "", "x"},
      {"HKEY_NOWHERE\\a", "", "x"},
      {"HKEY_CLASSES_ROOT\\", "", "x"},
      {"HKEY_CLASSES_ROOT\\\\a", "", "x"},
      {"HKEY_CLASSES_ROOT\\a\nb", "", "x"},
      {"HKEY_CLASSES_ROOT\\ok", "line\nbreak", "x"},
      {"HKEY_CLASSES_ROOT\\ok", "", "line\nbreak"},
      {"HKEY_CLASSES_ROOT\\ok", "", "bell\a"},
  };
  // Each case must fail at CreateKey or at SetValue: an empty path, an unknown root, an empty path
  // component, or a control character such as a newline or bell in the path, name or data.
  for (const auto& c : kCases) {
    MemoryRegistry r;
    Status created = r.CreateKey(c.path);
    Status set = created.ok() ? r.SetValue(c.path, c.name, c.data) : created;
    EXPECT_EQ(E_INVALIDARG, set.code()) << c.path << " / " << c.name << " / " << c.data;
  }
}

TEST(MemoryRegistryTest, RejectsOverlongNamesAndDeepPaths) {
  MemoryRegistry r;
  // A component of 255 characters is accepted and one of 256 is refused. A depth of the root plus
  // 511 subkeys is accepted, and one more level is refused.
  EXPECT_TRUE(r.CreateKey(std::string(kClsid) + "\\" + std::string(255, 'k')).ok());
  EXPECT_FALSE(r.CreateKey(std::string(kClsid) + "\\" + std::string(256, 'k')).ok());
  std::string deep = "HKEY_CLASSES_ROOT";
  for (int i = 1; i < 512; ++i) deep += "\\k";
  EXPECT_TRUE(r.CreateKey(deep).ok());
  EXPECT_EQ(E_INVALIDARG, r.CreateKey(deep + "\\k").code());
}

TEST(MemoryRegistryTest, DeleteKeyTreeAndDeleteValue) {
  MemoryRegistry r;
  ASSERT_TRUE(r.CreateKey("HKEY_CLASSES_ROOT\\CLSID\\x\\y").ok());
  ASSERT_TRUE(r.SetValue(kClsid, "v", "1").ok());

  // Deleting a missing value gives kKeyNotFound. Value names ignore case, so "V" deletes "v". A
  // root cannot be deleted.
  EXPECT_EQ(kKeyNotFound, r.DeleteValue(kClsid, "w").code());
  EXPECT_TRUE(r.DeleteValue(kClsid, "V").ok());
  EXPECT_EQ(E_INVALIDARG, r.DeleteKeyTree("HKEY_CLASSES_ROOT").code());
  EXPECT_EQ(kKeyNotFound, r.DeleteKeyTree("HKEY_CLASSES_ROOT\\nope").code());
  // Deleting X removes x together with y and leaves CLSID. SetValue on the deleted key fails
  // instead of recreating it.
  EXPECT_TRUE(r.DeleteKeyTree("HKEY_CLASSES_ROOT\\CLSID\\X").ok());
  EXPECT_TRUE(r.KeyExists(kClsid));
  EXPECT_FALSE(r.KeyExists("HKEY_CLASSES_ROOT\\CLSID\\x\\y"));
  EXPECT_EQ(kKeyNotFound, r.SetValue("HKEY_CLASSES_ROOT\\CLSID\\x", "", "1").code());
}

}  // namespace
}  // namespace server
