/*
 * Tests the console's file query and answer reading: query_fopen checks its mode, maps "-" to the
 * standard streams, and either cancels on no answer or falls back to stdin. It records opened
 * names to the script stream and reports open failures. read_answer splits input lines into tokens
 * and keeps the rest of a line for later questions, echoing each line read with a ">>> SCRIPT: "
 * prefix. Standard input reads go through io_hooks, which the tests replace. The leftover tokens
 * are shared state between calls, so the fixture resets them around each test.
 */
#include "fst/base/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/fst/test_support.h"

namespace {

using fst_test::OutputCapture;

// An input stream holding `text`, read as the answers to the prompts.
class ConsoleTest : public ::testing::Test {
 protected:
  // Resetting both before and after each test stops leftover tokens, the forced-prompt flag or a
  // script stream from one test leaking into the next.
  void SetUp() override { fst::reset_prompt_state(); }
  void TearDown() override {
    if (input_ != nullptr) std::fclose(input_);
    fst::set_script_stream(nullptr);
    fst::reset_prompt_state();
  }
  // Each call replaces input_, so tests that call this more than once close the previous stream
  // and null input_ first; otherwise TearDown would close only the last stream.
  std::FILE* Input(const std::string& text) {
    input_ = std::tmpfile();
    std::fputs(text.c_str(), input_);
    std::rewind(input_);
    return input_;
  }
  static std::string TempPath(const char* leaf) {
    return ::testing::TempDir() + "console_test_" + leaf;
  }

