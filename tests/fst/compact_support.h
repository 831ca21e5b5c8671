// Helpers of the compact and cascade search tests: networks built in memory
// are written to file bytes (the main network as a standard record or as an
// arc block) and loaded back the way the facade loads a file.
#ifndef VORUREZE_TESTS_FST_COMPACT_SUPPORT_H_
#define VORUREZE_TESTS_FST_COMPACT_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fst/format/arc_block.h"
#include "fst/format/net_writer.h"
#include "fst/model/net_object.h"
#include "fst/search/analyser.h"
#include "tests/fst/lookup_support.h"

namespace fst_test {

// How the main network is written: kStandard, or an arc block of `type`.
struct Form {
  int type;
  bool state_headers;
};
constexpr int kStandard = -1;

inline std::string FormName(const Form& f) {
  if (f.type == kStandard) return "standard";
  return "type " + std::to_string(f.type) + (f.state_headers ? " with state headers" : "");
}

// Gives the network VECTORIZE-N = 1, which makes the load vectorize it.
inline void MarkVectorize(fst::Network* net) {
  fst::Object* one = fst::make_object(fst::kObjectInteger, "test");
  one->integer = 1;
  fst::ADD_PROP(net, fst::THIN_TO_FAT("VECTORIZE-N"), one, fst::free_object_value);
}

// The file bytes of `nets` (main network first, in the form given; the
// others standard). The networks are freed.
inline std::string FileBytes(const std::vector<fst::Network*>& nets, Form form) {
  std::vector<std::unique_ptr<fst::NetworkSource>> sources;
  std::vector<std::unique_ptr<fst::NetworkView>> views;
  std::vector<const fst::NetworkSource*> order;
  for (std::size_t i = 0; i < nets.size(); ++i) {
    views.push_back(std::make_unique<fst::NetworkView>(nets[i]));
    const fst::NetworkSource* source = views.back().get();
    if (i == 0 && form.type != kStandard) {
      sources.push_back(
          std::make_unique<fst::ArcBlockSource>(*views.back(), form.type, form.state_headers));
      source = sources.back().get();
    }
    order.push_back(source);
  }
  std::string bytes = fst::encode_network_file(order);
  sources.clear();
  views.clear();
  for (fst::Network* net : nets) fst::free_network(net);
  return bytes;
}

// Loads file bytes as fst_load does (minus the file name); null when the
// load fails (the error is printed).
inline fst::FstAnalyser* LoadBytes(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  try {
    return fst::load_analyser(f);  // closes f
  } catch (const fst::FatalError&) {
    return nullptr;
  }
}

// An analyser of the networks `make` builds, with the main network in
// `form`; free with fst::fst_free.
template <typename F>
fst::FstAnalyser* LoadAs(F make, Form form) {
  return LoadBytes(FileBytes(make(), form));
}

}  // namespace fst_test

#endif  // VORUREZE_TESTS_FST_COMPACT_SUPPORT_H_
