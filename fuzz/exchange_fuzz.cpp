// Exchange with an arbitrary UTF-16 word (unpaired surrogates, zeros,
// words of more than 100,000 characters) on a service object configured
// with a sample dictionary and its analyser. The object, its resources and
// the runtime are made and released for every input.
// Input: byte 0 picks the language (bits 0-1: ES, EU, FR, or ES without an
// analyser) and, with bit 7, repeats the word to over 100,000 characters;
// then the word as UTF-16LE code units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fst/facade.h"
#include "fuzz/fuzz_support.h"
#include "platform/codec.h"
#include "platform/com.h"
#include "platform/holders.h"
#include "service/interfaces.h"
#include "service/service_object.h"

namespace {

constexpr std::size_t kLongWord = 100001;

HRESULT Set(IRizIreService* s, const char16_t* key, const std::u16string& value) {
  platform::VariantHolder k, v;
  k->vt = VT_BSTR;
  k->bstrVal = SysAllocString(key);
  v->vt = VT_BSTR;
  v->bstrVal = SysAllocStringLen(value.data(), static_cast<unsigned int>(value.size()));
  return s->SetAttribute(k.get(), v.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const struct {
    const char16_t* dic;
    const char16_t* fst;
    const char16_t* language;
  } kConfigs[] = {{u"es.dic", u"es.fst", u"ES"},
                  {u"eu.dic", u"eu.fst", u"EU"},
                  {u"fr.dic", u"fr.fst", u"FR"},
                  {u"es.dic", u"none.fst", u"ES"}};
  if (size == 0) return 0;
  std::u16string word;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    word.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  }
  if ((data[0] & 0x80) && !word.empty()) {
    while (word.size() < kLongWord) word += word.substr(0, kLongWord - word.size());
  }
  const auto& config = kConfigs[data[0] & 3];

  fuzz::FreshRuntime runtime;
  void* p = nullptr;
  if (FAILED(service::CreateRizIreVorurezeObject(nullptr, IID_IRizIreService, &p))) std::abort();
  auto* service = static_cast<IRizIreService*>(p);
  // The sample data sits beside the target; not finding it is a set-up
  // fault. "none.fst" does not exist: the word's own form is looked up.
  if (FAILED(service->Init(0)) || FAILED(Set(service, service::kDicFileNameKey, config.dic)) ||
      SUCCEEDED(Set(service, service::kFstFileNameKey, config.fst)) != (config.fst[0] != u'n') ||
      FAILED(Set(service, service::kSourceLanguageKey, config.language))) {
    std::abort();
  }
  platform::VariantHolder input;
  input->vt = VT_BSTR;
  input->bstrVal = SysAllocStringLen(word.data(), static_cast<unsigned int>(word.size()));
  VARIANT output;
  VariantInit(&output);
  // On success the input holds the output's string too (it is passed on
  // to a next service); the holder releases it once.
  if (SUCCEEDED(service->Exchange(input.get(), &output)) &&
      (output.vt != VT_BSTR || SysStringLen(output.bstrVal) > service::kMaxResultLength)) {
    std::abort();
  }
  service->Release();
  return 0;
}
