// Helpers of the network file tests: byte fixtures fed through a temporary
// stream, a valid header to put in front of records, and a text dump of a
// network that reads as "bytes in, expected dump out".
#ifndef VORUREZE_TESTS_FST_NET_TEST_SUPPORT_H_
#define VORUREZE_TESTS_FST_NET_TEST_SUPPORT_H_

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "fst/format/net_reader.h"
#include "fst/format/net_writer.h"
#include "fst/model/labels.h"
#include "fst/model/net_object.h"
#include "fst/model/network.h"
#include "fst/model/network_pools.h"
#include "fst/model/network_vector.h"
#include "fst/runtime.h"
#include "tests/fst/test_support.h"

namespace fst_test {

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// A stream positioned at the start of `bytes`; closes itself.
class ByteStream {
 public:
  explicit ByteStream(const std::string& bytes) : f_(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), f_);
    std::rewind(f_);
  }
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;
  ~ByteStream() { std::fclose(f_); }
  std::FILE* get() const { return f_; }
  long position() const { return std::ftell(f_); }

 private:
  std::FILE* f_;
};

// Seconds from 1900 to 1970, the offset of the file's dates.
constexpr std::uint32_t kFileEpochOffset = 2208988800u;

inline void PutBe(std::string* out, std::uint32_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The fields of a header; defaults make a valid 40-byte header with a 2-byte
// header text "hi" and the 18-byte signature text at location 22.
struct HeaderFields {
  std::uint32_t file_length = 1000;
  std::uint8_t byte_a = 7, byte_b = 9;
  std::uint8_t location = 22;
  std::uint32_t stored_date = static_cast<std::uint32_t>(std::time(nullptr)) + kFileEpochOffset;
  std::uint16_t header_length = 40;
  std::uint32_t count = 1;
  std::uint32_t reserved = 0;
  std::string texts = std::string("hi") + std::string("Direr Corporation", 18);
};

inline std::string HeaderBytes(const HeaderFields& h) {
  std::string out;
  PutBe(&out, h.file_length, 4);
  out.push_back(static_cast<char>(h.byte_a));
  out.push_back(static_cast<char>(h.byte_b));
  out.push_back(static_cast<char>(h.location));
  PutBe(&out, h.stored_date, 4);
  PutBe(&out, h.header_length, 2);
  PutBe(&out, h.count, 3);
  PutBe(&out, h.reserved, 4);
  return out + h.texts;
}

// A file of a valid header declaring `count` networks, then `records`.
inline std::string FileOf(const std::string& records, std::uint32_t count = 1) {
  HeaderFields h;
  h.count = count;
  h.file_length = 40 + static_cast<std::uint32_t>(records.size());
  return HeaderBytes(h) + records;
}

inline std::string LabelText(fst::LabelId id) {
  if (id == fst::kEpsilon) return "0";
  if (id == fst::kOther) return "?";
  const fst::Label* label = fst::label_from_id(id);
  if (label == nullptr) return "#" + std::to_string(id);
  if (label->arity == 1) return fst::fat_string_text(label->name);
  std::string text = "<";
  for (int i = 0; i < label->arity; ++i) text += (i > 0 ? ":" : "") + LabelText(label->members[i]);
  return text + ">";
}

// A label list in its order; a binary alphabet (a set, in id order, and ids
// depend on what earlier tests interned) sorted by text.
inline std::string AlphabetText(const fst::Alphabet* a) {
  if (a == nullptr) return "none";
  std::vector<std::string> members;
  for (int i = 0; i < a->len; ++i) {
    if (a->type == fst::kBinaryAlph && a->items[i] == 0) continue;
    fst::LabelId id = a->type == fst::kBinaryAlph ? static_cast<fst::LabelId>(i) : a->items[i];
    members.push_back(LabelText(id));
  }
  if (a->type == fst::kBinaryAlph) std::sort(members.begin(), members.end());
  std::string text;
  for (const std::string& m : members) text += (text.empty() ? "" : " ") + m;
  return "{" + text + "}";
}

// One line per item: flags, arity, labels, sigma, each property, then the
// states in the order the writer numbers them (depth first from the start),
// "N*" for a final state and " -LABEL-> M" per arc.
inline std::string DumpNetwork(const fst::Network* net) {
  char flags[16];
  std::snprintf(flags, sizeof flags, "%04X", net->flags);
  std::string out = std::string("flags ") + flags + " arity " + std::to_string(net->arity) + "\n";
  out += "labels " + AlphabetText(net->labels) + "\n";
  out += "sigma " + AlphabetText(net->sigma) + "\n";
  for (const fst::Property* p = net->props; p != nullptr; p = p->next) {
    out += "prop " + fst::fat_string_text(p->name) + " = " +
           fst::object_text(static_cast<const fst::Object*>(p->value)) + "\n";
  }
  if (net->flags & fst::kNetCompacted) {
    return out + "block " + std::to_string(net->arc_block_length) + " start " +
           std::to_string(net->start_offset) + "\n";
  }
  fst::NetworkView view(net);
  std::vector<int> number(static_cast<std::size_t>(view.state_count()), -1);
  std::vector<int> order;
  // Numbered as met in a depth-first walk taking arcs in order.
  std::vector<std::pair<int, int>> walk = {{view.start_state(), 0}};
  number[static_cast<std::size_t>(view.start_state())] = 0;
  order.push_back(view.start_state());
  while (!walk.empty()) {
    auto& [s, i] = walk.back();
    if (i == view.arc_count(s)) {
      walk.pop_back();
      continue;
    }
    fst::LabelId label;
    int dest;
    view.get_arc(s, i++, &label, &dest);
    if (number[static_cast<std::size_t>(dest)] < 0) {
      number[static_cast<std::size_t>(dest)] = static_cast<int>(order.size());
      order.push_back(dest);
      walk.push_back({dest, 0});
    }
  }
  for (int s : order) {
    out += std::to_string(number[static_cast<std::size_t>(s)]) + (view.is_final(s) ? "*" : "");
    for (int i = 0; i < view.arc_count(s); ++i) {
      fst::LabelId label;
      int dest;
      view.get_arc(s, i, &label, &dest);
      out +=
          " -" + LabelText(label) + "-> " + std::to_string(number[static_cast<std::size_t>(dest)]);
    }
    out += "\n";
  }
  return out;
}

inline void FreeNetworks(fst::NetworkVector* nv) {
  if (nv == nullptr) return;
  for (int i = 0; i < nv->count; ++i) fst::free_network(nv->nets[i]);
  fst::free_nv(nv);
}

// A started runtime with a pool set of the test's own made current, as a
// load makes one. Symbols of unusual kinds ("a" as a wide string) would
// shadow the plain ones other tests look up by name, so the runtime is
// released and started afresh afterwards.
class PoolTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    pools_ = fst::make_network_pools();
    previous_ = fst::set_current_network_pools(pools_);
  }
  void TearDown() override {
    fst::set_current_network_pools(previous_);
    fst::free_network_pools(pools_);
    fst::release_runtime();
    fst::init_runtime();
  }

  fst::NetworkPools* pools_ = nullptr;
  fst::NetworkPools* previous_ = nullptr;
};

}  // namespace fst_test

#endif  // VORUREZE_TESTS_FST_NET_TEST_SUPPORT_H_
