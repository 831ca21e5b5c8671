// Tests: tests/fst/compact_table_test.cpp
//
// Table layout, directly after the byte count of its network record. Every
// integer is little-endian (least significant byte first).
//
//   record     19 words of 4 bytes:
//                0      table type: low byte 99 or 100; bit 0 chooses the
//                       vectors below (set: one arc vector)
//                1-4    no meaning in the file (replaced when read)
//                5, 6   kept
//                7      arc count
//                8      kept
//                9      state count
//                10     extra count
//                11-18  no meaning in the file (replaced by the vectors,
//                       in order, as far as there are vectors)
//   alphabet   2-byte entry count, then per entry a 2-byte kind and
//              zero-terminated 8-bit names: one for kind 1 (a symbol), two
//              for any other kind (upper, then lower: a pair). A name holds
//              at most 48 characters before its zero byte.
//   vectors    state vector 1 and 2     state count * 4 bytes each
//              arc label vector         arc count * 2
//              word 0 odd:  arc vector  arc count * 4
//              word 0 even: arc vectors 1 and 2 (arc count * 4 each),
//                           extra vector 1 (extra count * 2) and
//                           extra vector 2 (extra count * 4)
//
// The alphabet must name **EPSILON**, **OTHER** and **NTT-FINAL-ARC**.
#include "fst/format/compact_table_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fst/base/diagnostics.h"
#include "fst/format/arc_block.h"
#include "platform/large_memory.h"

