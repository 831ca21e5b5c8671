// The network stream reader: turns a network file (a header, then one record
// per network) into networks of the runtime model. The record layout is
// written out at the top of fst/format/net_reader.cpp; fst/format/net_writer.h is its
// inverse.
//
// What NETWORK_FROM_FILE returns: a network vector (fst/model/network_vector.h)
// with one network per record, in file order (a file declaring no network
// gives a vector of count 0). The caller owns all of it and frees it with
//   free_network_record(nv->nets[i]) for every entry (or free_network),
//   free_nv(nv),
// and then drops the states, arcs and arc vectors with the pool set they
// were cut from (reset_network_pools / free_network_pools). The reader takes
// that pool set from the current one (set_current_network_pools), so a
// loader makes its own set current before reading.
//
// Failure: a damaged file is a fatal error of the runtime; it prints its
// line ("** ERROR: MESSAGE in 'ROUTINE' (CODE) **") and throws FatalError.
// Before the exception leaves NETWORK_FROM_FILE, every network, alphabet,
// property and arc block built so far has been freed (states and arcs go
// back to their pool set) and the reading state is reset, so the runtime is
// ready for the next load. Labels interned on the way stay (labels are never
// freed). Some damage is only a warning, as the format prescribes: a record
// whose arc, state or byte count does not match what was read is replaced
// by an empty network (one non-final state, no arcs). The stream is left
// wherever reading stopped; the caller closes it.
//
// Format errors beyond those of the format's own checks: an arc header
// without bit 6, a label position or atom index beyond the tables, a state
// number beyond the states made, more states than declared, a number beyond
// 32 bits, sequences nested deeper than 64, a negative length or arity, an
// empty arc block or a start offset outside it, an arc block whose start
// state does not decode inside it ("Damaged arc block" and the other errors
// of check_arc_block_start, fst/format/arc_block.h; damage further in is
// reported by the lookup that reaches it), and a record that declares no
// state (its vector entry would stay empty).
//
// A record with file flag bit 11 is followed by a compact network table
// (fst/model/compact_table.h), which is read after the record's byte count and
// attached in place of its states and arcs; a table that cannot be read is
// the fatal error "Read failed." in NTT_read_table.
//
// Cost: bytes are taken one at a time through the read_char_from hook,
// which is looked up once per load (when it is the default, straight from
// the stream's buffer without the stream lock); only arc blocks, byte
// blocks and header texts are read in blocks. Nothing is allocated for a count or length read
// from the file before the bytes it counts have arrived: tables and buffers
// grow as states, elements and bytes are read.
//
// Thread-safety: none; the reading state is process-wide. Callers hold the
// runtime lock.
#ifndef VORUREZE_FST_FORMAT_NET_READER_H_
#define VORUREZE_FST_FORMAT_NET_READER_H_

#include <cstdio>

#include "fst/base/fat_string.h"
#include "fst/format/arc_code.h"
#include "fst/model/net_object.h"
#include "fst/model/network.h"
#include "fst/model/network_vector.h"

namespace fst {

// Lays out the arc code of a file's only network in place of the cell
// model: the analyser load builds its search index so (fst/search/lookup_index.h).
class ArcCodeLayout {
 public:
  // Called for a standard record (no compact table) with its network
  // (flags, properties and labels read; no states) and its bytes at the
  // arc code, `lookahead` being the byte after the labels. Reads the arc
  // code when `declared_arcs` is above 0 (as walk_arc_code in fst/format/arc_code.h),
  // sets net->state_count and net->arc_count as the cell model would have
  // them, counts the arcs read in *arcs_read and returns the first byte of
  // the byte count. The reader then checks the counts as it does for
  // cells. The network keeps no start state and no state list.
  virtual int lay_out(Network* net, RecordInput& in, int lookahead, std::int32_t declared_states,
                      std::int32_t declared_arcs, long* arcs_read) = 0;

 protected:
  ~ArcCodeLayout() = default;
};

// Reads the header (READ_HEADER) and then every network the header
// declares. See the top of this file for ownership and failure. When the
// file holds exactly one network and `lone_network` is given, that
// network's arc code goes to it instead of into cells.
NetworkVector* NETWORK_FROM_FILE(std::FILE* stream, ArcCodeLayout* lone_network = nullptr);

// How many records of the last NETWORK_FROM_FILE had a count mismatch and
// were replaced by an empty network (after their warning).
int networks_replaced_by_last_read();

// Reads one record at the stream's position. Null (after the warning "fewer
// than 1 state expected!") when it declares no state.
Network* NETWORK_FROM_STREAM(std::FILE* stream);

// The progress display of long reads (a bar of 33 steps on the console,
// for networks of 2500 arcs or more): off unless switched on. Returns the
// previous setting.
bool set_read_progress(bool on);

// Steps of NETWORK_FROM_STREAM that read one value at the stream's
// position; the caller owns the result (free_object, free_sequence,
// std::free).
// An object: "Illegal object type" in get_object for an unknown type.
Object* get_object(std::FILE* stream);
// A sequence: "Illegal sequence type" in get_sequence.
Sequence* get_sequence(std::FILE* stream);
// A wide string: a length, then 2 bytes a character, high byte first; the
// result (std::malloc) holds a terminating zero.
FatChar* GET_FAT_STR(std::FILE* stream);

}  // namespace fst

#endif  // VORUREZE_FST_FORMAT_NET_READER_H_
