// Compact network tables: a fixed record, a compact alphabet and raw integer
// vectors that follow a network record in a file (network flag 0x4000) and
// stand in place of the network's states and arcs once attached. The byte
// layout is written out at the top of fst/compact_table.cpp.
//
// Nothing in the runtime searches a table: the lookup refuses a network
// that carries one. A table is read, kept with its network, described by
// the tools and freed.
//
// Ownership: NTT_read_table returns a table the caller owns until it is
// attached to a network; from then on the network owns it and frees it with
// itself (network_release_hooks().free_table, installed by the attach).
// Every part of a table (record, alphabet, inverse alphabet, vectors) is
// allocated with std::malloc.
//
// Thread-safety: none; reading interns labels in the process-wide table.
// Callers hold the runtime lock.
#ifndef VORUREZE_FST_COMPACT_TABLE_H_
#define VORUREZE_FST_COMPACT_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fst/labels.h"
#include "fst/network.h"

namespace fst {

constexpr int kTableWords = 19;
constexpr std::size_t kTableRecordBytes = 4 * kTableWords;  // 76
// A compact alphabet name holds at most 48 characters before its zero byte.
constexpr int kMaxTableNameLength = 48;
// Room of each name buffer of the scratch label record.
constexpr int kTableNameBuffer = 51;
// Vectors of a table: two state vectors, the arc label vector and up to
// four arc and extra vectors.
constexpr int kMaxTableVectors = 7;

// The label ids of a compact alphabet, in file order.
struct CompactAlphabet {
  std::int32_t count;
  LabelId* items;
};

// The scratch record NTT_read_alphabet reads each entry into.
struct CompactLabelRecord {
  char upper[kTableNameBuffer];
  char lower[kTableNameBuffer];
  LabelId upper_id;
  LabelId lower_id;
  LabelId label_id;
  bool single;  // the entry has one name
};

struct CompactTable {
  // The record's words as read. Words 1 to 4 and those that referred to the
  // vectors read are replaced by the fields below and hold 0 here.
  std::uint32_t words[kTableWords];
  CompactAlphabet* alphabet;  // word 1
  // Word 2: position in `alphabet` of every label id from 0 to the
  // largest id in it; ids that do not occur map to OTHER's position.
  std::int16_t* inverse;
  std::int32_t inverse_count;
  // Word 3 (low and high half) and word 4 (low half).
  std::uint16_t epsilon_position;
  std::uint16_t other_position;
  std::uint16_t final_arc_position;
  // Words 11 onward: the vectors in file order (4 with a single arc vector,
  // 7 otherwise), kept as the bytes read.
  int vector_count;
  unsigned char* vectors[kMaxTableVectors];
  std::uint64_t vector_bytes[kMaxTableVectors];
};

// Word 0: the low byte is the compaction type (99 or 100); bit 0 set means
// one arc vector, clear two arc vectors and two extra vectors.
inline int table_type(const CompactTable* t) { return static_cast<int>(t->words[0] & 0xFF); }
inline bool table_single_arc_vector(const CompactTable* t) { return (t->words[0] & 1) != 0; }
inline std::uint32_t table_arc_count(const CompactTable* t) { return t->words[7]; }
inline std::uint32_t table_state_count(const CompactTable* t) { return t->words[9]; }
inline std::uint32_t table_extra_count(const CompactTable* t) { return t->words[10]; }

// Reads a table at the stream's position. Null when the stream ends early,
// reports an error or a name is too long; the caller reports that. Fatal
// errors (the table read so far is freed first): "Bad table type" in
// NTT_read_table with word 0's low byte when it is not 99 or 100; "Compact
// alphabet without **EPSILON**" (**OTHER**, **NTT-FINAL-ARC**) in
// NTT_read_table; "Out of memory" in the allocating routine.
CompactTable* NTT_read_table(std::FILE* stream);

// `bytes` bytes of the stream in a new block (std::malloc; never null, even
// for 0 bytes), or null, keeping nothing, when fewer arrive or the stream
// reports an error. The block grows as bytes arrive, so a damaged count
// costs no more memory than the file holds. "Out of memory" in
// NTT_read_vector.
unsigned char* NTT_read_vector(std::uint64_t bytes, std::FILE* stream);

// A compact alphabet: a 2-byte count, then per entry a 2-byte kind and one
// (kind 1) or two zero-terminated names, each interned as a named symbol;
// two names give the pair label. Null when the stream ends or fails, or a
// name runs to 49 bytes without its zero byte.
CompactAlphabet* NTT_read_alphabet(std::FILE* stream);

// Allocations of the table reader, each "Out of memory" in its own name
// when memory runs out. The vector and alphabet items are zero-filled.
std::int16_t* TTB_alloc_int16_vector(std::int32_t n);
CompactAlphabet* TTALPH_alloc_alphabet(std::int32_t n);
CompactLabelRecord* TTLAB_alloc_label_structure();
void free_compact_alphabet(CompactAlphabet* alphabet);

// Puts the table in place of the network's states and arcs: they go back
// to the network's pools (arc vectors stay listed and go with the record),
// an arc block is freed, start and state list are cleared, flags 0x4000 and
// 0x8000 set, state_count and arc_count come from the table.
void attach_compact_table(CompactTable* table, Network* net);

// Takes the table back: flags 0x4000 and 0x8000 cleared, and the network
// gets a new final start state as its only state. The caller owns the
// table. Null when no table is attached.
CompactTable* detach_compact_table(Network* net);

// Frees the table and all its parts; null does nothing.
void free_compact_table(CompactTable* table);

}  // namespace fst

#endif  // VORUREZE_FST_COMPACT_TABLE_H_