namespace fst {
namespace {

constexpr const char* kReadRoutine = "NTT_read_table";
// Vectors are read in pieces of this size so that a damaged count never
// makes the reader allocate much more than the file holds.
constexpr std::size_t kPiece = 1 << 16;

std::uint32_t le32(const unsigned char* b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Two bytes, low byte first; false at the end of the stream.
bool read_le16(std::FILE* stream, std::uint16_t* value) {
  int lo = stream_read_char(stream);
  if (lo < 0) return false;
  int hi = stream_read_char(stream);
  if (hi < 0) return false;
  *value = static_cast<std::uint16_t>(((hi & 0xFF) << 8) | (lo & 0xFF));
  return true;
}

// A zero-terminated name into `buffer`; false at the end of the stream or
// when 49 bytes pass without the zero byte.
bool read_name(std::FILE* stream, char* buffer) {
  for (int i = 0; i <= kMaxTableNameLength; ++i) {
    int c = stream_read_char(stream);
    if (c < 0) return false;
    buffer[i] = static_cast<char>(c);
    if (c == 0) return true;
  }
  return false;
}

// Position of `id` in the alphabet (the last one, as the inverse alphabet
// keeps it), or -1.
std::int32_t position_of(const CompactAlphabet* a, LabelId id) {
  for (std::int32_t i = a->count - 1; i >= 0; --i) {
    if (a->items[i] == id) return i;
  }
  return -1;
}

std::uint16_t required_position(const CompactAlphabet* a, LabelId id, const char* message) {
  std::int32_t p = position_of(a, id);
  if (p < 0) fatal_error(FatalKind::kFormat, message, kReadRoutine, id);
  return static_cast<std::uint16_t>(p);
}

void build_inverse(CompactTable* t) {
  const CompactAlphabet* a = t->alphabet;
  t->epsilon_position = required_position(a, kEpsilon, "Compact alphabet without **EPSILON**");
  t->other_position = required_position(a, kOther, "Compact alphabet without **OTHER**");
  t->final_arc_position = required_position(a, intern_symbol_by_name("**NTT-FINAL-ARC**"),
                                            "Compact alphabet without **NTT-FINAL-ARC**");
  LabelId largest = 0;
  for (std::int32_t i = 0; i < a->count; ++i) largest = std::max(largest, a->items[i]);
  t->inverse_count = largest + 1;
  t->inverse = TTB_alloc_int16_vector(t->inverse_count);
  // Every id first, whatever the largest id: no entry is left unset.
  for (std::int32_t id = 0; id < t->inverse_count; ++id) {
    t->inverse[id] = static_cast<std::int16_t>(t->other_position);
  }
  for (std::int32_t i = 0; i < a->count; ++i) {
    t->inverse[a->items[i]] = static_cast<std::int16_t>(i);
  }
}

// The byte sizes of the vectors in file order; returns how many.
int vector_sizes(const CompactTable* t, std::uint64_t* sizes) {
  const std::uint64_t states = table_state_count(t), arcs = table_arc_count(t),
                      extra = table_extra_count(t);
  int n = 0;
  sizes[n++] = states * 4;
  sizes[n++] = states * 4;
  sizes[n++] = arcs * 2;
  sizes[n++] = arcs * 4;
  if (!table_single_arc_vector(t)) {
    sizes[n++] = arcs * 4;
    sizes[n++] = extra * 2;
    sizes[n++] = extra * 4;
  }
  return n;
}

}  // namespace

constexpr char kTtbAllocInt16Vector[] = "TTB_alloc_int16_vector";

std::int16_t* TTB_alloc_int16_vector(std::int32_t n) {
  auto* v = static_cast<std::int16_t*>(
      std::calloc(static_cast<std::size_t>(std::max<std::int32_t>(n, 1)), sizeof(std::int16_t)));
  if (v == nullptr) out_of_memory(kTtbAllocInt16Vector);
  return v;
}

constexpr char kTtalphAllocAlphabet[] = "TTALPH_alloc_alphabet";

CompactAlphabet* TTALPH_alloc_alphabet(std::int32_t n) {
  auto* a = static_cast<CompactAlphabet*>(std::calloc(1, sizeof(CompactAlphabet)));
  if (a == nullptr) out_of_memory(kTtalphAllocAlphabet);
  a->items = static_cast<LabelId*>(
      std::calloc(static_cast<std::size_t>(std::max<std::int32_t>(n, 1)), sizeof(LabelId)));
  if (a->items == nullptr) {
    std::free(a);
    out_of_memory(kTtalphAllocAlphabet);
  }
  a->count = n;
  return a;
}

constexpr char kTtlabAllocLabelStructure[] = "TTLAB_alloc_label_structure";

CompactLabelRecord* TTLAB_alloc_label_structure() {
  auto* r = static_cast<CompactLabelRecord*>(std::calloc(1, sizeof(CompactLabelRecord)));
  if (r == nullptr) out_of_memory(kTtlabAllocLabelStructure);
  return r;
}

constexpr char kNttReadVector[] = "NTT_read_vector";

unsigned char* NTT_read_vector(std::uint64_t bytes, std::FILE* stream) {
  unsigned char* block = static_cast<unsigned char*>(std::malloc(1));
  if (block == nullptr) out_of_memory(kNttReadVector);
  std::uint64_t have = 0;
  while (have < bytes) {
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, bytes - have));
    auto* grown = static_cast<unsigned char*>(std::realloc(block, have + piece));
    if (grown == nullptr) {
      std::free(block);
      out_of_memory(kNttReadVector);
    }
    block = grown;
    std::size_t n = std::fread(block + have, 1, piece, stream);
    have += n;
    if (n < piece) break;
  }
  if (have < bytes || std::ferror(stream)) {
    std::free(block);
    return nullptr;
  }
  return block;
}

CompactAlphabet* NTT_read_alphabet(std::FILE* stream) {
  std::uint16_t count;
  if (!read_le16(stream, &count) || std::ferror(stream)) return nullptr;
  CompactAlphabet* alphabet = TTALPH_alloc_alphabet(count);
  CompactLabelRecord* scratch = nullptr;
  auto release = [&] {
    std::free(scratch);
    free_compact_alphabet(alphabet);
  };
  try {
    scratch = TTLAB_alloc_label_structure();
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint16_t kind;
      if (!read_le16(stream, &kind)) {
        release();
        return nullptr;
      }
      scratch->single = kind == 1;
      bool ok = read_name(stream, scratch->upper);
      if (ok && scratch->single) {
        std::memcpy(scratch->lower, scratch->upper, sizeof scratch->lower);
      } else if (ok) {
        ok = read_name(stream, scratch->lower);
      }
      if (!ok || std::ferror(stream)) {
        release();
        return nullptr;
      }
      scratch->upper_id = intern_symbol_by_name(scratch->upper);
      scratch->lower_id =
          scratch->single ? scratch->upper_id : intern_symbol_by_name(scratch->lower);
      scratch->label_id =
          scratch->single ? scratch->upper_id : intern_pair(scratch->upper_id, scratch->lower_id);
      alphabet->items[i] = scratch->label_id;
    }
  } catch (...) {
    release();
    throw;
  }
  std::free(scratch);
  return alphabet;
}

