// How the finite-state runtime reports trouble, and the hooks all of its
// console input and output goes through.
//
// Three kinds of report exist. fatal_error prints one line on the error
// stream and throws FatalError; the runtime runs inside a host process, so it
// never prompts, never reads standard input and never ends the process. The
// analyser facade catches the exception and turns it into a result code.
// warning prints one line and returns. Other one-off messages are printed by
// the routines that own them, through the same hooks.
//
// The hooks are process-wide function pointers with working defaults; a hook
// set to null turns its wrapper into a no-op that returns a fixed value (see
// IoHooks). Tests replace them to capture what the runtime prints.
//
// Thread-safety: none. The hooks are plain process-wide state; callers hold
// the runtime lock, and tests change hooks only while no runtime work runs.
#ifndef VORUREZE_FST_BASE_DIAGNOSTICS_H_
#define VORUREZE_FST_BASE_DIAGNOSTICS_H_

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>

namespace fst {

// What kind of trouble a fatal error is. The routine that raises it says,
// and the facade turns the kind into its result code.
enum class FatalKind {
  kMemory,  // memory could not be had
  kRead,    // a stream could not be read, or ended early
  kFormat,  // the data break a rule of their form, or pass one of its limits
  kMisuse,  // the runtime was called against its rules (not started, a bad argument)
};

// What a fatal error reports: its kind, the message, the routine that
// reported it and a code (a length, an id, a position or 0, as the routine
// states).
class FatalError : public std::exception {
 public:
  FatalError(FatalKind kind, std::string message, std::string routine, int code);

  // "MESSAGE in 'ROUTINE' (CODE)", without the decoration of the printed line.
  const char* what() const noexcept override { return what_.c_str(); }
  FatalKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  const std::string& routine() const { return routine_; }
  int code() const { return code_; }

 private:
  FatalKind kind_;
  std::string message_;
  std::string routine_;
  int code_;
  std::string what_;
};

// The replaceable console hooks. A null member makes its wrapper return the
// value noted beside it without doing anything.
struct IoHooks {
  int (*print_console)(const char* format, std::va_list args);                    // 0
  int (*print_stream)(std::FILE* stream, const char* format, std::va_list args);  // 0
  int (*put_char)(int c, std::FILE* stream);                                      // c
  char* (*read_line)(char* buffer, int size, std::FILE* stream);                  // null
  int (*read_char_from)(std::FILE* stream);                                       // -1
  int (*wait_key)();                                                              // -1
  // Whether standard input is a terminal; only decides whether answers read
  // from it are echoed. Null counts as "not a terminal".
  bool (*stdin_is_terminal)();
};

// The process-wide hook table (defaults: the C library on stdout/stdin/the
// given stream).
IoHooks& io_hooks();
// Puts every hook back to its default.
void reset_io_hooks();

// The wrappers the runtime prints and reads through.
int console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
int stream_print(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int stream_put_char(int c, std::FILE* stream);
char* stream_read_line(char* buffer, int size, std::FILE* stream);
int stream_read_char(std::FILE* stream);
// Whether read_char_from is the default (the C library's stream read), so
// that a reader may take bytes from the stream by a cheaper route.
bool read_char_hook_is_default();
int console_wait_key();

// Prints "** ERROR: MESSAGE in 'ROUTINE' (CODE) **" on the error stream and
// throws FatalError(kind, message, routine, code).
[[noreturn]] void fatal_error(FatalKind kind, const char* message, const char* routine, int code);

// Prints "% Warning: MESSAGE in 'ROUTINE' (CODE)" on the error stream.
void warning(const char* message, const char* routine, int code);

// fatal_error(FatalKind::kMemory, "Out of memory", routine, 0).
[[noreturn]] void out_of_memory(const char* routine);

// End of file inside a fixed-width read: prints "Unexpected end-of-file" on
// the error stream and throws FatalError(FatalKind::kRead,
// "Unexpected end-of-file", routine, 0).
[[noreturn]] void unexpected_end_of_file(const char* routine);

}  // namespace fst

#endif  // VORUREZE_FST_BASE_DIAGNOSTICS_H_
