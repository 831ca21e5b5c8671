// Tests: tests/fst/net_header_test.cpp
#include "fst/format/net_header.h"

#include <cstdlib>
#include <cstring>

#include "fst/base/diagnostics.h"

namespace fst {
namespace {

// Routine name given to unexpected_end_of_file and to every fatal error GET_HEADER raises, except
// the length mismatch.
constexpr const char* kRoutine = "GET_HEADER";
// READ_HEADER's name (below). GET_HEADER reports a header whose length does
// not add up in it, on purpose: the check has always been known by the
// reader's name.
constexpr char kReadHeader[] = "READ_HEADER";
// Bytes of the fixed fields, 4+1+1+1+4+2+3+4 = 20: where the header text begins, and what the
// counter holds once every fixed field is read.
constexpr std::uint32_t kFixedLength = 20;
// Seconds from 1 January 1900 (the file's epoch) to 1 January 1970.
constexpr std::uint32_t kSecondsFrom1900To1970 = 2208988800u;
// A new buffer holds at least this many characters, so that most header
// texts never make it grow.
constexpr std::size_t kInitialCapacity = 255;
// strftime output of GMT_DATE, terminator included.
constexpr std::size_t kDateTextSize = 256;

// Record handed out by READ_HEADER and current_header; made by the first successful kHeaderRead
// and refilled by copy_header after that.
FileHeader* g_current = nullptr;
// Record READ_HEADER passes to GET_HEADER, so no header is allocated per read; its values reach
// callers only through the copy in g_current.
FileHeader* g_scratch = nullptr;
char g_date_text[kDateTextSize];
// Zero until init_file_date_limit runs, and then compare_file_date refuses only dates not after
// time_t zero.
std::time_t g_earliest_date = 0;

// `width` bytes through the hook, most significant first; false at the end
// of the file.
bool take(std::FILE* stream, int width, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) {
    int c = stream_read_char(stream);
    if (c < 0) return false;
    // Each byte shifts the earlier ones up: bytes 0x01, 0x02 with width 2 give 0x0102 = 258. On
    // end of file `*value` is left untouched.
    v = (v << 8) | static_cast<std::uint32_t>(c & 0xFF);
  }
  *value = v;
  return true;
}

std::uint32_t read_fixed(std::FILE* stream, int width, long* counter, const char* routine) {
  std::uint32_t v = 0;
  if (!take(stream, width, &v)) unexpected_end_of_file(routine);
  *counter += width;
  return v;
}

// Makes room for a text of `length` characters when it does not fit yet.
void ensure_room(TextBuffer* buffer, std::size_t length) {
  // A null text gets a block even for length 0, so the terminator written after the text always
  // has a place.
  if (buffer->text == nullptr || length >= buffer->capacity)
    adjust_string_buffer(buffer, length + 1);
}

// Reads `length` bytes of text into the buffer and terminates it.
void read_text(std::FILE* stream, TextBuffer* buffer, std::size_t length) {
  ensure_room(buffer, length);
  // A short read means the file ends inside its own header; the texts
  // would hold whatever the buffer held before.
  if (length > 0 && std::fread(buffer->text, 1, length, stream) != length) {
    unexpected_end_of_file(kRoutine);
  }
  // Terminating after a zero-length read also empties text left in a reused record by an earlier
  // header.
  buffer->text[length] = '\0';
}

void free_text(TextBuffer* buffer) {
  std::free(buffer->text);
  buffer->text = nullptr;
  buffer->capacity = 0;
}

const char* date_text(std::time_t date) {
  const std::tm* local = std::localtime(&date);
  if (local == nullptr) return "(no date)";
  // The tm from localtime sits in shared storage that the next localtime call may overwrite, so it
  // is copied before being passed on.
  std::tm copy = *local;
  return GMT_DATE(&copy);
}

}  // namespace

constexpr char kAdjustStringBuffer[] = "adjust_string_buffer";

void adjust_string_buffer(TextBuffer* buffer, std::size_t n) {
  // An n of 0 becomes 1, so the block always holds at least the terminator.
  if (n == 0) n = 1;
  char* text;
  std::size_t capacity;
  if (buffer->capacity == 0 || buffer->text == nullptr) {
    capacity = n <= kInitialCapacity + 1 ? kInitialCapacity : n - 1;
    text = static_cast<char*>(std::malloc(capacity + 1));
    if (text != nullptr) {
      text[0] = '\0';
      // The old text is freed only once the new block exists; a failed malloc leaves the buffer as
      // it was until out_of_memory.
      std::free(buffer->text);
    }
  } else {
    // With room already, the block follows n exactly, so a smaller n shrinks it; realloc keeps the
    // leading characters.
    capacity = n - 1;
    text = static_cast<char*>(std::realloc(buffer->text, n));
  }
  if (text == nullptr) out_of_memory(kAdjustStringBuffer);
  buffer->text = text;
  buffer->capacity = capacity;
}

