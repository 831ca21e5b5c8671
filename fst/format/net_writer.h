// The network file writer: the exact inverse of the reader (fst/format/net_reader.h).
// It encodes a file header and one record per network; reading the bytes
// back gives the same states, arcs, labels, flags and properties.
//
// A network is given to the writer through NetworkSource, so that large
// networks built outside the runtime (the compilers of the command line) are
// written without first being turned into runtime cells. NetworkView
// presents a runtime network that way.
//
// What is written for a standard network: the states reachable from the
// start state, numbered in the depth-first order of the arc code, and the
// arcs between them; the label alphabet is the source's labels followed by
// any arc label they lack (the epsilon label last when an arc needs it: the
// reader drops it again). When the source's sigma is not the one the reader
// would derive from the labels, it is written as the property SAVED-SIGMA.
// A compacted network is written with its arc block as it is; to write a
// standard network as an arc block of a chosen type, wrap its source in an
// ArcBlockSource (fst/format/arc_block.h).
//
// Errors: a network the format cannot express (a label id that is not a
// label, a tuple of a different arity than the network, a tuple whose members
// are all the same, a character symbol whose name is not one character, an
// attached network table, a header text the signature rule forbids) is the
// fatal error of the runtime: it prints its line and throws FatalError.
//
// Thread-safety: none; label and keyword lookups read the runtime's
// process-wide tables, so callers hold the runtime lock.
#ifndef VORUREZE_FST_FORMAT_NET_WRITER_H_
#define VORUREZE_FST_FORMAT_NET_WRITER_H_

#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "fst/model/alphabet.h"
#include "fst/model/labels.h"
#include "fst/model/network.h"

namespace fst {

// A network as the writer sees it: states numbered 0 .. state_count() - 1.
class NetworkSource {
 public:
  virtual ~NetworkSource() = default;

  virtual std::int32_t state_count() const = 0;
  virtual std::int32_t start_state() const = 0;
  virtual bool is_final(std::int32_t state) const = 0;
  virtual std::int32_t arc_count(std::int32_t state) const = 0;
  // The i-th arc (0 <= i < arc_count(state)) of `state`.
  virtual void get_arc(std::int32_t state, std::int32_t i, LabelId* label,
                       std::int32_t* dest) const = 0;

  // Network flags; the file bits of the start state's finality, compaction
  // and state headers are taken from the network itself, not from here.
  virtual std::uint16_t flags() const = 0;
  virtual std::int16_t arity() const { return 1; }
  // The label order to keep (null: order of first use), the sigma (null:
  // the reader derives it) and the properties (null: none).
  virtual const Alphabet* labels() const { return nullptr; }
  virtual const Alphabet* sigma() const { return nullptr; }
  virtual const Property* properties() const { return nullptr; }

  // Compacted networks only: the arc block that stands for the states and
  // arcs, with the counts the record declares.
  virtual const Network* compacted() const { return nullptr; }
};

// A runtime network as a NetworkSource. REQUIRES: the network outlives the
// view and does not change while it is in use.
class NetworkView : public NetworkSource {
 public:
  explicit NetworkView(const Network* net);
  NetworkView(const NetworkView&) = delete;
  NetworkView& operator=(const NetworkView&) = delete;

  std::int32_t state_count() const override { return static_cast<std::int32_t>(states_.size()); }
  std::int32_t start_state() const override { return start_; }
  bool is_final(std::int32_t state) const override;
  std::int32_t arc_count(std::int32_t state) const override;
  void get_arc(std::int32_t state, std::int32_t i, LabelId* label,
               std::int32_t* dest) const override;
  std::uint16_t flags() const override { return net_->flags; }
  std::int16_t arity() const override { return net_->arity; }
  const Alphabet* labels() const override { return net_->labels; }
  const Alphabet* sigma() const override { return net_->sigma; }
  const Property* properties() const override { return net_->props; }
  const Network* compacted() const override;

 private:
  struct ViewArc {
    LabelId label;
    std::int32_t dest;
  };
  const Network* net_;
  std::int32_t start_ = 0;
  std::vector<const State*> states_;
  std::vector<std::int32_t> first_arc_;  // state_count() + 1 entries
  std::vector<ViewArc> arcs_;
};

// The header text the writer uses unless told otherwise.
constexpr const char* kDefaultHeaderText = "vorureze network file";

struct NetworkFileOptions {
  // Free text, 1 to 235 bytes (the copyright location is one byte), with no
  // zero byte and no 'D' (which would hide the signature). Empty: one space.
  std::string header_text = kDefaultHeaderText;
  // The file date (seconds since 1970); 0: now.
  std::time_t date = 0;
};

// Appends the record of one network.
void encode_network_record(const NetworkSource& net, std::string* out);

// The bytes of a whole file: the header (with the copyright text
// "Direr Corporation" and its zero byte) and a record per network in order.
std::string encode_network_file(const std::vector<const NetworkSource*>& nets,
                                const NetworkFileOptions& options = {});

// Appends a variable-length number (exposed for tests and fixtures).
void put_number(std::string* out, std::int64_t value);

}  // namespace fst

#endif  // VORUREZE_FST_FORMAT_NET_WRITER_H_
