// The runtime's interactive file opener and answer reader, for command-line
// use: a file name is taken from the current input line or asked for with a
// prompt, and the answers can be recorded in a script. The analyser facade
// never uses these; they read and print only through the hooks of
// fst/base/diagnostics.h.
//
// Ownership: query_fopen returns a stream the caller closes (unless it is
// stdin or stdout). Tokens returned by read_answer point into the prompt
// state's line buffer and stay valid until the next line is read.
//
// Thread-safety: none; the prompt state is process-wide.
#ifndef VORUREZE_FST_BASE_CONSOLE_H_
#define VORUREZE_FST_BASE_CONSOLE_H_

#include <cstdio>

namespace fst {

// Bytes of one answer line, terminator included.
constexpr int kAnswerLineSize = 500;

// Opens a file named by the next token of the current input line, or asked
// for on `input`. `mode` is "r"/"rt" (text in), "rb", "w"/"wt" (text out) or
// "wb"; any other mode is the fatal error "Improper mode" with the offending
// character as code. "-" names stdin (text input) or stdout (text output).
// With no answer: text input without `cancel_allowed` uses stdin; every other
// case prints "Cancelled." and returns null. A file that cannot be opened
// prints "NAME: reason" on the error stream and returns null.
std::FILE* query_fopen(const char* mode, std::FILE* input, bool cancel_allowed);

// The next token (split at any byte of `delimiters`) of the current line, or
// of the lines read from `input`. From stdin the prompt is printed first and
// an empty answer asks again only when `prompt_again` is set; from another
// stream lines are read until one holds a token. Null at the end of input.
char* read_answer(std::FILE* input, const char* prompt, bool prompt_again, const char* delimiters);

// Prompt state.
bool query_fopen_failed();                  // the last query_fopen opened nothing
const char* last_opened_file_name();        // "" before the first success
void set_force_prompt(bool on);             // next read_answer ignores the current line
void set_script_stream(std::FILE* script);  // null stops recording
std::FILE* script_stream();
// Forgets the current line, the remembered name and both flags (the script
// stream is kept).
void reset_prompt_state();

}  // namespace fst

#endif  // VORUREZE_FST_BASE_CONSOLE_H_
