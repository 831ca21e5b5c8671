// Tests: tests/fst/facade_test.cpp
#include "fst/facade.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace fst {
namespace {

// The copyright signature: 17 characters and the terminating zero byte.
constexpr char kSignature[18] = "Direr Corporation";
constexpr long kSignatureSearchStart = 10;

std::atomic<bool> g_initialized{false};

// Constant-initialised and trivially destructible: it exists before any
// call and nothing tears it down while a lookup may still run on another
// thread during process exit. No heap allocation, so nothing is left behind
// when a host unloads the module.
std::mutex g_runtime_lock;

std::mutex& runtime_lock() { return g_runtime_lock; }

}  // namespace

const char* fst_load_result_text(int code) {
  switch (code) {
    case kFstLoaded: return "loaded";
    case kFstNotInitialized: return "the runtime was not initialised";
    case kFstCannotOpen: return "the file cannot be opened for binary reading";
    case kFstNoNetwork: return "no network could be read from the file";
    case kFstNoSignature: return "the file does not carry the copyright signature";
    default: return "unknown result";
  }
}

int fst_initialize() {
  if (g_initialized.load()) return 0;
  std::lock_guard<std::mutex> hold(runtime_lock());
  g_initialized.store(true);
  return 0;
}

bool fst_has_signature(std::FILE* stream) {
  if (std::fseek(stream, kSignatureSearchStart, SEEK_SET) != 0) return false;
  int c;
  while ((c = std::fgetc(stream)) != EOF && c != static_cast<unsigned char>(kSignature[0])) {
  }
  if (c == EOF) return false;
  char buffer[sizeof kSignature] = {};
  bool stepped_back = std::fseek(stream, -1, SEEK_CUR) == 0;
  if (stepped_back && std::fread(buffer, 1, sizeof buffer, stream) < sizeof buffer) return false;
  if (std::strncmp(buffer, kSignature, sizeof kSignature) != 0) return false;
  return std::fseek(stream, 0, SEEK_SET) == 0;
}

int fst_load(FstAnalyser** analyser, const char* path) {
  *analyser = nullptr;
  if (!g_initialized.load()) return kFstNotInitialized;
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) return kFstCannotOpen;
  bool signed_file = fst_has_signature(stream);
  std::fclose(stream);
  if (!signed_file) return kFstNoSignature;
  // The network reader is not part of this build yet: a signed file still
  // yields no network.
  return kFstNoNetwork;
}

int fst_free(FstAnalyser* analyser) {
  (void)analyser;
  return 0;
}

int fst_lookup(FstAnalyser* analyser, std::vector<std::string>* results, const char* word) {
  (void)results;
  (void)word;
  if (analyser == nullptr) return 0;
  std::lock_guard<std::mutex> hold(runtime_lock());
  return 0;
}

}  // namespace fst
