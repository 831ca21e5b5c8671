// The network file header: the fixed-layout record at the start of every
// network file, read and checked by GET_HEADER, and the fixed-width
// big-endian readers the network reader takes its bytes from.
//
// Layout (big-endian, offsets from the start of the file):
//    0  4  file length (not 0)
//    4  1  header byte A (kept, no meaning)
//    5  1  header byte B (kept, no meaning)
//    6  1  copyright location: 0 (no copyright text) or 21 .. header length
//    7  4  file date: seconds since 1 January 1900, after 1 March 1990 local
//   11  2  header length H: 20 .. file length
//   13  3  network count
//   16  4  reserved, 0
//   20     header text, up to the copyright location (or H)
//          copyright text, from the copyright location to H
// The network records begin at offset H.
//
// Ownership: header records come from MAKE_HEADER and are freed with
// free_header; READ_HEADER returns the process-wide current header record,
// owned by the runtime (valid until the next header is read).
//
// Errors: every failed check is a fatal error of the runtime (it prints its
// line and throws FatalError), except in the silent probe mode.
//
// Thread-safety: none; the current header, the scratch record and the date
// text are process-wide. Callers hold the runtime lock.
#ifndef VORUREZE_FST_FORMAT_NET_HEADER_H_
#define VORUREZE_FST_FORMAT_NET_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace fst {

// A growable character buffer: `capacity` characters plus the terminating
// zero fit in `text`.
struct TextBuffer {
  char* text;
  std::size_t capacity;
};

// Makes room for `n` bytes (text plus terminator) as the header does: a
// buffer without room yet gets 255 characters (n - 1 when n > 256); one with
// room is reallocated to exactly n bytes. "Out of memory" in
// adjust_string_buffer.
void adjust_string_buffer(TextBuffer* buffer, std::size_t n);

// Stores `text` (null: the empty text), growing the buffer only when the
// text does not fit.
void set_string_buffer(TextBuffer* buffer, const char* text);

struct FileHeader {
  std::uint32_t file_length;
  std::uint8_t byte_a;
  std::uint8_t byte_b;
  std::uint8_t copyright_location;
  std::int32_t file_date;  // seconds since 1970: stored date - 2208988800, modulo 2^32
  std::uint16_t header_length;
  std::uint32_t network_count;  // 24 bits in the file
  std::uint32_t reserved;
  TextBuffer header_text;
  TextBuffer copyright_text;
  TextBuffer third_text;  // never filled from a file; copied with the others
  std::uint32_t last_word;
};

// A zero-filled record ("Out of memory" in MAKE_HEADER); free with
// free_header (null does nothing).
FileHeader* MAKE_HEADER();
void free_header(FileHeader* header);
// Copies every field; the texts through the buffers of `to`.
void copy_header(FileHeader* to, const FileHeader* from);

// The fixed-width readers: 1 to 4 bytes through the read_char_from hook,
// most significant first; each adds its width to `*counter`. End of file is
// "Unexpected end-of-file" (FatalError) with `routine`.
std::uint32_t read_1_byte(std::FILE* stream, long* counter, const char* routine);
std::uint32_t read_2_bytes(std::FILE* stream, long* counter, const char* routine);
std::uint32_t read_3_bytes(std::FILE* stream, long* counter, const char* routine);
std::uint32_t read_4_bytes(std::FILE* stream, long* counter, const char* routine);

enum HeaderMode : int {
  kHeaderRead = 0,   // read and check everything, texts included
  kHeaderProbe = 1,  // check silently; none at the first failure; texts skipped
};

// Reads the header at the stream's position: `*counter` is set to 0 and then
// counts every byte consumed. With `header` null a record is made with
// MAKE_HEADER (the caller frees it). In kHeaderRead mode the record is also
// copied into the current header and the stream stands at offset H. Any
// mode other than kHeaderRead skips the texts with a relative seek (none
// when that fails) and updates neither the counter past offset 20 nor the
// current header. Fatal errors in GET_HEADER: "Bad file length" (0),
// "Bad file date" (-1, after the date report), "Bad header length" (H),
// "Reserved header bytes not zeros" (the value), "Bad copyright location"
// (the location); "header length mismatch" in READ_HEADER; a header text
// cut short by the end of the file is "Unexpected end-of-file".
FileHeader* GET_HEADER(std::FILE* stream, long* counter, FileHeader* header, int mode);

// GET_HEADER in kHeaderRead mode into the runtime's scratch record; returns
// the current header record.
FileHeader* READ_HEADER(std::FILE* stream, long* counter);

// The last header read in kHeaderRead mode (null before the first).
FileHeader* current_header();

// Frees the current and scratch header records (part of the runtime's
// release when the module is unloaded).
void release_header_records();

// "%B %d, %Y %H:%M:%S GMT" of `time` in one process-wide buffer, overwritten
// by the next call.
const char* GMT_DATE(const std::tm* time);

// The moment as the header check sees it: now as UTC broken-down time, with
// the local daylight-saving flag, read back as local time.
std::time_t current_file_date();

// 1 March 1990 00:00:00 local time (no daylight saving): network files dated
// at or before it are refused. Set by init_file_date_limit (part of
// init_runtime), 0 after release_file_date_limit (part of release_runtime).
std::time_t earliest_file_date();
void init_file_date_limit();
void release_file_date_limit();

// 0 when a file dated `date` is acceptable: later than now, or later than
// the earliest file date; -1 otherwise.
int compare_file_date(std::time_t date);

// The report printed before "Bad file date": the file date, then the
// earliest date when `comparison` is negative, else the current date.
void print_date_report(std::time_t date, int comparison);

}  // namespace fst

#endif  // VORUREZE_FST_FORMAT_NET_HEADER_H_