void set_string_buffer(TextBuffer* buffer, const char* text) {
  if (text == nullptr) {
    if (buffer->text != nullptr) buffer->text[0] = '\0';
    return;
  }
  std::size_t length = std::strlen(text);
  ensure_room(buffer, length);
  // length + 1 copies the terminator as well.
  std::memcpy(buffer->text, text, length + 1);
}

constexpr char kMakeHeader[] = "MAKE_HEADER";

FileHeader* MAKE_HEADER() {
  auto* header = static_cast<FileHeader*>(std::calloc(1, sizeof(FileHeader)));
  if (header == nullptr) out_of_memory(kMakeHeader);
  return header;
}

void free_header(FileHeader* header) {
  if (header == nullptr) return;
  free_text(&header->header_text);
  free_text(&header->copyright_text);
  free_text(&header->third_text);
  std::free(header);
}

// Numbers are assigned; texts go through set_string_buffer, so `to` keeps its own blocks.
void copy_header(FileHeader* to, const FileHeader* from) {
  to->file_length = from->file_length;
  to->byte_a = from->byte_a;
  to->byte_b = from->byte_b;
  to->copyright_location = from->copyright_location;
  to->file_date = from->file_date;
  to->header_length = from->header_length;
  to->network_count = from->network_count;
  to->reserved = from->reserved;
  set_string_buffer(&to->header_text, from->header_text.text);
  set_string_buffer(&to->copyright_text, from->copyright_text.text);
  set_string_buffer(&to->third_text, from->third_text.text);
  to->last_word = from->last_word;
}

std::uint32_t read_1_byte(std::FILE* stream, long* counter, const char* routine) {
  return read_fixed(stream, 1, counter, routine);
}
std::uint32_t read_2_bytes(std::FILE* stream, long* counter, const char* routine) {
  return read_fixed(stream, 2, counter, routine);
}
std::uint32_t read_3_bytes(std::FILE* stream, long* counter, const char* routine) {
  return read_fixed(stream, 3, counter, routine);
}
std::uint32_t read_4_bytes(std::FILE* stream, long* counter, const char* routine) {
  return read_fixed(stream, 4, counter, routine);
}

FileHeader* GET_HEADER(std::FILE* stream, long* counter, FileHeader* header, int mode) {
  const bool silent = mode == kHeaderProbe;
  // With a record from the caller, made stays null, so every free_header(made) below does nothing
  // and the caller's record survives.
  FileHeader* made = header == nullptr ? MAKE_HEADER() : nullptr;
  FileHeader* h = made != nullptr ? made : header;
  *counter = 0;
  // Every way out before success frees the record made here.
  auto fail = [&](const char* message, const char* routine, int code) -> FileHeader* {
    // In probe mode the made record is freed and null returned; otherwise fatal_error reports the
    // given routine and code.
    free_header(made);
    if (silent) return nullptr;
    fatal_error(FatalKind::kFormat, message, routine, code);
  };
  auto fixed = [&](int width, std::uint32_t* value) {
    if (take(stream, width, value)) {
      *counter += width;
      return true;
    }
    free_header(made);
    // Clearing made after freeing it keeps a later failure path from freeing the same record
    // again.
    made = nullptr;
    if (!silent) unexpected_end_of_file(kRoutine);
    return false;
  };

  std::uint32_t v = 0, stored_date = 0, reserved = 0;
  if (!fixed(4, &v)) return nullptr;
  h->file_length = v;
  if (h->file_length == 0) return fail("Bad file length", kRoutine, 0);
  if (!fixed(1, &v)) return nullptr;
  h->byte_a = static_cast<std::uint8_t>(v);
  if (!fixed(1, &v)) return nullptr;
  h->byte_b = static_cast<std::uint8_t>(v);
  if (!fixed(1, &v)) return nullptr;
  h->copyright_location = static_cast<std::uint8_t>(v);
  if (!fixed(4, &stored_date)) return nullptr;
  h->file_date = static_cast<std::int32_t>(stored_date - kSecondsFrom1900To1970);
  // compare_file_date yields only 0 or -1, so a report printed here always takes its earliest-date
  // branch.
  int comparison = compare_file_date(h->file_date);
  if (comparison < 0) {
    if (!silent) print_date_report(h->file_date, comparison);
    return fail("Bad file date", kRoutine, -1);
  }
  if (!fixed(2, &v)) return nullptr;
  h->header_length = static_cast<std::uint16_t>(v);
  // Below 20 the header text would have a negative length.
  if (h->file_length < h->header_length || h->copyright_location > h->header_length ||
      h->header_length < kFixedLength) {
    return fail("Bad header length", kRoutine, h->header_length);
  }
  if (!fixed(3, &v)) return nullptr;
  h->network_count = v;
  if (!fixed(4, &reserved)) return nullptr;
  h->reserved = reserved;
  if (reserved != 0) {
    return fail("Reserved header bytes not zeros", kRoutine, static_cast<int>(reserved));
  }
  std::size_t copyright_length = 0;
  if (h->copyright_location != 0) {
    if (h->copyright_location <= kFixedLength) {
      return fail("Bad copyright location", kRoutine, h->copyright_location);
    }
    copyright_length = h->header_length - h->copyright_location;
  }
  const std::size_t text_length = h->header_length - kFixedLength - copyright_length;

  if (mode != kHeaderRead) {
    // One seek skips both texts; the counter stays at 20 and the text buffers keep whatever they
    // held.
    if (std::fseek(stream, static_cast<long>(h->header_length - kFixedLength), SEEK_CUR) != 0) {
      free_header(made);
      return nullptr;
    }
    return h;
  }
  try {
    read_text(stream, &h->header_text, text_length);
    read_text(stream, &h->copyright_text, copyright_length);
  } catch (...) {
    free_header(made);
    throw;
  }
  *counter += static_cast<long>(text_length + copyright_length);
  // In the example the counter ends at 20 + 40 + 40 = 100, equal to H.
  if (*counter != h->header_length) {
    return fail("header length mismatch", kReadHeader,
                static_cast<int>(*counter - h->header_length));
  }
  // last_word is not read from the file; it is reset here, before the record is copied out.
  h->last_word = 0;
  // The current header is made on first use and written only after every check has passed, so a
  // failed read leaves the previous one in place.
  if (g_current == nullptr) g_current = MAKE_HEADER();
  copy_header(g_current, h);
  return h;
}

