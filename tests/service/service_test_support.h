// Helpers for tests that drive the service object: dictionaries written
// beside the test binary (where the service looks for data files), and
// VARIANT plumbing.
#ifndef VORUREZE_TESTS_SERVICE_SERVICE_TEST_SUPPORT_H_
#define VORUREZE_TESTS_SERVICE_SERVICE_TEST_SUPPORT_H_

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dictionary/dictionary_writer.h"
#include "platform/codec.h"
#include "platform/com.h"
#include "platform/holders.h"
#include "service/interfaces.h"
#include "service/service_object.h"

namespace testing_support {

// A file name of `stem` no other test binary uses at the same time (ctest
// runs binaries in parallel, and all of them share the data folder).
inline std::string Unique(const std::string& stem) {
  static const unsigned suffix = std::random_device{}();
  return stem + "-" + std::to_string(suffix) + ".dic";
}

// A dictionary file in the data folder, removed when the holder dies.
class DataFile {
 public:
  DataFile(const std::string& name, std::vector<dictionary::DictionaryEntry> entries)
      : name_(name), path_(service::DataFolder() + name) {
    std::string error;
    ok_ = dictionary::WriteDictionary(path_, std::move(entries), nullptr, &error);
    if (!ok_) std::fprintf(stderr, "%s\n", error.c_str());
  }
  // A file with raw bytes (for analysers without a signature and the like).
  DataFile(const std::string& name, const std::string& bytes)
      : name_(name), path_(service::DataFolder() + name) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ok_ = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) std::fclose(f);
  }
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile() { std::remove(path_.c_str()); }

  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_, path_;
  bool ok_ = false;
};

inline IRizIreService* NewService() {
  void* p = nullptr;
  if (FAILED(service::CreateRizIreVorurezeObject(nullptr, IID_IRizIreService, &p))) return nullptr;
  return static_cast<IRizIreService*>(p);
}

inline HRESULT SetString(IRizIreService* s, const char16_t* key, const std::string& value_utf8) {
  platform::VariantHolder k, v;
  k->vt = VT_BSTR;
  k->bstrVal = SysAllocString(key);
  v->vt = VT_BSTR;
  std::u16string wide = platform::Utf8ToUtf16(value_utf8);
  v->bstrVal = SysAllocStringLen(wide.data(), static_cast<unsigned int>(wide.size()));
  return s->SetAttribute(k.get(), v.get());
}

// Exchange of one UTF-8 word; the result in UTF-8, or "<hr=...>" on failure.
inline std::string Lookup(IRizIreService* s, const std::string& word_utf8, HRESULT* hr_out = nullptr) {
  platform::VariantHolder input;
  VARIANT output;
  input->vt = VT_BSTR;
  std::u16string wide = platform::Utf8ToUtf16(word_utf8);
  input->bstrVal = SysAllocStringLen(wide.data(), static_cast<unsigned int>(wide.size()));
  HRESULT hr = s->Exchange(input.get(), &output);
  if (hr_out != nullptr) *hr_out = hr;
  if (FAILED(hr)) return "<failed>";
  BSTR b = output.bstrVal;
  return platform::Utf16ToUtf8(std::u16string_view(b, SysStringLen(b)));
}

// Init + the three attributes; returns the service or null.
inline IRizIreService* ConfiguredService(const std::string& dic, const std::string& lang,
                                         const std::string& fst = "none.fst") {
  IRizIreService* s = NewService();
  if (s == nullptr) return nullptr;
  s->Init(0);
  SetString(s, u"DIC File Name", dic);
  SetString(s, u"FST File Name", fst);  // a missing analyser: the word's own form only
  SetString(s, u"Source Language", lang);
  return s;
}

}  // namespace testing_support

#endif  // VORUREZE_TESTS_SERVICE_SERVICE_TEST_SUPPORT_H_
