// Tests: tests/fst/network_test.cpp
#include "fst/model/network_vector.h"

#include <cstdlib>

#include "fst/base/diagnostics.h"

namespace fst {

constexpr char kMakeNv[] = "MAKE_NV";

NetworkVector* MAKE_NV(int n) {
  auto* nv = static_cast<NetworkVector*>(std::calloc(1, sizeof(NetworkVector)));
  if (nv == nullptr) out_of_memory(kMakeNv);
  // For n <= 0 `nets` stays null and `count` 0, so nv_get and nv_extract find every position out
  // of range.
  if (n > 0) {
    nv->nets = static_cast<Network**>(std::calloc(static_cast<std::size_t>(n), sizeof(Network*)));
    if (nv->nets == nullptr) {
      std::free(nv);
      out_of_memory(kMakeNv);
    }
    nv->count = n;
  }
  return nv;
}

Network* nv_get(const NetworkVector* nv, int pos) {
  if (pos < 0 || pos >= nv->count) {
    stream_print(stderr, "*** No net at position %d\n", pos);
    return nullptr;
  }
  return nv->nets[pos];
}

constexpr char kNvExtract[] = "nv_extract";

Network* nv_extract(NetworkVector* nv, int pos) {
  if (pos < 0 || pos >= nv->count)
    fatal_error(FatalKind::kMisuse, "POS out of range", kNvExtract, pos);
  Network* net = nv->nets[pos];
  // Later entries move down by one, keeping file order, and the freed last slot is cleared.
  // Example: count 3, [a, b, c], pos 0 gives [b, c, null] with count 2.
  for (int i = pos + 1; i < nv->count; ++i) nv->nets[i - 1] = nv->nets[i];
  nv->nets[--nv->count] = nullptr;
  return net;
}

void free_nv(NetworkVector* nv) {
  if (nv == nullptr) return;
  std::free(nv->nets);
  std::free(nv);
}

}  // namespace fst