FileHeader* READ_HEADER(std::FILE* stream, long* counter) {
  // The scratch record is reused by every call, and callers are handed g_current, never the
  // scratch record.
  if (g_scratch == nullptr) g_scratch = MAKE_HEADER();
  if (GET_HEADER(stream, counter, g_scratch, kHeaderRead) == nullptr) return nullptr;
  return g_current;
}

FileHeader* current_header() { return g_current; }

// Both pointers are cleared, so a later READ_HEADER makes new records instead of using freed ones.
void release_header_records() {
  free_header(g_current);
  free_header(g_scratch);
  g_current = nullptr;
  g_scratch = nullptr;
}

const char* GMT_DATE(const std::tm* time) {
  // strftime returns 0 when the text does not fit in 256 bytes; the buffer then holds the empty
  // text and not unspecified bytes.
  if (std::strftime(g_date_text, sizeof g_date_text, "%B %d, %Y %H:%M:%S GMT", time) == 0) {
    g_date_text[0] = '\0';
  }
  return g_date_text;
}

std::time_t current_file_date() {
  std::time_t now = std::time(nullptr);
  const std::tm* utc_now = std::gmtime(&now);
  if (utc_now == nullptr) return now;
  std::tm utc = *utc_now;
  const std::tm* local = std::localtime(&now);
  // gmtime leaves the flag 0; taking the local flag makes mktime read the UTC fields with the
  // current daylight-saving state.
  utc.tm_isdst = local != nullptr ? local->tm_isdst : 0;
  return std::mktime(&utc);
}

// mktime reads these fields as local time with daylight saving off; fields not set stay zero, so
// the time is midnight.
void init_file_date_limit() {
  std::tm date{};
  date.tm_mday = 1;
  date.tm_mon = 2;
  date.tm_year = 90;
  date.tm_isdst = 0;
  g_earliest_date = std::mktime(&date);
}

void release_file_date_limit() { g_earliest_date = 0; }

std::time_t earliest_file_date() { return g_earliest_date; }

int compare_file_date(std::time_t date) {
  // A date later than now is accepted before the limit is consulted; -1 comes only for a date not
  // later than now and at or before the limit.
  if (date > current_file_date()) return 0;
  return date <= earliest_file_date() ? -1 : 0;
}

// Each date_text call overwrites the shared date buffer, so each line is printed before the next
// date is formatted.
void print_date_report(std::time_t date, int comparison) {
  stream_print(stderr, "             File date is: %s\n", date_text(date));
  if (comparison < 0) {
    stream_print(stderr, "Earliest possible date is: %s\n", date_text(earliest_file_date()));
  } else {
    stream_print(stderr, "          Current date is: %s\n", date_text(current_file_date()));
  }
}

}  // namespace fst
