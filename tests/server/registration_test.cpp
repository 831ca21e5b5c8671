/*
 * Tests COM-server registration at three levels: RegisterServer and UnregisterServer on a
 * MemoryRegistry, their file-backed forms RegisterServerInFile and UnregisterServerInFile, and the
 * built module's DllRegisterServer and DllUnregisterServer exports, which write to the file named
 * by kRegistryVariable. Results are compared as FormatRegistryText dumps or against a golden file.
 * The type-library helpers are also tested on their own: Interface keys, HELPDIR, HelpFolderOf and
 * GuidToString.
 */
#include "server/registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system.h"
#include "server/registry_file.h"
#include "server/type_library.h"
#include "service/interfaces.h"
#include "tests/dictionary/temp_folder.h"
#include "tests/tools/cli.h"

namespace server {
namespace {

using testing_support::Slurp;
using testing_support::TempFolder;

// A fixed module path for the in-memory tests; no library is loaded from it.
constexpr char kModule[] = "/opt/vorureze/libvorureze.so";
// Its GUID spells "4ee2" in lowercase while GuidToString writes "4EE2". Registry lookups ignore
// case, so both spellings name the same key.
constexpr char kClassKey[] = "HKEY_CLASSES_ROOT\\CLSID\\{ECC5F276-69AC-4ee2-8364-D084BB1C3E85}";

std::string Dump(const MemoryRegistry& r) { return FormatRegistryText(r); }

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Sets VORUREZE_REGISTRY for one test and removes it afterwards.
class ScopedRegistryVariable {
 public:
  explicit ScopedRegistryVariable(const std::string& value) {
    platform::SetEnvironment(kRegistryVariable, value);
  }
  // Copying is disabled so that exactly one object unsets the variable.
  ScopedRegistryVariable(const ScopedRegistryVariable&) = delete;
  ScopedRegistryVariable& operator=(const ScopedRegistryVariable&) = delete;
  // The variable is unset, not restored, so a test that uses this class leaves it unset
  // afterwards.
  ~ScopedRegistryVariable() { platform::UnsetEnvironment(kRegistryVariable); }
};

// Registration through the built module's own exports, the way a host runs
// it; the file must hold exactly the class, ProgID and type-library entries.
TEST(RegistrationTest, ModuleExportsWriteTheGoldenEntriesAndRemoveThem) {
  TempFolder folder("vz_registration_");
  const std::string file = folder.PathOf("registry.reg");
  ScopedRegistryVariable variable(file);
  platform::DynamicLibrary module;
  std::string error;
  ASSERT_TRUE(module.Open(VZ_BIN_DIR "/libvorureze.so", &error)) << error;
  // The exports are found by name and cast to functions that take no arguments and return an
  // HRESULT.
  auto do_register = reinterpret_cast<HRESULT (*)()>(module.Symbol("DllRegisterServer"));
  auto do_unregister = reinterpret_cast<HRESULT (*)()>(module.Symbol("DllUnregisterServer"));
  ASSERT_NE(nullptr, do_register);
  ASSERT_NE(nullptr, do_unregister);

  ASSERT_EQ(S_OK, do_register());
  // The module writes its own canonical folder into the file. Replacing that folder with
  // /MODULE_FOLDER/ makes the comparison independent of where the build lives.
  const std::string folder_of_module = std::filesystem::canonical(VZ_BIN_DIR).string() + "/";
  EXPECT_EQ(Slurp(VZ_SOURCE_DIR "/tests/server/golden_registration.reg"),
            ReplaceAll(Slurp(file), folder_of_module, "/MODULE_FOLDER/"));

  ASSERT_EQ(S_OK, do_unregister());
  // Unregistering leaves the file in place, holding only the two shared keys, now empty.
  EXPECT_EQ("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID]\n\n[HKEY_CLASSES_ROOT\\TypeLib]\n",
            Slurp(file));
}

// The stray subkey and the Extra value must disappear, because the class key is deleted and
// rebuilt. The second registration must also add no duplicate entries.
TEST(RegistrationTest, RegisteringTwiceLeavesOneSetAndRebuildsTheClassKey) {
  MemoryRegistry r;
  ASSERT_TRUE(RegisterServer(kModule, &r).ok());
  const std::string once = Dump(r);
  ASSERT_TRUE(r.CreateKey(std::string(kClassKey) + "\\Stray\\Deeper").ok());
  ASSERT_TRUE(r.SetValue(std::string(kClassKey) + "\\InprocServer32", "Extra", "x").ok());
  ASSERT_TRUE(RegisterServer(kModule, &r).ok());
  EXPECT_EQ(once, Dump(r));
}

// An unrelated class and a version 2.0 entry under a TypeLib GUID must survive. After registering
// and then unregistering twice, the dump must equal the one taken before.
TEST(RegistrationTest, UnregisteringKeepsSharedKeysAndOtherServers) {
  MemoryRegistry r;
  const std::string other_class =
      "HKEY_CLASSES_ROOT\\CLSID\\{00000000-1111-2222-3333-444444444444}";
  const std::string other_version =
      "HKEY_CLASSES_ROOT\\TypeLib\\{42C6594D-381A-4F8C-BE6E-796330E7859E}\\2.0\\0\\win32";
  ASSERT_TRUE(r.CreateKey(other_class).ok());
  ASSERT_TRUE(r.CreateKey(other_version).ok());
  ASSERT_TRUE(r.SetValue(other_version, "", "/elsewhere/v2.so").ok());
  const std::string before = Dump(r);

  ASSERT_TRUE(RegisterServer(kModule, &r).ok());
  UnregisterServer(kModule, &r);
  EXPECT_EQ(before, Dump(r));
  UnregisterServer(kModule, &r);  // again: nothing left to remove, no failure
  EXPECT_EQ(before, Dump(r));
}

TEST(RegistrationTest, FailedRegistrationLeavesTheFileAsItWas) {
  TempFolder folder("vz_registration_");
  const std::string file = folder.PathOf("registry.reg");
  // A path the registry file cannot hold (a line break) fails half way,
  // after the script's first keys were written in memory.
  Status s = RegisterServerInFile(file, "/bad\npath/libvorureze.so");
  // The write is refused in memory, so no file, not even a lock file, is left in the folder.
  EXPECT_EQ(E_INVALIDARG, s.code());
  EXPECT_EQ(0, folder.Count());

  // A dword value is unsupported, so loading this file fails. Both operations must report
  // kRegistryCorrupt and leave its bytes untouched.
  const std::string damaged = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=dword:1\n";
  std::ofstream(file, std::ios::binary) << damaged;
  EXPECT_EQ(kRegistryCorrupt, RegisterServerInFile(file, kModule).code());
  EXPECT_EQ(kRegistryCorrupt, UnregisterServerInFile(file, kModule).code());
  EXPECT_EQ(damaged, Slurp(file));
}

// With the variable unset, the path is the module folder plus vorureze.reg, and an empty folder
// gives "". An empty variable counts as unset, and only a non-empty value is used.
TEST(RegistrationTest, RegistryFilePathPrefersTheVariable) {
  platform::UnsetEnvironment(kRegistryVariable);
  EXPECT_EQ("/mod/vorureze.reg", RegistryFilePath("/mod/"));
  EXPECT_EQ("", RegistryFilePath(""));
  {
    ScopedRegistryVariable variable("");
    EXPECT_EQ("/mod/vorureze.reg", RegistryFilePath("/mod/"));
  }
  ScopedRegistryVariable variable("/chosen.reg");
  EXPECT_EQ("/chosen.reg", RegistryFilePath("/mod/"));
}

TEST(TypeLibraryTest, AutomationInterfacesGetKeysThatOnlyTheirLibraryRemoves) {
  TypeLibraryInfo library = VorurezeTypeLibrary();
  // By default every interface is marked as not automation, so each flag is set here by hand.
  for (auto& itf : library.interfaces) EXPECT_FALSE(itf.automation) << itf.name;
  library.interfaces[1].automation = true;  // as if IRizIreService were [oleautomation]
  const std::string key = "HKEY_CLASSES_ROOT\\Interface\\" + GuidToString(IID_IRizIreService);
  const std::string foreign =
      "HKEY_CLASSES_ROOT\\Interface\\" + GuidToString(IID_IEnumDataExchangeType);

  MemoryRegistry r;
  ASSERT_TRUE(r.CreateKey(foreign + "\\TypeLib").ok());
  // A pre-existing Interface key whose TypeLib default names a different library GUID.
  // Unregistering must leave it alone.
  ASSERT_TRUE(r.SetValue(foreign + "\\TypeLib", "", "{00000000-0000-0000-0000-000000000000}").ok());
  ASSERT_TRUE(RegisterTypeLibrary(library, "C:\\x\\v.dll", &r).ok());
  std::string data;
  EXPECT_TRUE(r.GetValue(key, "", &data) && data == "IRizIreService");
  EXPECT_TRUE(r.GetValue(key + "\\ProxyStubClsid32", "", &data) &&
              data == "{00020424-0000-0000-C000-000000000046}");
  EXPECT_TRUE(r.GetValue(key + "\\TypeLib", "Version", &data) && data == "1.0");
  // HELPDIR is the module path with the file name removed, trailing backslash kept.
  EXPECT_TRUE(r.GetValue("HKEY_CLASSES_ROOT\\TypeLib\\" + GuidToString(LIBID_VORUREZELib) +
                             "\\1.0\\HELPDIR",
                         "", &data) &&
              data == "C:\\x\\");

  library.interfaces[0].automation = true;  // its key names another library
  UnregisterTypeLibrary(library, &r);
  EXPECT_FALSE(r.KeyExists(key));
  EXPECT_TRUE(r.KeyExists(foreign));
  // The library's own Interface key and its whole TypeLib entry are removed, while the key of the
  // other library survives.
  EXPECT_FALSE(r.KeyExists("HKEY_CLASSES_ROOT\\TypeLib\\" + GuidToString(LIBID_VORUREZELib)));
}

TEST(TypeLibraryTest, HelpFolderAndGuidText) {
  static const struct {
    const char* path;
    const char* folder;
  } kCases[] = {
      {"/a/b/lib.so", "/a/b/"}, {"C:\\x\\v.dll", "C:\\x\\"}, {"C:v.dll", "C:"}, {"lib.so", ""}};
  // The folder runs up to and including the last '/' or '\', or a drive colon ("C:v.dll" gives
  // "C:"). A bare file name gives "".
  for (const auto& c : kCases) EXPECT_EQ(c.folder, HelpFolderOf(c.path)) << c.path;
  // GUID text is in braces with uppercase hex digits.
  EXPECT_EQ("{ECC5F276-69AC-4EE2-8364-D084BB1C3E85}", GuidToString(CLSID_RizIreVorurezeObject));
}

}  // namespace
}  // namespace server
