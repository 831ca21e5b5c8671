// The arc code of a standard network record (the layout is written out at
// the top of fst/format/net_reader.cpp) as a walk that reports what it meets, so
// that a caller can lay the states and arcs out as it likes without the
// cell model in between. The reader builds cells with it. The analyser load
// builds its search index straight from the arc code with a copy of this
// walk fused into the layout (fst/search/index_layout.cpp: one loop whose
// working state stays in registers); both make their checks through the
// functions below (read_arc_code_label, make_arc_code_state,
// no_arc_code_state), so the checks and messages are written once.
//
// RecordWindow, below, is the cheap byte source for either walk.
//
// The walk checks what the cell reader checks: an arc header without bit 6,
// a label position beyond the label alphabet, a state number beyond the
// states made, more states than declared (fatal errors in get_arc), and the
// end of the file ("Unexpected end-of-file").
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_FORMAT_ARC_CODE_H_
#define VORUREZE_FST_FORMAT_ARC_CODE_H_

#include <cstdint>
#include <cstdio>
#include <vector>

#include "fst/model/alphabet.h"
#include "fst/base/diagnostics.h"
#include "fst/model/labels.h"

namespace fst {

// The name of NETWORK_FROM_STREAM (fst/format/net_reader.h), which reads the
// record these bytes belong to: its byte readers below report in it.
inline constexpr char kNetworkFromStream[] = "NETWORK_FROM_STREAM";

// The bytes of one record, counted. With a null hook the stream is read
// directly (without the stream lock: the runtime lock keeps the stream to
// one thread), which is what makes the arc code of a large network cheap
// to take in; a hook stands in for the stream where tests ask for one.
struct RecordInput {
  std::FILE* stream;
  int (*hook)(std::FILE*);
  long count;

  int next() {
    int c = hook != nullptr ? hook(stream) : read_unlocked();
    if (c < 0) unexpected_end_of_file(kNetworkFromStream);
    ++count;
    return c & 0xFF;
  }

 private:
  int read_unlocked() {
#if defined(_WIN32)
    return _fgetc_nolock(stream);
#else
    return getc_unlocked(stream);
#endif
  }
};

// The bytes from the stream's position to the end of its file, or -1 when
// the stream cannot tell (it cannot seek).
inline long stream_bytes_left(std::FILE* stream) {
  const long here = std::ftell(stream);
  if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(stream);
  if (std::fseek(stream, here, SEEK_SET) != 0)
    fatal_error(FatalKind::kRead, "Read failed.", kNetworkFromStream, 0);
  return end < here ? -1 : end - here;
}

// The bytes of a record from the stream's file, taken a large piece at a
// time into a buffer of its own: a byte costs a compare and a load where the
// stream costs a call or a locked buffer check, which is most of what a walk
// of millions of arcs spends on its bytes. What was taken beyond the record
// is handed back by finish(), which seeks the stream back to the first byte
// not consumed. Only for a stream that can seek and a default byte hook;
// `usable` says whether this one can.
class RecordWindow {
 public:
  static bool usable(const RecordInput& in) {
    return in.hook == nullptr && std::fseek(in.stream, 0, SEEK_CUR) == 0;
  }

  explicit RecordWindow(RecordInput& in) : in_(in), buffer_(new unsigned char[kPiece]) {}
  RecordWindow(const RecordWindow&) = delete;
  RecordWindow& operator=(const RecordWindow&) = delete;
  ~RecordWindow() { delete[] buffer_; }

  int next() {
    if (p_ == end_) refill();
    return *p_++;
  }

  // The bytes from here to the end of the file (-1 when the stream cannot
  // tell): a bound on what a record can still hold.
  long remaining() const {
    const long left = stream_bytes_left(in_.stream);
    return left < 0 ? -1 : left + (end_ - p_);
  }

