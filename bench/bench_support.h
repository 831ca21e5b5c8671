// Helpers shared by the benchmarks: the real-data folder beside the
// project, shell steps (xz, the command line), and service attributes.
#ifndef VORUREZE_BENCH_BENCH_SUPPORT_H_
#define VORUREZE_BENCH_BENCH_SUPPORT_H_

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/com.h"
#include "service/interfaces.h"
#include "service/service_object.h"

namespace bench {

// Where the real lexicons, dictionaries and word lists are, when present.
inline const std::string kRealdata = std::string(VZ_SOURCE_DIR) + "/../shared/realdata/";

inline bool Exists(const std::string& path) { return std::ifstream(path).good(); }

inline bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

inline std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Sets a string attribute given in UTF-8 on a service object.
inline HRESULT SetString(IRizIreService* s, const char16_t* key, const std::string& value) {
  VARIANT k, v;
  k.vt = VT_BSTR;
  k.bstrVal = SysAllocString(key);
  v.vt = VT_BSTR;
  std::u16string wide = platform::Utf8ToUtf16(value);
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<unsigned>(wide.size()));
  HRESULT hr = s->SetAttribute(&k, &v);
  VariantClear(&k);
  VariantClear(&v);
  return hr;
}

// A service object configured with the three attributes (names in UTF-8).
// The caller releases it.
inline IRizIreService* ConfiguredService(const std::string& dic, const std::string& fst,
                                         const std::string& language) {
  void* p = nullptr;
  service::CreateRizIreVorurezeObject(nullptr, IID_IRizIreService, &p);
  auto* s = static_cast<IRizIreService*>(p);
  s->Init(0);
  SetString(s, u"DIC File Name", dic);
  SetString(s, u"FST File Name", fst);
  SetString(s, u"Source Language", language);
  return s;
}

// The timed loop: one Exchange per iteration, cycling through `words`.
inline void ExchangeEach(benchmark::State& state, IRizIreService* s,
                         const std::vector<std::u16string>& words) {
  std::size_t i = 0;
  for (auto _ : state) {
    const std::u16string& w = words[i++ % words.size()];
    VARIANT in, out;
    in.vt = VT_BSTR;
    in.bstrVal = SysAllocStringLen(w.data(), static_cast<unsigned>(w.size()));
    s->Exchange(&in, &out);
    benchmark::DoNotOptimize(out.bstrVal);
    VariantClear(&in);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace bench

#endif  // VORUREZE_BENCH_BENCH_SUPPORT_H_
