#include "fst/facade.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fst/model/net_object.h"
#include "fst/model/network_pools.h"
#include "tests/dictionary/temp_folder.h"
#include "tests/fst/lookup_support.h"

namespace {

using testing_support::TempFolder;

// The signature as it stands in a file: 17 characters and a zero byte.
const std::string kSigned("Direr Corporation\0", 18);

std::string WriteFile(const TempFolder& folder, const std::string& name, const std::string& bytes) {
  std::string path = folder.PathOf(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(nullptr, f);
  if (f != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// Open file descriptors of this process (-1 where the system does not list
// them).
long OpenFiles() {
  std::error_code error;
  std::filesystem::directory_iterator fds("/proc/self/fd", error);
  if (error) return -1;
  long n = 0;
  for ([[maybe_unused]] const auto& fd : fds) ++n;
  return n;
}

// Runs alone in a fresh process, before anything has started the runtime.
TEST(FacadeDeathTest, LoadBeforeInitializeIsCode1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TempFolder folder("vz_facade_");
        std::string path = WriteFile(folder, "any.fst", std::string(10, 'x') + kSigned);
        fst::FstAnalyser* a = reinterpret_cast<fst::FstAnalyser*>(&folder);
        int code = fst::fst_load(&a, path.c_str());
        std::_Exit(code == 1 && a == nullptr ? 0 : 10 + code);
      },
      ::testing::ExitedWithCode(0), "");
}

class FacadeTest : public fst_test::LookupTest {
 protected:
  int Load(const std::string& bytes) {
    std::string path = WriteFile(folder_, "t.fst", bytes);
    fst::FstAnalyser* a = reinterpret_cast<fst::FstAnalyser*>(this);
    int code = fst::fst_load(&a, path.c_str());
    if (code != 0) {
      EXPECT_EQ(nullptr, a) << "no handle unless loaded";
    }
    fst::fst_free(a);
    return code;
  }
  TempFolder folder_{"vz_facade_"};
};

TEST_F(FacadeTest, Signature) {
  static const struct {
    const char* what;
    std::string bytes;
    int want;
  } kCases[] = {
      {"empty file", "", fst::kFstNoSignature},
      {"shorter than offset 10", "Direr", fst::kFstNoSignature},
      {"no D after offset 10", std::string(40, 'x'), fst::kFstNoSignature},
      {"signature before offset 10", "xx" + kSigned + std::string(20, 'x'), fst::kFstNoSignature},
      {"a D at offset 12 first", std::string(12, 'x') + "D" + kSigned, fst::kFstNoSignature},
      {"no zero after it", std::string(10, 'x') + "Direr Corporation!", fst::kFstNoSignature},
      {"cut short by the end", std::string(10, 'x') + "Direr Corp", fst::kFstNoSignature},
      // Signed, but the bytes before are no header: the first four bytes
      // (the file length) are zero.
      {"signed at offset 10", std::string(10, '\0') + kSigned, fst::kFstNoNetwork},
      {"signed at offset 30", std::string(30, '\0') + kSigned, fst::kFstNoNetwork},
  };
  for (const auto& c : kCases) {
    fst_test::OutputCapture capture;
    EXPECT_EQ(c.want, Load(c.bytes)) << c.what;
  }
}

TEST_F(FacadeTest, MissingFileAndNullHandle) {
  fst::FstAnalyser* a = reinterpret_cast<fst::FstAnalyser*>(this);
  EXPECT_EQ(fst::kFstCannotOpen, fst::fst_load(&a, folder_.PathOf("missing.fst").c_str()));
  EXPECT_EQ(nullptr, a);
  EXPECT_EQ(0, fst::fst_free(nullptr));
  EXPECT_STREQ("the file does not carry the copyright signature", fst::fst_load_result_text(4));
}

TEST_F(FacadeTest, SignatureCheckRewindsTheStream) {
  std::string path = WriteFile(folder_, "s.fst", std::string(10, 'x') + kSigned + "tail");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  EXPECT_TRUE(fst::fst_has_signature(f));
  EXPECT_EQ(0, std::ftell(f));
  std::fclose(f);
}

TEST_F(FacadeTest, LoadsAWrittenFileAndLooksUp) {
  std::string bytes = fst_test::NetworkFileBytes(
      {fst_test::PairsNetwork({{"cats", "cat+pl"}, {"cat", "cat+sg"}, {"cat", "cat+v"}})});
  std::string path = WriteFile(folder_, "cat.fst", bytes);
  fst::FstAnalyser* a = nullptr;
  ASSERT_EQ(fst::kFstLoaded, fst::fst_load(&a, path.c_str()));
  ASSERT_NE(nullptr, a);
  std::vector<std::string> got;
  EXPECT_EQ(2, fst::fst_lookup(a, &got, "cat"));
  EXPECT_EQ(1, fst::fst_lookup(a, &got, "cats"));
  EXPECT_EQ(0, fst::fst_lookup(a, &got, "ca"));
  EXPECT_EQ(std::vector<std::string>({"cat+sg", "cat+v", "cat+pl"}), got);
  EXPECT_EQ(0, fst::fst_free(a));
}

TEST_F(FacadeTest, PropertiesTravelThroughTheFile) {
  fst::Network* main = fst_test::BuildNetwork(2, {1}, {{0, "x", 1}, {0, "1", 1}, {0, "y", 1}});
  fst::Object* names = fst::make_object(fst::kObjectSequence, "test");
  names->sequence = fst::make_sequence(fst::kObjectString, "test");
  names->sequence->length = 1;
  names->sequence->strings = static_cast<fst::FatChar**>(std::calloc(1, sizeof(fst::FatChar*)));
  names->sequence->strings[0] = fst::THIN_TO_FAT("y");
  fst::ADD_PROP(main, fst::THIN_TO_FAT("BLOCKING-SYMBOLS"), names, fst::free_object_value);
  fst::Network* lower = fst_test::BuildNetwork(2, {1}, {{0, "x", 1}});
  fst::Object* one = fst::make_object(fst::kObjectInteger, "test");
  one->integer = 1;
  fst::ADD_PROP(lower, fst::THIN_TO_FAT("VECTORIZE-N"), one, fst::free_object_value);
  std::string path = WriteFile(folder_, "p.fst", fst_test::NetworkFileBytes({main, lower}));

  fst_test::OutputCapture capture;
  fst::FstAnalyser* a = nullptr;
  ASSERT_EQ(fst::kFstLoaded, fst::fst_load(&a, path.c_str()));
  EXPECT_EQ("", capture.err()) << "the cascade network was vectorized";
  ASSERT_NE(nullptr, a->cascade);
  EXPECT_NE(nullptr, a->cascade->nets[0]->uprange_map);
  std::vector<std::string> got;
  fst::fst_lookup(a, &got, "&");
  EXPECT_EQ(std::vector<std::string>({"x", "1"}), got) << "y blocks, the digit does not";
  fst::fst_free(a);
}

TEST_F(FacadeTest, DamagedFilesFailWithCode3AndLeaveTheRuntimeReady) {
  std::string good = fst_test::NetworkFileBytes(
      {fst_test::PairsNetwork({{"ab", "AB"}}), fst_test::PairsNetwork({{"ab", "X"}})});
  // The header length is the big-endian 16 bits at offset 11.
  std::size_t header =
      (static_cast<unsigned char>(good[11]) << 8) | static_cast<unsigned char>(good[12]);
  // A second network count (offset 15, the low byte) with a record that
  // declares no state: the vector entry would be empty.
  std::string no_state = good;
  no_state[15] = static_cast<char>(no_state[15] + 1);
  no_state += '\0';
  static const struct {
    const char* what;
    std::size_t keep;  // bytes of `good` kept
    const std::string* bytes;
  } kCases[] = {
      {"header only", header, &good},
      {"first record cut", header + 4, &good},
      {"last byte missing", good.size() - 1, &good},
      {"third record declares no state", 0, &no_state},
  };
  const long open_files = OpenFiles();
  for (const auto& c : kCases) {
    std::string bytes = c.keep == 0 ? *c.bytes : c.bytes->substr(0, c.keep);
    fst_test::OutputCapture capture;
    EXPECT_EQ(fst::kFstNoNetwork, Load(bytes)) << c.what;
    EXPECT_NE("", capture.err()) << c.what << ": the reader says why";
    EXPECT_EQ(fst::default_network_pools(), fst::current_network_pools()) << c.what;
    // The next load works.
    fst::FstAnalyser* a = nullptr;
    ASSERT_EQ(fst::kFstLoaded, fst::fst_load(&a, WriteFile(folder_, "g.fst", good).c_str()));
    std::vector<std::string> got;
    fst::fst_lookup(a, &got, "ab");
    EXPECT_EQ(std::vector<std::string>({"AB"}), got) << c.what;
    fst::fst_free(a);
  }
  EXPECT_EQ(open_files, OpenFiles()) << "every file was closed";
}

}  // namespace

namespace {

TEST_F(FacadeTest, ShutdownWaitsForTheLastAnalyser) {
  std::string path = WriteFile(folder_, "cat.fst",
                               fst_test::NetworkFileBytes({fst_test::PairsNetwork({{"cat", "cat+sg"}})}));
  ASSERT_EQ(0, fst::fst_initialize());
  fst::FstAnalyser* a = nullptr;
  ASSERT_EQ(fst::kFstLoaded, fst::fst_load(&a, path.c_str()));
  fst::fst_shutdown();  // an analyser is alive: nothing may go
  std::vector<std::string> got;
  EXPECT_EQ(1, fst::fst_lookup(a, &got, "cat"));
  fst::fst_free(a);

  fst::fst_shutdown();  // now everything goes, and the runtime starts again
  EXPECT_EQ(fst::kFstNotInitialized, fst::fst_load(&a, path.c_str()));
  ASSERT_EQ(0, fst::fst_initialize());
  ASSERT_EQ(fst::kFstLoaded, fst::fst_load(&a, path.c_str()));
  got.clear();
  EXPECT_EQ(1, fst::fst_lookup(a, &got, "cat"));
  EXPECT_EQ(std::vector<std::string>({"cat+sg"}), got);
  fst::fst_free(a);
}

TEST_F(FacadeTest, ACountMismatchFailsTheLoadInsteadOfLeavingAnEmptyNetwork) {
  std::string bytes = fst_test::NetworkFileBytes({fst_test::PairsNetwork({{"cat", "cat+sg"}})});
  // The record's last byte is its byte count; one off is a mismatch.
  bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fst::kFstNoNetwork, Load(bytes));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("byte count mismatch"));
  // The runtime is ready for the next file.
  bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
  EXPECT_EQ(fst::kFstLoaded, Load(bytes));
}

}  // namespace
