// Reading compact network tables (fst/model/compact_table.h) and putting
// them in place of a network's states and arcs. The byte layout is written
// out at the top of fst/format/compact_table_reader.cpp.
//
// Ownership: NTT_read_table returns a table the caller owns until it is
// attached to a network; from then on the network owns it and frees it with
// itself.
//
// Thread-safety: none; reading interns labels in the process-wide table.
// Callers hold the runtime lock.
#ifndef VORUREZE_FST_FORMAT_COMPACT_TABLE_READER_H_
#define VORUREZE_FST_FORMAT_COMPACT_TABLE_READER_H_

#include <cstdint>
#include <cstdio>

#include "fst/model/compact_table.h"
#include "fst/model/labels.h"
#include "fst/model/network.h"

namespace fst {

// A compact alphabet name holds at most 48 characters before its zero byte.
constexpr int kMaxTableNameLength = 48;
// Room of each name buffer of the scratch label record.
constexpr int kTableNameBuffer = 51;

// The scratch record NTT_read_alphabet reads each entry into.
struct CompactLabelRecord {
  char upper[kTableNameBuffer];
  char lower[kTableNameBuffer];
  LabelId upper_id;
  LabelId lower_id;
  LabelId label_id;
  bool single;  // the entry has one name
};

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

// Puts the table in place of the network's states and arcs: they go back
// to the network's pools (arc vectors stay listed and go with the record),
// an arc block is freed, start and state list are cleared, flags 0x4000 and
// 0x8000 set, state_count and arc_count come from the table.
void attach_compact_table(CompactTable* table, Network* net);

// Takes the table back: flags 0x4000 and 0x8000 cleared, and the network
// gets a new final start state as its only state. The caller owns the
// table. Null when no table is attached.
CompactTable* detach_compact_table(Network* net);

}  // namespace fst

#endif  // VORUREZE_FST_FORMAT_COMPACT_TABLE_READER_H_
