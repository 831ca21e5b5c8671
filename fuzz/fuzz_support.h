// What the fuzz targets share: the input handed to a reader as a file, the
// runtime started afresh for each input, and a cap on search work.
//
// Each target runs one input at a time in one process; nothing here is
// thread-safe.
#ifndef VORUREZE_FUZZ_FUZZ_SUPPORT_H_
#define VORUREZE_FUZZ_FUZZ_SUPPORT_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fst/facade.h"
#include "fst/search/lookup.h"

namespace fuzz {

// The lookup's budget bounds what a search delivers, but a search that
// delivers nothing runs to the product's step limit of 16 M steps: an
// epsilon cycle with no final state on it, or a host word of 100,000
// repetition marks on the sample analysers (0.3 s in a release build, 13 s
// under the fuzz build's instrumentation). The targets end a lookup after
// this many steps instead, so that such an input costs milliseconds and
// the fuzzer keeps looking for other faults.
constexpr long kStepLimit = 1000;

// An in-memory file whose path the readers open like any other; rewritten
// for every input.
class InputFile {
 public:
  explicit InputFile(const char* name) {
    fd_ = memfd_create(name, 0);
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Replaces the content; returns the path.
  const std::string& Write(std::string_view bytes) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    return path_;
  }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// The runtime started for one input and torn down after it (labels, heaps,
// buffers released), so that no input sees what an earlier one interned.
// REQUIRES: every analyser loaded in its lifetime is freed before it ends.
class FreshRuntime {
 public:
  explicit FreshRuntime(long step_limit = kStepLimit) {
    if (fst::fst_initialize() != 0) std::abort();
    fst::init_lookup();
    fst::set_search_step_limit(step_limit);
  }
  FreshRuntime(const FreshRuntime&) = delete;
  FreshRuntime& operator=(const FreshRuntime&) = delete;
  ~FreshRuntime() { fst::fst_shutdown(); }
};

// Splits the input into a word and the rest: byte 0 gives the word's length
// (at most 31), the word follows, the rest is the payload.
struct WordAndRest {
  std::string word;
  std::string_view rest;
};
inline WordAndRest SplitWord(const std::uint8_t* data, std::size_t size) {
  WordAndRest out;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  if (all.empty()) return out;
  std::size_t n = static_cast<unsigned char>(all[0]) & 31;
  all.remove_prefix(1);
  n = n < all.size() ? n : all.size();
  out.word.assign(all.substr(0, n));
  // A zero byte ends the word as the lookup sees it.
  if (std::size_t nul = out.word.find('\0'); nul != std::string::npos) out.word.resize(nul);
  out.rest = all.substr(n);
  return out;
}

}  // namespace fuzz

#endif  // VORUREZE_FUZZ_FUZZ_SUPPORT_H_