CompactTable* NTT_read_table(std::FILE* stream) {
  unsigned char* record = NTT_read_vector(kTableRecordBytes, stream);
  if (record == nullptr) return nullptr;
  auto* t = static_cast<CompactTable*>(std::calloc(1, sizeof(CompactTable)));
  if (t == nullptr) {
    std::free(record);
    out_of_memory(kReadRoutine);
  }
  for (int i = 0; i < kTableWords; ++i) t->words[i] = le32(record + 4 * i);
  std::free(record);
  try {
    if (table_type(t) != kCompactFixed && table_type(t) != kCompactRefused) {
      fatal_error(FatalKind::kFormat, "Bad table type", kReadRoutine, table_type(t));
    }
    t->words[1] = t->words[2] = t->words[3] = t->words[4] = 0;
    t->alphabet = NTT_read_alphabet(stream);
    if (t->alphabet == nullptr) {
      free_compact_table(t);
      return nullptr;
    }
    build_inverse(t);
    std::uint64_t sizes[kMaxTableVectors];
    int n = vector_sizes(t, sizes);
    for (int i = 0; i < n; ++i) {
      t->words[11 + i] = 0;
      t->vectors[i] = NTT_read_vector(sizes[i], stream);
      if (t->vectors[i] == nullptr) {
        free_compact_table(t);
        return nullptr;
      }
      t->vector_bytes[i] = sizes[i];
      t->vector_count = i + 1;
    }
  } catch (...) {
    free_compact_table(t);
    throw;
  }
  if (std::ferror(stream)) {
    free_compact_table(t);
    return nullptr;
  }
  return t;
}

void attach_compact_table(CompactTable* table, Network* net) {
  NetworkPools* pools = net->pools != nullptr ? net->pools : current_network_pools();
  if (!(net->flags & kNetCompacted)) {
    // Arc vectors stay on the network's list, which frees them with the
    // record; freeing them here as well would free them twice.
    for (State* s = net->states; s != nullptr;) {
      State* next = s->next;
      for (Arc* a = s->arcs; a != nullptr;) {
        Arc* next_arc = a->next;
        free_cell(a, pools->arcs);
        a = next_arc;
      }
      free_cell(s, pools->states);
      s = next;
    }
  }
  platform::FreeLarge(net->arc_block, static_cast<std::size_t>(net->arc_block_length));
  std::free(net->arc_block_reads);
  net->arc_block = nullptr;
  net->arc_block_reads = nullptr;
  net->arc_block_length = 0;
  net->start_offset = 0;
  net->states = net->start = nullptr;
  if (net->table != nullptr) free_compact_table(net->table);
  net->flags |= kNetHasTable | kNetCompacted;
  net->state_count = static_cast<std::int32_t>(table_state_count(table));
  net->arc_count = static_cast<std::int32_t>(table_arc_count(table));
  net->table = table;
  net->compact_serial = 0;
}

CompactTable* detach_compact_table(Network* net) {
  CompactTable* table = net->table;
  if (table == nullptr) return nullptr;
  net->table = nullptr;
  net->compact_serial = 0;
  net->flags &= static_cast<std::uint16_t>(~(kNetHasTable | kNetCompacted));
  net->state_count = 0;
  net->arc_count = 0;
  State* start = make_state(nullptr, net);
  start->flags |= kStateFinal;
  net->start = start;
  return table;
}

}  // namespace fst