  // Counts the bytes consumed into the record and gives the rest back.
  void finish() {
    const long unread = static_cast<long>(end_ - p_);
    in_.count += taken_ - unread;
    taken_ = 0;
    p_ = end_ = buffer_;
    if (unread > 0 && std::fseek(in_.stream, -unread, SEEK_CUR) != 0) {
      fatal_error(FatalKind::kRead, "Read failed.", kNetworkFromStream, 0);
    }
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;

  void refill() {
    const std::size_t n = std::fread(buffer_, 1, kPiece, in_.stream);
    if (n == 0) unexpected_end_of_file(kNetworkFromStream);
    taken_ += static_cast<long>(n);
    p_ = buffer_;
    end_ = buffer_ + n;
  }

  RecordInput& in_;
  unsigned char* buffer_;
  const unsigned char* p_ = nullptr;
  const unsigned char* end_ = nullptr;
  long taken_ = 0;
};

// Finishes a number in 7-bit groups whose first byte `c` has been read and
// keeps `head_bits` bits of it. Numbers past 31 bits are the fatal error
// "Number too large" in `routine`. `Bytes` is RecordInput or RecordWindow.
template <typename Bytes>
inline std::int32_t finish_arc_code_number(Bytes& in, int c, int head_bits, const char* routine) {
  std::uint32_t magnitude = static_cast<unsigned>(c) & ((1u << head_bits) - 1);
  while (c & 0x80) {
    c = in.next();
    // Past 24 bits another group passes 31.
    if (magnitude > 0x00FFFFFFu) fatal_error(FatalKind::kFormat, "Number too large", routine, 0);
    magnitude = (magnitude << 7) | (static_cast<unsigned>(c) & 0x7F);
  }
  return static_cast<std::int32_t>(magnitude);
}

// The checks of a walk of the arc code, one list of checks and messages for
// walk_arc_code below and the index layout's fused copy of it
// (fst/search/index_layout.cpp); each failure is a fatal error in get_arc.
inline constexpr char kGetArc[] = "get_arc";

// Reads the rest of an arc's header, whose first byte `c` has been read, and
// returns its label: "Bad arc header" without bit 6, "Label position out of
// range" past the label alphabet.
template <typename Bytes>
inline LabelId read_arc_code_label(Bytes& in, int c, std::int32_t label_count,
                                   const LabelId* label_at) {
  if (!(c & 0x40)) fatal_error(FatalKind::kFormat, "Bad arc header", kGetArc, c);
  const std::int32_t position = finish_arc_code_number(in, c, 4, kGetArc);
  if (position >= label_count) {
    fatal_error(FatalKind::kFormat, "Label position out of range", kGetArc, position);
  }
  return label_at[position];
}

// The number of the state an arc makes (the next one, `*made`, which it
// advances): "More states than declared" past `declared_states`.
inline std::int32_t make_arc_code_state(std::int32_t* made, std::int32_t declared_states) {
  if (*made >= declared_states) {
    fatal_error(FatalKind::kFormat, "More states than declared", kGetArc, declared_states);
  }
  return (*made)++;
}

// A destination number beyond the next state to make: "no state at loc".
[[noreturn]] inline void no_arc_code_state(std::int32_t number) {
  fatal_error(FatalKind::kFormat, "no state at loc", kGetArc, number);
}

enum ArcCodeMade { kNotMade, kMadeWithArcs, kMadeWithoutArcs };

// Runs the walk of the arc code whose first header byte is `lookahead`,
// from the start state (number 0, made by the caller). For each arc, in
// file order, the sink hears
//   arc(label, dest, made, final)   `made`: this arc made `dest` (numbered
//                                   next): kMadeWithArcs, kMadeWithoutArcs
//                                   or kNotMade; `final` its finality;
// the arc's source being the state entered last and not yet left. A state
// made with arcs is then entered:
//   enter(state)
// and each state is left once its last arc has been read and every state
// its arcs made has been left:
//   leave(state)
// (the start state included; states made without arcs are never entered).
// Returns the byte after the arc code (the first byte of the byte count);
// `*arcs_read` counts the arcs read.
template <typename Bytes, typename Sink>
int walk_arc_code(Bytes& in, int lookahead, const Alphabet* labels,
                  std::int32_t declared_states, Sink& sink, long* arcs_read) {
  struct Open {
    std::int32_t state;
    bool last_read;  // its last arc made the state above it
  };
  std::vector<Open> open = {{0, false}};
  open.reserve(64);
  // Kept out of the loop: the sink's stores could otherwise be taken to
  // change them.
  const std::int32_t label_count = labels->len;
  const LabelId* const label_at = labels->items;
  std::int32_t made = 1;
  long arcs = 0;
  sink.enter(0);
  int c = lookahead;
  while (!open.empty()) {
    const bool last = (c & 0x20) != 0;
    const bool final = (c & 0x10) != 0;
    const LabelId label = read_arc_code_label(in, c, label_count, label_at);
    ++arcs;
    c = in.next();
    if (c & 0x40) {
      const std::int32_t dest = make_arc_code_state(&made, declared_states);
      sink.arc(label, dest, kMadeWithArcs, final);
      if (last) open.back().last_read = true;
      open.push_back({dest, false});
      sink.enter(dest);
      continue;  // `c` is the header of the new state's first arc
    }
    std::int32_t number = finish_arc_code_number(in, c, 6, kGetArc);
    ArcCodeMade made_now = kNotMade;
    if (number == made) {
      make_arc_code_state(&made, declared_states);
      made_now = kMadeWithoutArcs;
    } else if (number > made) {
      no_arc_code_state(number);
    }
    sink.arc(label, number, made_now, final);
    if (last) {
      do {
        sink.leave(open.back().state);
        open.pop_back();
      } while (!open.empty() && open.back().last_read);
    }
    c = in.next();
  }
  *arcs_read = arcs;
  return c;
}

}  // namespace fst

#endif  // VORUREZE_FST_FORMAT_ARC_CODE_H_
