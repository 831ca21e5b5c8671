/*
 * Tests the REGEDIT4 text format and file sessions. FormatRegistryText writes a MemoryRegistry as
 * text, and ParseRegistryText reads it back. Damaged text is rejected with kRegistryCorrupt and a
 * message starting "line N:". RegistryFileSession locks the file on Open, exposes registry() for
 * edits, writes the file only on Commit, and releases the lock on Commit. LoadRegistryFile reads a
 * file without a session and, unlike Open, does not create a missing one.
 */
#include "server/registry_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/dictionary/temp_folder.h"
#include "tests/tools/cli.h"

namespace server {
namespace {

using testing_support::Slurp;
using testing_support::TempFolder;

void Write(const std::string& path, const std::string& text) {
  // Binary mode keeps the bytes exactly as given, with no newline translation.
  std::ofstream(path, std::ios::binary) << text;
}

// A ']' in a key name goes into the header unescaped. Backslashes and double quotes in names and
// data are backslash-escaped. A tab and UTF-8 bytes stay literal, and the default value is written
// as @.
TEST(RegistryTextTest, FormatsEveryKeyAndEscapesQuotesAndBackslashes) {
  MemoryRegistry r;
  ASSERT_TRUE(r.CreateKey("HKEY_CLASSES_ROOT\\Empty").ok());
  ASSERT_TRUE(r.CreateKey("HKEY_CLASSES_ROOT\\K]ey").ok());
  ASSERT_TRUE(r.SetValue("HKEY_CLASSES_ROOT\\K]ey", "", "C:\\dir\\\"q\"").ok());
  ASSERT_TRUE(r.SetValue("HKEY_CLASSES_ROOT\\K]ey", "n\\\"", "tab\there, caf\xC3\xA9").ok());
  const std::string text = FormatRegistryText(r);
  EXPECT_EQ(
      "REGEDIT4\n"
      "\n[HKEY_CLASSES_ROOT\\Empty]\n"
      "\n[HKEY_CLASSES_ROOT\\K]ey]\n"
      "@=\"C:\\\\dir\\\\\\\"q\\\"\"\n"
      "\"n\\\\\\\"\"=\"tab\there, caf\xC3\xA9\"\n",
      text);

  MemoryRegistry back;
  ASSERT_TRUE(ParseRegistryText(text, &back).ok());
  // A round trip must reproduce the text byte for byte.
  EXPECT_EQ(text, FormatRegistryText(back));
}

TEST(RegistryTextTest, AcceptsCrLfCommentsBlankLinesAndRepeatedKeys) {
  MemoryRegistry r;
  // CRLF line ends, ';' comment lines, blank lines and trailing spaces after a key header are all
  // accepted. A repeated [A] section adds to the key's values instead of replacing them.
  Status s = ParseRegistryText(
      "REGEDIT4\r\n\r\n; a comment\r\n[HKEY_CLASSES_ROOT\\A]  \r\n@=\"1\"\r\n"
      "[HKEY_CLASSES_ROOT\\B]\r\n[HKEY_CLASSES_ROOT\\A]\r\n\"v\"=\"2\"\r\n",
      &r);
  ASSERT_TRUE(s.ok()) << s.message();
  std::string data;
  EXPECT_TRUE(r.GetValue("HKEY_CLASSES_ROOT\\A", "", &data) && data == "1");
  EXPECT_TRUE(r.GetValue("HKEY_CLASSES_ROOT\\A", "v", &data) && data == "2");
  EXPECT_TRUE(r.KeyExists("HKEY_CLASSES_ROOT\\B"));
  EXPECT_TRUE(ParseRegistryText("", &r).ok());  // what locking a missing file leaves
}

TEST(RegistryTextTest, DamagedTextIsRejectedWithItsLine) {
  static const struct {
    const char* text;
    const char* where;
  } kCases[] = {
      {"REGEDIT5\n", "line 1:"},
      {"\n", "line 1:"},
      {"Windows Registry Editor Version 5.00\n", "line 1:"},
      {"REGEDIT4\n@=\"x\"\n", "line 2:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A\n", "line 2:"},
      {"REGEDIT4\n[-HKEY_CLASSES_ROOT\\A]\n", "line 2:"},
      {"REGEDIT4\n[HKEY_NOWHERE\\A]\n", "line 2:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\\\A]\n", "line 2:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"open\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"bad\\n\"\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"ends in \\\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=dword:00000001\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=hex:01,02\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"v\"\"x\"\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"x\" trailing\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"v=\"x\"\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\nv=\"x\"\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\n", "line 3:"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"\x01\"\n", "line 3:"},
  };
  for (const auto& c : kCases) {
    MemoryRegistry r;
    Status s = ParseRegistryText(c.text, &r);
    EXPECT_EQ(kRegistryCorrupt, s.code()) << c.text;
    // The message must start with the expected "line N:" prefix, not merely contain it.
    EXPECT_EQ(0u, s.message().find(c.where)) << c.text << " -> " << s.message();
  }
  static const char kNul[] = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"a\0b\"\n";
  MemoryRegistry r;
  // The explicit length keeps the embedded NUL inside the string. Building it from the char
  // pointer alone would stop at the NUL.
  Status s = ParseRegistryText(std::string(kNul, sizeof kNul - 1), &r);
  EXPECT_EQ(kRegistryCorrupt, s.code());
  EXPECT_EQ("line 3: NUL byte in the file", s.message());
}

class RegistryFileSessionTest : public ::testing::Test {
 protected:
  TempFolder folder_{"vz_registry_file_"};
  // This member is initialised after folder_ because it is declared after it. The file itself does
  // not exist until a test creates it.
  std::string path_ = folder_.PathOf("test.reg");
};

TEST_F(RegistryFileSessionTest, MissingFileIsCreatedOnlyWhenSomethingIsWritten) {
  {
    RegistryFileSession session;
    ASSERT_TRUE(session.Open(path_).ok());
    // Open creates a missing file so that it has something to lock. An abandoned session, or one
    // committed with an empty registry, removes that file again.
    EXPECT_TRUE(std::filesystem::exists(path_));  // created to be locked
  }
  EXPECT_EQ(0, folder_.Count());  // abandoned: gone again
  {
    RegistryFileSession session;
    ASSERT_TRUE(session.Open(path_).ok());
    ASSERT_TRUE(session.Commit().ok());
  }
  EXPECT_EQ(0, folder_.Count());  // committed but empty: gone again

  RegistryFileSession session;
  ASSERT_TRUE(session.Open(path_).ok());
  ASSERT_TRUE(session.registry().CreateKey("HKEY_CLASSES_ROOT\\K").ok());
  ASSERT_TRUE(session.Commit().ok());
  EXPECT_EQ("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\K]\n", Slurp(path_));
  // Commit leaves only the target file, with no temporary file beside it.
  EXPECT_EQ(1, folder_.Count());  // no temporary file left beside it
}

TEST_F(RegistryFileSessionTest, UncommittedChangesAreDropped) {
  Write(path_, "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\K]\n");
  {
    RegistryFileSession session;
    ASSERT_TRUE(session.Open(path_).ok());
    ASSERT_TRUE(session.registry().DeleteKeyTree("HKEY_CLASSES_ROOT\\K").ok());
  }
  // The key was deleted without a Commit, so the file still has its original bytes.
  EXPECT_EQ("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\K]\n", Slurp(path_));
}

TEST_F(RegistryFileSessionTest, SecondSessionWaitsThenReportsTheLock) {
  RegistryFileSession first;
  ASSERT_TRUE(first.Open(path_).ok());
  RegistryFileSession second;
  // While the first session holds the lock, a second Open with 50 as its wait fails with
  // kLockViolation. After the first Commit, the same Open succeeds.
  EXPECT_EQ(kLockViolation, second.Open(path_, 50).code());
  ASSERT_TRUE(first.Commit().ok());
  EXPECT_TRUE(second.Open(path_, 50).ok());
}

TEST_F(RegistryFileSessionTest, UnusableFilesAreClearErrors) {
  Write(path_, "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"open\n");
  RegistryFileSession session;
  Status s = session.Open(path_);
  EXPECT_EQ(kRegistryCorrupt, s.code());
  // The message names the file before the line number.
  EXPECT_NE(std::string::npos, s.message().find("test.reg': line 3: unterminated")) << s.message();

  // A file one byte over kMaxRegistryFileBytes counts as corrupt. A directory, or a path inside a
  // missing folder, counts as an I/O failure.
  std::filesystem::resize_file(path_, kMaxRegistryFileBytes + 1);
  EXPECT_EQ(kRegistryCorrupt, RegistryFileSession().Open(path_).code());
  EXPECT_EQ(kRegistryIoFailed, RegistryFileSession().Open(folder_.path().string()).code());
  EXPECT_EQ(kRegistryIoFailed, RegistryFileSession().Open(folder_.PathOf("no/such.reg")).code());

  MemoryRegistry r;
  // For LoadRegistryFile, a missing file gives kKeyNotFound instead of being created.
  EXPECT_EQ(kKeyNotFound, LoadRegistryFile(folder_.PathOf("missing.reg"), &r).code());
  EXPECT_EQ(kRegistryCorrupt, LoadRegistryFile(path_, &r).code());
}

}  // namespace
}  // namespace server
