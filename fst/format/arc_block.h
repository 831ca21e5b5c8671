// Arc blocks: a compacted network's states and arcs as one byte block that
// the compact search walks in place, without state or arc cells. The byte
// layout is written out at the top of fst/format/arc_block.cpp; the decoders and
// encoders of every field sit side by side here and there.
//
// Decoding goes through BlockCursor, which never reads past the block: each
// read_* function returns false, leaving the cursor where it was, when the
// field does not fit in the bytes that remain. Callers treat that as a
// damaged block.
//
// Ownership: encode_arc_block fills a caller-owned ArcBlockImage. The
// decoding choice (compact_decoding) is process-wide and describes the
// network last prepared for lookup; it points into that network's block and
// label alphabet, which the network owns.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_FORMAT_ARC_BLOCK_H_
#define VORUREZE_FST_FORMAT_ARC_BLOCK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fst/format/net_writer.h"
#include "fst/model/labels.h"
#include "fst/model/network.h"

namespace fst {

// Compaction types, byte 0 of a block. Types 0 to 4 differ only in how a
// destination is written; 99 and 100 use fixed 6-byte arc records.
constexpr int kCompactVariable = 0;  // destinations in 7-bit groups
constexpr int kCompactFixed = 99;    // searched by the fixed-width search
constexpr int kCompactRefused = 100;  // recognised, never searched

// Largest label index a type-99 arc word can hold (14 bits).
constexpr std::uint32_t kMaxFixedLabelIndex = 0x3FFF;

// A read position inside one block; `end` is the block's length.
struct BlockCursor {
  const unsigned char* base;
  std::uint32_t pos;
  std::uint32_t end;
};

// What an arc header holds.
struct ArcHeader {
  std::uint32_t index;  // into the network's compact_labels
  bool last;            // the state's last arc
  bool final;           // the destination state is final
};

namespace arc_block_internal {

// Label indexes and destinations beyond these cannot be meant: no
// alphabet holds 2^24 labels and no block is 2^31 bytes long. Stopping
// there keeps a damaged run of continuation bytes from overflowing.
constexpr std::uint32_t kMaxIndex = 1u << 24;
constexpr std::uint32_t kMaxOffset = 0x7FFFFFFFu;

// A number in 7-bit groups, most significant first, bit 7 set on every
// byte but the last; the first byte keeps `head_bits` bits of it.
inline bool read_groups(BlockCursor* c, unsigned head_bits, std::uint32_t limit,
                        std::uint32_t* value) {
  std::uint32_t p = c->pos;
  if (p >= c->end) return false;
  unsigned b = c->base[p++];
  std::uint32_t v = b & ((1u << head_bits) - 1);
  while (b & 0x80) {
    if (p >= c->end || v > (limit >> 7)) return false;
    b = c->base[p++];
    v = (v << 7) | (b & 0x7F);
  }
  c->pos = p;
  *value = v;
  return true;
}

}  // namespace arc_block_internal

// Reads an arc header of compaction type kType.
//   types 0-4: bit 7 continuation bytes follow; bit 6 final destination;
//              bit 5 last arc; bits 4-0 the top bits of the label index
//   99, 100:   a 16-bit word, high byte first: index << 2 | last << 1 | final
template <int kType>
inline bool read_arc_header(BlockCursor* c, ArcHeader* arc) {
  if constexpr (kType >= kCompactFixed) {
    if (c->pos > c->end || c->end - c->pos < 2) return false;
    unsigned word = (static_cast<unsigned>(c->base[c->pos]) << 8) | c->base[c->pos + 1];
    c->pos += 2;
    arc->index = word >> 2;
    arc->last = (word & 2) != 0;
    arc->final = (word & 1) != 0;
    return true;
  } else {
    const std::uint32_t at = c->pos;
    if (at >= c->end) return false;
    const unsigned first = c->base[at];
    arc->last = (first & 0x20) != 0;
    arc->final = (first & 0x40) != 0;
    // The scan of a state's arcs is where the compact search spends its
    // time, and one- and two-byte headers (label indexes below 4096) are
    // nearly all of them: they are read without the general loop.
    if (!(first & 0x80)) {
      c->pos = at + 1;
      arc->index = first & 0x1F;
      return true;
    }
    if (c->end - at >= 2 && !(c->base[at + 1] & 0x80)) {
      c->pos = at + 2;
      arc->index = ((first & 0x1F) << 7) | c->base[at + 1];
      return true;
    }
    return arc_block_internal::read_groups(c, 5, arc_block_internal::kMaxIndex, &arc->index);
  }
}

// Reads a destination (a block offset) of compaction type kType. For types
// 2 to 4 the byte order depends on the offset of the field's first byte.
template <int kType>
inline bool read_destination(BlockCursor* c, std::uint32_t* dest) {
  if constexpr (kType == kCompactVariable) {
    return arc_block_internal::read_groups(c, 7, arc_block_internal::kMaxOffset, dest);
  } else {
    constexpr std::uint32_t kWidth = kType >= kCompactFixed ? 4 : kType;
    if (c->pos > c->end || c->end - c->pos < kWidth) return false;
    const unsigned char* b = c->base + c->pos;
    const std::uint32_t odd = c->pos & 1;
    std::uint32_t v;
    if constexpr (kType == 1) {
      v = b[0];
    } else if constexpr (kType == 2) {
      v = odd ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0];
    } else if constexpr (kType == 3) {
      v = odd ? (b[0] << 16) | (b[2] << 8) | b[1] : (b[1] << 16) | (b[0] << 8) | b[2];
    } else if constexpr (kType == 4) {
      std::uint32_t b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
      switch (c->pos & 3) {
        case 0: v = (b3 << 24) | (b2 << 16) | (b1 << 8) | b0; break;
        case 2: v = (b1 << 24) | (b0 << 16) | (b3 << 8) | b2; break;
        default: v = (b0 << 24) | (b2 << 16) | (b1 << 8) | b3; break;
      }
    } else {
      // Fixed records: high half first, each half high byte first.
      v = (static_cast<std::uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    }
    c->pos += kWidth;
    *dest = v;
    return true;
  }
}

// Steps over a destination that is not followed.
template <int kType>
inline bool skip_destination(BlockCursor* c) {
  if constexpr (kType == kCompactVariable) {
    // The last byte of the field is the first with bit 7 clear. Offsets
    // below 2^28 (blocks of 256 MB) take at most four bytes, which the
    // search steps over without the loop. (Positions stay below 2^31, so
    // p + 4 cannot wrap.)
    std::uint32_t p = c->pos;
    if (p + 4 <= c->end) {
      const unsigned char* b = c->base + p;
      const std::uint32_t n = !(b[0] & 0x80) ? 1 : !(b[1] & 0x80) ? 2 : !(b[2] & 0x80) ? 3
                              : !(b[3] & 0x80)                   ? 4
                                                                 : 0;
      if (n != 0) {
        c->pos = p + n;
        return true;
      }
    }
    while (p < c->end && (c->base[p] & 0x80)) ++p;
    if (p >= c->end) return false;
    c->pos = p + 1;
    return true;
  } else {
    constexpr std::uint32_t kWidth = kType >= kCompactFixed ? 4 : kType;
    if (c->pos > c->end || c->end - c->pos < kWidth) return false;
    c->pos += kWidth;
    return true;
  }
}

// Steps over a state header: a number in 7-bit groups for types 0-4, four
// bytes for 99 and 100.
template <int kType>
inline bool skip_state_header(BlockCursor* c) {
  if constexpr (kType >= kCompactFixed) {
    if (c->pos > c->end || c->end - c->pos < 4) return false;
    c->pos += 4;
    return true;
  } else {
    return skip_destination<kCompactVariable>(c);
  }
}

// The same four steps for a type known only at run time. A type that is not
// a compaction type reads nothing and returns false.
bool read_arc_header(int type, BlockCursor* c, ArcHeader* arc);
bool read_destination(int type, BlockCursor* c, std::uint32_t* dest);
bool skip_destination(int type, BlockCursor* c);
bool skip_state_header(int type, BlockCursor* c);

// Whether `type` is a compaction type (0-4, 99, 100).
bool is_compaction_type(int type);

// The process-wide decoding choice for the network last prepared for lookup.
struct CompactDecoding {
  int type;                // the compaction type
  int destination_width;   // bytes of a destination; 0: variable (type 0)
  bool fixed_records;      // 16-bit arc words (99, 100)
  int state_header_width;  // 0: variable (types 0-4); 4 for 99 and 100
  // The network's block, whether its states carry a header, and its
  // compact_labels.
  const unsigned char* base;
  std::uint32_t length;
  bool state_headers;
  const LabelId* labels;
  std::int32_t label_count;
  const std::uint8_t* reads;  // the network's arc_block_reads, or null
  const Network* net;         // the network all this was set up for
  // Its compact_serial of the network all this was set up for; 0 when the
  // decoders were chosen for no network.
  std::uint64_t serial;
};
CompactDecoding& compact_decoding();

// Chooses the decoders for a block whose byte 0 is `first_byte`. Any byte
// that is not a compaction type is the fatal error "Bad first byte" in
// INIT_COMPACT_NET_GLOBALS with the byte.
void INIT_COMPACT_NET_GLOBALS(int first_byte);
// The fatal error "Bad first byte" in INIT_COMPACT_NET_GLOBALS, with the
// byte, unless it is a compaction type. The load's check of a block
// (check_arc_block) raises it too, in INIT_COMPACT_NET_GLOBALS's name on
// purpose: a block with a bad first byte reads the same to a host whether
// the load or a lookup finds it.
void require_compaction_type(int first_byte);

// --- encoding ---

// Appends an arc header of `type` (0-4, 99, 100). Fatal in
// encode_arc_block: an index a type-99 word cannot hold.
void put_compact_arc_header(int type, std::uint32_t index, bool last, bool final,
                            std::string* out);
// Appends `dest` in the width of `type`, placed by the rule of the offset it
// lands at (out->size(), the block being `out` from its byte 0). Fatal: a
// destination the width cannot hold.
void put_destination(int type, std::uint32_t dest, std::string* out);
// Appends a state header holding `value`.
void put_state_header(int type, std::uint32_t value, std::string* out);
// Bytes put_destination writes for `dest`.
int destination_size(int type, std::uint32_t dest);

// A network encoded as an arc block.
struct ArcBlockImage {
  std::string block;                 // byte 0 is the type
  std::int32_t start_offset = 0;
  std::vector<LabelId> labels;       // compact_labels: label index -> label id
  std::int32_t states = 0;           // states and arcs encoded
  std::int32_t arcs = 0;
  bool start_final = false;
};

// Encodes the states reachable from the source's start state, in
// depth-first order from the start (so that a state's first destination
// usually follows it), with a state header (its number) before each state
// when `state_headers` is set. Label indexes follow the number of arcs that
// use each label, most used first, so that the common labels take one-byte
// headers; labels of the source's alphabet that no arc uses come last. A
// state without arcs is one header whose index is the label count.
// Fatal errors in encode_arc_block: a type other than 0-4 and 99, a block
// too long for the type's destinations, a label index too large for a
// type-99 word, an arc to a state that does not exist.
void encode_arc_block(const NetworkSource& src, int type, bool state_headers,
                      ArcBlockImage* image);

// Checks a compacted network's block: its type byte, and every state
// reachable from the start offset (headers, label indexes, destinations)
// decodes inside the block. A first arc header whose index is not below the
// label count is a state without arcs; any other index that is not a label
// is damage. Bytes that no state reaches are not looked at. Gives the
// network fresh marks (arc_block_reads: three bit maps of one bit per block
// byte; the first, bit k of byte k / 8, set when the state at offset k can
// still read lower-side input; then which states a walk has left and which
// it has entered) with every reachable state marked.
// Fatal errors in check_arc_block: "Empty arc block", "Bad first byte" (in
// INIT_COMPACT_NET_GLOBALS's words, with the byte), "Damaged arc block"
// with the offset of the field that does not fit, "Bad label id". On a fatal
// error the network is left without marks.
void check_arc_block(Network* net);

// The load's check: as check_arc_block, but only the start state's own
// fields are decoded; the marks start empty, and the other states are
// checked when the search reaches them (it decodes every field within the
// block's bounds) or asks whether they read (arc_block_state_reads). A
// compacted load then costs a read of the block, not a walk of it.
void check_arc_block_start(Network* net);

// Whether the state at block offset `at` can still read lower-side input,
// walking the states below it that no walk has entered yet (and marking
// them) the first time it is asked. `lower` gives the lower symbol of each
// of the `label_count` label indexes. REQUIRES: the network has marks
// (check_arc_block or check_arc_block_start). A damaged state met on the
// way is the fatal error "Damaged arc block" in check_arc_block.
bool arc_block_state_reads(const Network* net, const LabelId* lower, std::uint32_t label_count,
                           std::uint32_t at);

// A source that presents another one as a compacted network, so that the
// network writer writes it as an arc block. REQUIRES: `inner` outlives it.
class ArcBlockSource : public NetworkSource {
 public:
  ArcBlockSource(const NetworkSource& inner, int type, bool state_headers);
  ArcBlockSource(const ArcBlockSource&) = delete;
  ArcBlockSource& operator=(const ArcBlockSource&) = delete;

  std::int32_t state_count() const override { return inner_.state_count(); }
  std::int32_t start_state() const override { return inner_.start_state(); }
  bool is_final(std::int32_t s) const override { return inner_.is_final(s); }
  std::int32_t arc_count(std::int32_t s) const override { return inner_.arc_count(s); }
  void get_arc(std::int32_t s, std::int32_t i, LabelId* label,
               std::int32_t* dest) const override {
    inner_.get_arc(s, i, label, dest);
  }
  std::uint16_t flags() const override { return net_.flags; }
  std::int16_t arity() const override { return inner_.arity(); }
  const Property* properties() const override { return inner_.properties(); }
  const Network* compacted() const override { return &net_; }

  const ArcBlockImage& image() const { return image_; }

 private:
  const NetworkSource& inner_;
  ArcBlockImage image_;
  Alphabet labels_{};  // over image_.labels
  Network net_{};      // only the fields the writer reads of a compacted network
};

}  // namespace fst

#endif  // VORUREZE_FST_FORMAT_ARC_BLOCK_H_
