/*
 * Tests the diagnostics: fatal_error prints one "** ERROR: message in 'routine' (code) **" line to
 * stderr, then throws a FatalError that carries the kind, message, routine and code. warning
 * prints a single "% Warning:" line. out_of_memory and unexpected_end_of_file choose the memory
 * and read kinds. With every io hook null, the print and read functions return fixed values. The
 * hooks are process-wide, so the last test restores them.
 */
#include "fst/base/diagnostics.h"

#include <gtest/gtest.h>

#include "tests/fst/test_support.h"

namespace {

using fst_test::OutputCapture;

// The runtime lives inside a host process: a fatal error must print its line
// and unwind, never prompt on stdin or exit.
TEST(DiagnosticsTest, FatalErrorPrintsOneLineAndThrows) {
  bool waited = false;
  // A static pointer lets the captureless lambda hook reach this test's local flag.
  static bool* waited_flag = &waited;
  OutputCapture capture;
  fst::io_hooks().wait_key = [] {
    *waited_flag = true;
    return -1;
  };
  try {
    fst::fatal_error(fst::FatalKind::kMisuse, "POS out of range", "nv_extract", 5);
    FAIL() << "fatal_error returned";
  } catch (const fst::FatalError& e) {
    EXPECT_EQ(fst::FatalKind::kMisuse, e.kind());
    EXPECT_EQ("POS out of range", e.message());
    EXPECT_EQ("nv_extract", e.routine());
    EXPECT_EQ(5, e.code());
    EXPECT_STREQ("POS out of range in 'nv_extract' (5)", e.what());
  }
  EXPECT_EQ("** ERROR: POS out of range in 'nv_extract' (5) **\n", capture.err());
  EXPECT_EQ("", capture.out());
  EXPECT_FALSE(waited);
}

TEST(DiagnosticsTest, ReportTexts) {
  {
    OutputCapture capture;
    fst::warning("NET_labels unspecified", "SIGMA", 0);
    EXPECT_EQ("% Warning: NET_labels unspecified in 'SIGMA' (0)\n", capture.err());
  }
  EXPECT_EQ(
      "** ERROR: Out of memory in 'MAKE_NV' (0) **\n",
      fst_test::ExpectFatal([] { fst::out_of_memory("MAKE_NV"); }, "Out of memory", "MAKE_NV", 0));
  // For an end of file, the text checked is the bare message without the "** ERROR" frame.
  EXPECT_EQ("Unexpected end-of-file\n",
            fst_test::ExpectFatal([] { fst::unexpected_end_of_file("GET_HEADER"); },
                                  "Unexpected end-of-file", "GET_HEADER", 0));
}

// The kind the facade turns into its result code, as the helpers choose it.
TEST(DiagnosticsTest, HelpersChooseTheirKinds) {
  static const struct {
    void (*raise)();
    fst::FatalKind kind;
  } kCases[] = {
      {[] { fst::out_of_memory("MAKE_NV"); }, fst::FatalKind::kMemory},
      {[] { fst::unexpected_end_of_file("GET_HEADER"); }, fst::FatalKind::kRead},
  };
  OutputCapture capture;
  for (const auto& c : kCases) {
    try {
      c.raise();
      ADD_FAILURE() << "no FatalError";
    } catch (const fst::FatalError& e) {
      EXPECT_EQ(c.kind, e.kind()) << e.what();
    }
  }
}

TEST(DiagnosticsTest, NullHooksGiveTheirFixedResults) {
  fst::IoHooks& hooks = fst::io_hooks();
  // A default IoHooks nulls every hook. Printing then counts 0 characters, put_char returns its
  // character, read_line gives null, and read_char and wait_key give -1.
  hooks = fst::IoHooks{};
  char buffer[8];
  EXPECT_EQ(0, fst::console_print("x%d", 1));
  EXPECT_EQ(0, fst::stream_print(stderr, "x%d", 1));
  EXPECT_EQ('q', fst::stream_put_char('q', stdout));
  EXPECT_EQ(nullptr, fst::stream_read_line(buffer, sizeof buffer, stdin));
  EXPECT_EQ(-1, fst::stream_read_char(stdin));
  EXPECT_EQ(-1, fst::console_wait_key());
  // A fatal error still throws when nothing can be printed.
  EXPECT_THROW(fst::fatal_error(fst::FatalKind::kFormat, "m", "r", 0), fst::FatalError);
  // Restoring the default hooks is needed; otherwise later tests in the process would print and
  // read nothing.
  fst::reset_io_hooks();
  EXPECT_NE(nullptr, hooks.print_stream);
}

}  // namespace