  std::FILE* input_ = nullptr;
};

TEST_F(ConsoleTest, ImproperModes) {
  static const struct {
    const char* mode;
    int code;
  } kCases[] = {{"ra", 'a'}, {"x", 'x'}, {"", 0}, {"w+", '+'}, {"rbx", 'x'}};
  for (const auto& c : kCases) {
    fst_test::ExpectFatal([&] { fst::query_fopen(c.mode, Input(""), true); }, "Improper mode",
                          "query_fopen", c.code);
    std::fclose(input_);
    input_ = nullptr;
  }
}

TEST_F(ConsoleTest, DashNamesTheStandardStreams) {
  OutputCapture capture;
  EXPECT_EQ(stdin, fst::query_fopen("r", Input("-\n"), true));
  std::fclose(input_);
  EXPECT_EQ(stdout, fst::query_fopen("wt", Input("-\n"), true));
  EXPECT_FALSE(fst::query_fopen_failed());
  EXPECT_EQ(">>> SCRIPT: -\n>>> SCRIPT: -\n", capture.out());
}

TEST_F(ConsoleTest, NoAnswer) {
  static const struct {
    const char* mode;
    bool cancel_allowed;
    // Only plain "r" without cancel falls back to stdin; "rb" without cancel, and every case with
    // cancel allowed, gives null and prints "Cancelled.".
    std::FILE* want;
  } kCases[] = {
      {"r", true, nullptr}, {"r", false, stdin},   {"rb", false, nullptr},
      {"w", true, nullptr}, {"wb", true, nullptr},
  };
  for (const auto& c : kCases) {
    OutputCapture capture;
    EXPECT_EQ(c.want, fst::query_fopen(c.mode, Input(""), c.cancel_allowed)) << c.mode;
    EXPECT_EQ(c.want == nullptr ? "Cancelled.\n" : "", capture.out()) << c.mode;
    EXPECT_FALSE(fst::query_fopen_failed()) << c.mode;
    std::fclose(input_);
    input_ = nullptr;
  }
}

TEST_F(ConsoleTest, OpensRecordsAndReportsFailures) {
  std::string path = TempPath("written");
  std::FILE* script = std::tmpfile();
  fst::set_script_stream(script);
  OutputCapture capture;
  // Two names on one line: the second answers the next question.
  std::string missing = TempPath("missing/none");
  // The second name stays queued and answers the next query_fopen on the same stream.
  std::FILE* out = fst::query_fopen("w", Input(path + " " + missing + "\n"), true);
  ASSERT_NE(nullptr, out);
  std::fclose(out);
  EXPECT_EQ(path, fst::last_opened_file_name());
  // The open fails on a missing directory. The name is reported with the system's error text, the
  // failure flag is set, and the last opened name keeps the earlier success.
  EXPECT_EQ(nullptr, fst::query_fopen("rb", input_, true));
  EXPECT_TRUE(fst::query_fopen_failed());
  EXPECT_EQ(missing + ": No such file or directory\n", capture.err());
  EXPECT_EQ(path, fst::last_opened_file_name());

  std::rewind(script);
  char recorded[256] = {};
  std::fread(recorded, 1, sizeof recorded - 1, script);
  // Only the name that was opened reaches the script stream; the failed one does not.
  EXPECT_EQ(" " + path, recorded);
  std::fclose(script);
  std::remove(path.c_str());
}

TEST_F(ConsoleTest, ReadAnswerWalksTokensAndEchoesScriptLines) {
  OutputCapture capture;
  // The empty line produces no echo. The line of spaces is echoed but gives no token, so reading
  // moves on to "three".
  std::FILE* in = Input("one two\n\n   \nthree\n");
  EXPECT_STREQ("one", fst::read_answer(in, "?", false, " \n"));
  EXPECT_STREQ("two", fst::read_answer(in, "?", false, " \n"));
  EXPECT_STREQ("three", fst::read_answer(in, "?", false, " \n"));
  EXPECT_EQ(nullptr, fst::read_answer(in, "?", false, " \n"));
  EXPECT_EQ(">>> SCRIPT: one two\n>>> SCRIPT:    \n>>> SCRIPT: three\n", capture.out());
}

TEST_F(ConsoleTest, ForcePromptDropsTheRestOfTheLine) {
  OutputCapture capture;
  std::FILE* in = Input("a b\nc\n");
  EXPECT_STREQ("a", fst::read_answer(in, "?", false, " \n"));
  // With the prompt forced, the unread "b" is discarded and the answer comes from the next line.
  fst::set_force_prompt(true);
  EXPECT_STREQ("c", fst::read_answer(in, "?", false, " \n"));
}

// Standard input that has ended must end the question even when asking
// again is allowed; otherwise the prompt would repeat for ever.
TEST_F(ConsoleTest, EndOfStandardInputEndsTheQuestion) {
  OutputCapture capture;
  // The counter is static because the hook must be a captureless lambda.
  static int reads = 0;
  reads = 0;
  fst::io_hooks().read_line = [](char*, int, std::FILE*) -> char* {
    ++reads;
    return nullptr;
  };
  // A single read returning null ends the question, even though asking again is allowed.
  EXPECT_EQ(nullptr, fst::read_answer(stdin, "Name:", true, " \n"));
  EXPECT_EQ(1, reads);
  EXPECT_EQ("Name: ", capture.out());
}

TEST_F(ConsoleTest, StandardInputAnswersAreEchoedUnlessATerminal) {
  static const char* kLines[] = {"\n", "x y\n"};
  static int next = 0;
  for (bool terminal : {false, true}) {
    OutputCapture capture;
    next = 0;
    fst::io_hooks().read_line = [](char* buffer, int size, std::FILE*) -> char* {
      std::snprintf(buffer, size, "%s", kLines[next++]);
      return buffer;
    };
    // The unary plus turns the lambda into a plain function pointer; a null hook means stdin is
    // treated as not a terminal.
    fst::io_hooks().stdin_is_terminal = terminal ? +[] { return true; } : nullptr;
    // The empty first answer is asked again.
    EXPECT_STREQ("x", fst::read_answer(stdin, "Q", true, " \n"));
    // Both runs prompt twice, because the empty first answer is asked again. Only when stdin is
    // not a terminal do the read lines also appear in the output.
    EXPECT_EQ(terminal ? "Q Q " : "Q Q x y\n\n", capture.out());
    fst::reset_prompt_state();
  }
}

}  // namespace
