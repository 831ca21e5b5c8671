// The lookup index of a file's only network, laid out straight from its arc
// code as the reader takes it in (NETWORK_FROM_FILE with an ArcCodeLayout):
// the network gets no state or arc cells at all. That is what lets the
// analyser of a lexicon of a million words load in milliseconds and a few
// tens of megabytes: the cell model of the Spanish lexicon is 270 MB of
// cells written one by one and then walked again to build the index.
//
// The index is the one make_lookup_index builds from cells (same states,
// same arcs in the same order, same finality), with one difference that
// changes no result: where arcs reading nothing on a side form a cycle, the
// states on it count as still reading input, so the search does not skip
// them (make_lookup_index works the cycle out exactly).
//
// States are laid out as the walk leaves them: a state whose arcs made new
// states comes after all of them but the one its last arc made, so that a
// path through the network mostly walks forward through the index.
//
// Ownership: take() hands the index to the caller (free_lookup_index).
//
// Thread-safety: none; used under the runtime lock.
#ifndef VORUREZE_FST_SEARCH_INDEX_LAYOUT_H_
#define VORUREZE_FST_SEARCH_INDEX_LAYOUT_H_

#include <memory>

#include "fst/search/lookup_index.h"
#include "fst/format/net_reader.h"

namespace fst {

class IndexLayout final : public ArcCodeLayout {
 public:
  IndexLayout() = default;
  IndexLayout(const IndexLayout&) = delete;
  IndexLayout& operator=(const IndexLayout&) = delete;
  ~IndexLayout() = default;

  // Fatal errors besides those of the arc code: "Network too large" in
  // make_lookup_index (positions past 32 bits, a state with 2^29 arcs).
  int lay_out(Network* net, RecordInput& in, int lookahead, std::int32_t declared_states,
              std::int32_t declared_arcs, long* arcs_read) override;

  // The index laid out, or null when no network was.
  LookupIndex* take() { return index_.release(); }

 private:
  std::unique_ptr<LookupIndex> index_;
};

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_INDEX_LAYOUT_H_
