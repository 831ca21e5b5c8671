// `vorureze register`, `unregister` and `registry-dump`, end to end through
// the built command line and module.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/dictionary/temp_folder.h"
#include "tests/tools/cli.h"

namespace {

using testing_support::RunCli;
using testing_support::TempFolder;

// Fixture whose temporary folder serves both as the place for registry files and as the working
// directory given to every RunCli call.
class RegisterCommandTest : public ::testing::Test {
 protected:
  // Wraps a path inside the folder in single quotes, the same way the error table below writes
  // '{}/...', so it can be spliced into a command string.
  std::string Quoted(const std::string& name) { return "'" + folder_.PathOf(name) + "'"; }

  TempFolder folder_{"vz_register_command_"};
};

// One registry file goes through the whole cycle: register writes the class entry, registry-dump
// prints it, unregister removes it, and a second dump shows what remains.
TEST_F(RegisterCommandTest, RegisterDumpUnregister) {
  const std::string registry = " --registry " + Quoted("r.reg");
  auto r = RunCli("register" + registry, folder_.path());
  ASSERT_EQ(0, r.status) << r.err;

  r = RunCli("registry-dump" + registry, folder_.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("HKEY_CLASSES_ROOT\\CLSID\\{ECC5F276-69AC-4ee2-8364-D084BB1C3E85}\\"
                       "InprocServer32\n    (default) = "))
      << r.out;
  // The module's folder is not pinned here. The check only requires the default value to end in
  // libvorureze.so directly before the ThreadingModel line.
  EXPECT_NE(std::string::npos, r.out.find("libvorureze.so\n    ThreadingModel = Both\n"));

  ASSERT_EQ(0, RunCli("unregister" + registry, folder_.path()).status);
  r = RunCli("registry-dump" + registry, folder_.path());
  // After unregister, the shared CLSID and TypeLib keys stay behind, empty, and nothing else is
  // listed.
  EXPECT_EQ("HKEY_CLASSES_ROOT\\CLSID\nHKEY_CLASSES_ROOT\\TypeLib\n", r.out);
}

TEST_F(RegisterCommandTest, UsageAndFileErrors) {
  std::ofstream(folder_.PathOf("bad.reg")) << "REGEDIT4\n[HKEY_CLASSES_ROOT\\A\n";
  static const struct {
    const char* args;  // {} stands for the test's folder
    // In this table, 1 goes with argument errors and 2 with failures loading the module or the
    // registry file.
    int status;
    const char* message;
  } kCases[] = {
      {"register --bogus", 1, "unexpected argument '--bogus'"},
      {"register --registry", 1, "--registry needs a value"},
      {"registry-dump --module x", 1, "unexpected argument '--module'"},
      {"register --module '{}/none.so'", 2, "cannot load module"},
      {"unregister --module bad.reg", 2, "cannot load module './bad.reg'"},
      {"register --registry '{}/bad.reg'", 2, "line 2: key line without closing ']'"},
      {"register --registry '{}/no/such/dir.reg'", 2, "No such file or directory"},
      {"registry-dump --registry '{}/missing.reg'", 2,
       "cannot open registry file '{}/missing.reg': No such file or directory"},
      {"registry-dump -- --registry x", 1, "unexpected argument '--registry'"},
      {"registry-dump --registry '{}/bad.reg'", 2, "line 2:"},
  };
  // Each args and message string holds at most one "{}", so replacing only the first occurrence is
  // enough.
  for (const auto& c : kCases) {
    std::string args = c.args;
    if (auto at = args.find("{}"); at != std::string::npos) {
      args.replace(at, 2, folder_.path().string());
    }
    std::string message = c.message;
    if (auto at = message.find("{}"); at != std::string::npos) {
      message.replace(at, 2, folder_.path().string());
    }
    auto r = RunCli(args, folder_.path());
    EXPECT_EQ(c.status, r.status) << args << "\n" << r.err;
    // Only a fragment of stderr is required, not the whole text.
    EXPECT_NE(std::string::npos, r.err.find(message)) << args << "\n" << r.err;
  }
}

}  // namespace
