// `vorureze lookup` as a host: the module is copied into a temp folder with
// a dictionary built there by dict-build, and the command loads that copy
// with dlopen, so the service finds the dictionary beside its module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/dictionary/temp_folder.h"
#include "tests/tools/cli.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCli;

class LookupCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(VZ_BIN_DIR "/libvorureze.so", dir_.PathOf("libvorureze.so"));
    std::ofstream(dir_.PathOf("es.tsv"), std::ios::binary)
        << "ni\xC3\xB1o\t<e>ni\xC3\xB1o 1</e>\n"
           "Ni\xC3\xB1o\t<e>ni\xC3\xB1o 2</e>\n"
           "casa\t<e>casa</e>\n";
    auto r = RunCli("dict-build --lang ES '" + dir_.PathOf("es.tsv") + "' -o '" +
                        dir_.PathOf("test.dic") + "'",
                    dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }

  testing_support::CliResult Lookup(const std::string& args, const std::string* in = nullptr) {
    return RunCli("lookup --module '" + dir_.PathOf("libvorureze.so") + "' " + args, dir_.path(),
                  in);
  }

  testing_support::TempFolder dir_{"vz_lookup_"};
};

TEST_F(LookupCommandTest, PrintsOneLinePerWord) {
  auto r = Lookup("--dic test.dic NIÑO perro casa");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "<e>niño 1</e><e>niño 2</e><NEWLINE></NEWLINE>\n"
            "\n"
            "<e>casa</e><NEWLINE></NEWLINE>\n");
  // No analyser beside the module: a warning, and the lookup goes on.
  EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
}

TEST_F(LookupCommandTest, ReadsWordsFromStandardInput) {
  std::string words = "casa\r\nniño\n";
  auto r = Lookup("--dic test.dic", &words);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "<e>casa</e><NEWLINE></NEWLINE>\n<e>niño 1</e><e>niño 2</e><NEWLINE></NEWLINE>\n");
}

TEST_F(LookupCommandTest, FailuresAndUsage) {
  auto missing = Lookup("--dic absent.dic casa");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find(dir_.PathOf("absent.dic")), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");

  auto no_module = RunCli("lookup --module '" + dir_.PathOf("nothing.so") + "' casa", dir_.path());
  EXPECT_EQ(no_module.status, 2);
  EXPECT_NE(no_module.err.find("nothing.so"), std::string::npos) << no_module.err;

  EXPECT_EQ(Lookup("--dic").status, 1);
  EXPECT_EQ(Lookup("--bogus casa").status, 1);
  auto help = RunCli("lookup --help", dir_.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: vorureze lookup"), std::string::npos);
}

}  // namespace
