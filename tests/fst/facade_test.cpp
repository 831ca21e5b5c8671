#include "fst/facade.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fst/base/heap.h"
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
// them). Not on Windows: there the path reaches, under Wine, the descriptors
// of the emulator's own process, which it opens and closes as it likes; a
// file left open is caught there by its removal failing instead.
long OpenFiles() {
#ifdef _WIN32
  return -1;
#else
  std::error_code error;
  std::filesystem::directory_iterator fds("/proc/self/fd", error);
  if (error) return -1;
  long n = 0;
  for ([[maybe_unused]] const auto& fd : fds) ++n;
  return n;
#endif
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
  // A file of one network is laid out straight from its arc code, which is
  // read ahead in large pieces: a cut there must still be met where it is.
  const std::string lone = fst_test::NetworkFileBytes(
      {fst_test::PairsNetwork({{"abc", "ABC"}, {"abd", "X"}, {"b", "Y"}})});
  const struct {
    const char* what;
    std::size_t keep;  // bytes of `good` kept
    const std::string* bytes;
  } kCases[] = {
      {"header only", header, &good},
      {"first record cut", header + 4, &good},
      {"last byte missing", good.size() - 1, &good},
      {"third record declares no state", 0, &no_state},
      {"lone network cut in its arcs", lone.size() - 6, &lone},
      {"lone network without its last byte", lone.size() - 1, &lone},
  };
  const long open_files = OpenFiles();
  for (const auto& c : kCases) {
    std::string bytes = c.keep == 0 ? *c.bytes : c.bytes->substr(0, c.keep);
    fst_test::OutputCapture capture;
    EXPECT_EQ(fst::kFstNoNetwork, Load(bytes)) << c.what;
    EXPECT_NE("", capture.err()) << c.what << ": the reader says why";
    if (c.bytes == &lone) {
      EXPECT_NE(std::string::npos, capture.err().find("end-of-file")) << c.what;
    }
    // Windows refuses to remove a file that is still open.
    std::error_code removed;
    EXPECT_TRUE(std::filesystem::remove(folder_.PathOf("t.fst"), removed))
        << c.what << ": " << removed.message();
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

namespace {

// Every block a load takes fails in turn: each failed load is code 3 with
// the memory report, leaves no file open (and, under LeakSanitizer, no
// memory), and the next load and lookup work.
TEST_F(FacadeTest, APoolBlockThatCannotBeHadFailsTheLoadCleanly) {
  std::string path = WriteFile(
      folder_, "oom.fst",
      fst_test::NetworkFileBytes({fst_test::PairsNetwork({{"cat", "cat+sg"}, {"cats", "cat+pl"}})}));
  const long open_files = OpenFiles();
  int failed = 0;
  for (long n = 1; n < 200; ++n) {
    fst::FstAnalyser* a = nullptr;
    int code;
    std::string err;
    {
      fst_test::OutputCapture capture;
      fst::fail_allocation_after(n);
      code = fst::fst_load(&a, path.c_str());
      fst::fail_allocation_after(0);
      err = capture.err();
    }
    if (code == fst::kFstLoaded) {
      fst::fst_free(a);
      break;
    }
    ++failed;
    EXPECT_EQ(fst::kFstNoNetwork, code) << "block " << n;
    EXPECT_EQ(nullptr, a);
    EXPECT_NE(std::string::npos, err.find("memory")) << "block " << n << ": " << err;
    ASSERT_EQ(fst::kFstLoaded, fst::fst_load(&a, path.c_str())) << "after block " << n;
    std::vector<std::string> got;
    EXPECT_EQ(1, fst::fst_lookup(a, &got, "cats"));
    EXPECT_EQ(std::vector<std::string>({"cat+pl"}), got);
    fst::fst_free(a);
  }
  EXPECT_GT(failed, 0) << "a load takes at least one block";
  EXPECT_EQ(open_files, OpenFiles());
}

// A lookup whose word needs a longer token buffer than the runtime has, when
// that memory cannot be had: the lookup fails as out of memory with nothing
// appended, and the next lookup works.
TEST_F(FacadeTest, ABufferThatCannotGrowFailsTheLookup) {
  std::string path = WriteFile(folder_, "grow.fst",
                               fst_test::NetworkFileBytes({fst_test::PairsNetwork({{"cat", "cat+sg"}})}));
  fst::FstAnalyser* a = nullptr;
  ASSERT_EQ(fst::kFstLoaded, fst::fst_load(&a, path.c_str()));
  // Longer than any word looked up before in this process.
  std::string word(1 << 20, 'c');
  std::vector<std::string> got = {"kept"};
  {
    fst_test::OutputCapture capture;
    fst::fail_allocation_after(1);
    EXPECT_EQ(fst::kFstLookupOutOfMemory, fst::fst_lookup(a, &got, word.c_str()));
    fst::fail_allocation_after(0);
    EXPECT_NE(std::string::npos, capture.err().find("Out of memory")) << capture.err();
  }
  EXPECT_EQ(std::vector<std::string>({"kept"}), got);
  EXPECT_EQ(0, fst::fst_lookup(a, &got, word.c_str()));
  EXPECT_EQ(1, fst::fst_lookup(a, &got, "cat"));
  EXPECT_EQ(std::vector<std::string>({"kept", "cat+sg"}), got);
  fst::fst_free(a);
}

// The file changes between the signature check and the read. A stream
// already open keeps a removed file's bytes; a file cut or overwritten
// there fails as a damaged one. The file is closed either way and the next
// load works.
std::string g_hook_bytes;
bool g_hook_remove = false;

TEST_F(FacadeTest, AFileChangedAfterTheSignatureCheck) {
  const std::string good =
      fst_test::NetworkFileBytes({fst_test::PairsNetwork({{"cat", "cat+sg"}})});
  std::string garbage = good.substr(0, 40) + std::string(good.size() - 40, '\xff');
  static const struct {
    const char* what;
    bool remove;
    std::string bytes;
    int code;
  } kCases[] = {
      {"removed", true, "", fst::kFstLoaded},
      {"cut after the header", false, good.substr(0, 40), fst::kFstNoNetwork},
      {"emptied", false, "", fst::kFstNoNetwork},
      {"overwritten", false, garbage, fst::kFstNoNetwork},
  };
  const long open_files = OpenFiles();
  for (const auto& c : kCases) {
    std::string path = WriteFile(folder_, "moving.fst", good);
    g_hook_remove = c.remove;
    g_hook_bytes = c.bytes;
    fst::fst_set_after_signature_hook([](const char* p) {
      if (g_hook_remove) {
        std::remove(p);
      } else if (std::FILE* f = std::fopen(p, "r+b")) {
        // In place, so that the stream open on it sees the change.
        std::fwrite(g_hook_bytes.data(), 1, g_hook_bytes.size(), f);
        std::fclose(f);
        std::filesystem::resize_file(p, g_hook_bytes.size());
      }
    });
    fst::FstAnalyser* a = nullptr;
    std::string err;
    int code;
    {
      fst_test::OutputCapture capture;
      code = fst::fst_load(&a, path.c_str());
      err = capture.err();
    }
    fst::fst_set_after_signature_hook(nullptr);
    EXPECT_EQ(c.code, code) << c.what;
    if (code == fst::kFstLoaded) {
      EXPECT_EQ("", err) << c.what;
      std::vector<std::string> got;
      fst::fst_lookup(a, &got, "cat");
      EXPECT_EQ(std::vector<std::string>({"cat+sg"}), got) << c.what;
    } else {
      EXPECT_NE("", err) << c.what << ": the reader says why";
    }
    fst::fst_free(a);
    path = WriteFile(folder_, "moving.fst", good);
    ASSERT_EQ(fst::kFstLoaded, fst::fst_load(&a, path.c_str())) << c.what << ": the next load";
    fst::fst_free(a);
  }
  EXPECT_EQ(open_files, OpenFiles());
}

}  // namespace
