// Shared helpers of the runtime tests: capturing what the runtime prints
// through its hooks, and a fixture with the runtime started.
#ifndef VORUREZE_TESTS_FST_TEST_SUPPORT_H_
#define VORUREZE_TESTS_FST_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "fst/base/diagnostics.h"
#include "fst/runtime.h"

namespace fst_test {

// While alive, collects what the runtime writes to stderr and stdout
// (through print_stream, print_console and put_char); other streams are
// written as usual.
class OutputCapture {
 public:
  OutputCapture() {
    err_ = &err_text_;
    out_ = &out_text_;
    fst::IoHooks& hooks = fst::io_hooks();
    hooks.print_console = [](const char* format, std::va_list args) {
      return Append(out_, format, args);
    };
    hooks.print_stream = [](std::FILE* stream, const char* format, std::va_list args) {
      if (stream == stderr) return Append(err_, format, args);
      if (stream == stdout) return Append(out_, format, args);
      return std::vfprintf(stream, format, args);
    };
    hooks.put_char = [](int c, std::FILE* stream) {
      if (stream == stderr || stream == stdout) {
        (stream == stderr ? err_ : out_)->push_back(static_cast<char>(c));
        return c;
      }
      return std::fputc(c, stream);
    };
  }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  ~OutputCapture() { fst::reset_io_hooks(); }

  const std::string& err() const { return err_text_; }
  const std::string& out() const { return out_text_; }
  void Clear() {
    err_text_.clear();
    out_text_.clear();
  }

 private:
  static int Append(std::string* to, const char* format, std::va_list args) {
    char buffer[4096];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    to->append(buffer);
    return n;
  }

  static inline std::string* err_ = nullptr;
  static inline std::string* out_ = nullptr;
  std::string err_text_;
  std::string out_text_;
};

// The runtime started; tests that need a fresh label table call
// fst::release_runtime() and fst::init_runtime() themselves.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { fst::init_runtime(); }
};

// Runs `f`, expects FatalError with this message, routine and code, and
// returns what was printed on stderr.
template <typename F>
std::string ExpectFatal(F f, const std::string& message, const std::string& routine, int code) {
  OutputCapture capture;
  try {
    f();
    ADD_FAILURE() << "no FatalError; expected " << message << " in " << routine;
  } catch (const fst::FatalError& e) {
    EXPECT_EQ(message, e.message());
    EXPECT_EQ(routine, e.routine());
    EXPECT_EQ(code, e.code());
  }
  return capture.err();
}

}  // namespace fst_test

#endif  // VORUREZE_TESTS_FST_TEST_SUPPORT_H_
