// Compact network tables: a fixed record, a compact alphabet and raw integer
// vectors that follow a network record in a file (network flag 0x4000) and
// stand in place of the network's states and arcs once attached. This is
// the record; fst/format/compact_table_reader.h reads and attaches it, and
// the byte layout is written out at the top of
// fst/format/compact_table_reader.cpp.
//
// Nothing in the runtime searches a table: the lookup refuses a network
// that carries one. A table is read, kept with its network, described by
// the tools and freed.
//
// Ownership: a table attached to a network belongs to it and is freed by
// free_network_record. Every part of a table (record, alphabet, inverse
// alphabet, vectors) is allocated with std::malloc.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_MODEL_COMPACT_TABLE_H_
#define VORUREZE_FST_MODEL_COMPACT_TABLE_H_

#include <cstddef>
#include <cstdint>

#include "fst/model/labels.h"

namespace fst {

constexpr int kTableWords = 19;
constexpr std::size_t kTableRecordBytes = 4 * kTableWords;  // 76
// Vectors of a table: two state vectors, the arc label vector and up to
// four arc and extra vectors.
constexpr int kMaxTableVectors = 7;

// The label ids of a compact alphabet, in file order.
struct CompactAlphabet {
  std::int32_t count;
  LabelId* items;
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

// Frees the table and all its parts; null does nothing.
void free_compact_table(CompactTable* table);
void free_compact_alphabet(CompactAlphabet* alphabet);

}  // namespace fst

#endif  // VORUREZE_FST_MODEL_COMPACT_TABLE_H_
