// Tests: tests/fst/console_test.cpp
#include "fst/base/console.h"

#include <cerrno>
#include <cstring>

#include "fst/base/diagnostics.h"

namespace fst {
namespace {

// File names split at spaces, tabs and newlines only.
constexpr char kNameDelimiters[] = " \t\n";

// `line` holds the current answer line, which next_token splits in place; `last_name` is a copy,
// so it outlives the next read.
struct PromptState {
  char line[kAnswerLineSize] = {};
  char* cursor = line;  // where the next token of `line` starts
  char last_name[kAnswerLineSize] = {};
  bool failed = false;
  bool force_prompt = false;
  std::FILE* script = nullptr;
};

PromptState g_prompt;

// Like strtok on a cursor: for the line "a b\n" it returns "a", then "b", then null. At the end
// the cursor stays on the terminator, so later calls keep returning null until a new line is read.
char* next_token(const char* delimiters) {
  char* p = g_prompt.cursor;
  p += std::strspn(p, delimiters);
  if (*p == '\0') {
    g_prompt.cursor = p;
    return nullptr;
  }
  char* token = p;
  p += std::strcspn(p, delimiters);
  // The delimiter after the token becomes the token's terminator.
  if (*p != '\0') *p++ = '\0';
  g_prompt.cursor = p;
  return token;
}

void forget_line() {
  g_prompt.line[0] = '\0';
  g_prompt.cursor = g_prompt.line;
}

bool stdin_is_terminal() {
  return io_hooks().stdin_is_terminal != nullptr && io_hooks().stdin_is_terminal();
}

}  // namespace

char* read_answer(std::FILE* input, const char* prompt, bool prompt_again, const char* delimiters) {
  char* token = nullptr;
  // A forced prompt drops whatever remains of the current line, so the answer must come from a
  // freshly read line.
  if (g_prompt.force_prompt) {
    g_prompt.force_prompt = false;
    forget_line();
  } else {
    token = next_token(delimiters);
  }
  bool from_stdin = input == stdin;
  while (token == nullptr) {
    if (from_stdin) console_print("%s ", prompt);
    // fgets-style reading keeps the newline, so a blank answer is exactly "\n" and is not echoed.
    char* line = stream_read_line(g_prompt.line, kAnswerLineSize, input);
    if (line == nullptr) {
      forget_line();
      if (!from_stdin) return nullptr;
      // Clearing the end-of-file state lets a later question read a terminal
      // again. This question ends here, though: asking again at the end of a
      // redirected input would loop for ever.
      std::clearerr(stdin);
      return nullptr;
    }
    if (std::strcmp(line, "\n") != 0) {
      if (!from_stdin) {
        console_print(">>> SCRIPT: %s", line);
      } else if (!stdin_is_terminal()) {
        console_print("%s\n", line);
      }
    }
    g_prompt.cursor = g_prompt.line;
    token = next_token(delimiters);
    // From stdin an empty answer ends the question unless `prompt_again` is set; from any other
    // stream the loop reads on until a token or end of input.
    if (token == nullptr && from_stdin && !prompt_again) return nullptr;
  }
  return token;
}

constexpr char kQueryFopen[] = "query_fopen";

std::FILE* query_fopen(const char* mode, std::FILE* input, bool cancel_allowed) {
  // Cleared on every call, so it reports only the most recent call.
  g_prompt.failed = false;
  if (mode == nullptr) fatal_error(FatalKind::kMisuse, "Improper mode", kQueryFopen, 0);
  // "rt" passes; "rx" fails with 'x' as code; "rbx" fails on its third character.
  char kind = mode[0];
  if (kind != 'r' && kind != 'w')
    fatal_error(FatalKind::kMisuse, "Improper mode", kQueryFopen, kind);
  char form = mode[1];
  if (form != '\0' && form != 't' && form != 'b')
    fatal_error(FatalKind::kMisuse, "Improper mode", kQueryFopen, form);
  if (form != '\0' && mode[2] != '\0')
    fatal_error(FatalKind::kMisuse, "Improper mode", kQueryFopen, mode[2]);
  bool reading = kind == 'r';
  bool binary = form == 'b';

  const char* prompt =
      reading
          ? (binary ? "Input file [cancel]:"
                    : (cancel_allowed ? "Input file (- = stdin) [cancel]:" : "Input file [stdin]:"))
          : (binary ? "Output file [cancel]:" : "Output file (- = stdout) [cancel]:");
  // A name already on the current line is used without printing a prompt.
  char* name = next_token(kNameDelimiters);
  if (name == nullptr) name = read_answer(input, prompt, false, kNameDelimiters);

  std::FILE* stream = nullptr;
  if (name == nullptr) {
    if (!(reading && !binary && !cancel_allowed)) {
      console_print("Cancelled.\n");
      return nullptr;
    }
    stream = stdin;
  } else if (!binary && std::strcmp(name, "-") == 0) {
    stream = reading ? stdin : stdout;
  }

  if (stream == nullptr) {
    const char* open_mode = reading ? (binary ? "rb" : "r") : (binary ? "wb" : "w");
    stream = std::fopen(name, open_mode);
    if (stream == nullptr) {
      int error = errno;
      stream_print(stderr, "%s: %s\n", name, std::strerror(error));
      g_prompt.failed = true;
      return nullptr;
    }
    // Only files actually opened are remembered; stdin and stdout leave the previous name in
    // place. snprintf truncates a name longer than the buffer.
    std::snprintf(g_prompt.last_name, sizeof g_prompt.last_name, "%s", name);
  }

  // Each answer is recorded with a leading space, "-" standing for stdin or stdout, so that a
  // replay gives the same choices.
  if (g_prompt.script != nullptr) {
    if (stream == stdin || stream == stdout) {
      stream_print(g_prompt.script, " -");
      stream_print(stderr, "Warning:  Script will not contain stdin keystrokes.\n");
    } else {
      stream_print(g_prompt.script, " %s", g_prompt.last_name);
    }
  }
  return stream;
}

bool query_fopen_failed() { return g_prompt.failed; }
const char* last_opened_file_name() { return g_prompt.last_name; }
void set_force_prompt(bool on) { g_prompt.force_prompt = on; }
void set_script_stream(std::FILE* script) { g_prompt.script = script; }
std::FILE* script_stream() { return g_prompt.script; }

void reset_prompt_state() {
  forget_line();
  g_prompt.last_name[0] = '\0';
  g_prompt.failed = false;
  g_prompt.force_prompt = false;
}

}  // namespace fst
