// Tests: tests/fst/diagnostics_test.cpp
#include "fst/base/diagnostics.h"

#include <utility>

namespace fst {
namespace {

int default_print_console(const char* format, std::va_list args) {
  return std::vprintf(format, args);
}

int default_print_stream(std::FILE* stream, const char* format, std::va_list args) {
  return std::vfprintf(stream, format, args);
}

int default_put_char(int c, std::FILE* stream) { return std::fputc(c, stream); }

char* default_read_line(char* buffer, int size, std::FILE* stream) {
  return std::fgets(buffer, size, stream);
}

int default_read_char_from(std::FILE* stream) { return std::fgetc(stream); }

int default_wait_key() { return std::getchar(); }

// Positional initialisation, so the order must follow IoHooks' fields. stdin_is_terminal stays
// null, so answers read from stdin are echoed by default.
constexpr IoHooks kDefaultHooks = {
    default_print_console,  default_print_stream, default_put_char, default_read_line,
    default_read_char_from, default_wait_key,     nullptr,
};

// A mutable copy; reset_io_hooks restores it from kDefaultHooks.
IoHooks g_hooks = kDefaultHooks;

}  // namespace

FatalError::FatalError(FatalKind kind, std::string message, std::string routine, int code)
    : kind_(kind), message_(std::move(message)), routine_(std::move(routine)), code_(code) {
  // Built once here so that what() can return a pointer that lives as long as the exception.
  what_ = message_ + " in '" + routine_ + "' (" + std::to_string(code_) + ")";
}

IoHooks& io_hooks() { return g_hooks; }

void reset_io_hooks() { g_hooks = kDefaultHooks; }

int console_print(const char* format, ...) {
  if (g_hooks.print_console == nullptr) return 0;
  std::va_list args;
  va_start(args, format);
  // The hook takes the va_list; va_end follows its return, as the variadic rules require.
  int n = g_hooks.print_console(format, args);
  va_end(args);
  return n;
}

int stream_print(std::FILE* stream, const char* format, ...) {
  if (g_hooks.print_stream == nullptr) return 0;
  std::va_list args;
  va_start(args, format);
  int n = g_hooks.print_stream(stream, format, args);
  va_end(args);
  return n;
}

int stream_put_char(int c, std::FILE* stream) {
  // With no hook, the character is reported as written.
  return g_hooks.put_char == nullptr ? c : g_hooks.put_char(c, stream);
}

char* stream_read_line(char* buffer, int size, std::FILE* stream) {
  return g_hooks.read_line == nullptr ? nullptr : g_hooks.read_line(buffer, size, stream);
}

// Compares function pointers: any other hook gives false, even one that reads the same way.
bool read_char_hook_is_default() { return g_hooks.read_char_from == default_read_char_from; }

int stream_read_char(std::FILE* stream) {
  return g_hooks.read_char_from == nullptr ? -1 : g_hooks.read_char_from(stream);
}

int console_wait_key() { return g_hooks.wait_key == nullptr ? -1 : g_hooks.wait_key(); }

void fatal_error(FatalKind kind, const char* message, const char* routine, int code) {
  // Printed before the throw, so the line appears even when a caller catches the exception
  // silently.
  stream_print(stderr, "** ERROR: %s in '%s' (%d) **\n", message, routine, code);
  // A host process must survive a damaged data file, so instead of waiting for
  // a key and exiting, the error unwinds to the facade.
  throw FatalError(kind, message, routine, code);
}

void warning(const char* message, const char* routine, int code) {
  stream_print(stderr, "%% Warning: %s in '%s' (%d)\n", message, routine, code);
}

void out_of_memory(const char* routine) {
  fatal_error(FatalKind::kMemory, "Out of memory", routine, 0);
}

void unexpected_end_of_file(const char* routine) {
  // Unlike fatal_error, the printed line names neither routine nor code; the exception still
  // carries the routine.
  stream_print(stderr, "Unexpected end-of-file\n");
  throw FatalError(FatalKind::kRead, "Unexpected end-of-file", routine, 0);
}

}  // namespace fst
