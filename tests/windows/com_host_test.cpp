// A Windows host of the registered module, written against the header the
// IDL compiler makes from server/vorureze.idl (so every call also checks the
// slot order and calling convention of the component's own declarations).
// Runs under Wine after regsvr32 (with_registration.sh); the sample data
// files lie beside the module.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vorureze_idl.h"

namespace {

constexpr wchar_t kProgId[] = L"LR.RizIreVorurezeObjectVrn.1.0.1";
constexpr wchar_t kIndependentProgId[] = L"LR.RizIreVorurezeObjectVrn.1.0";

// COM on this thread for the holder's lifetime.
class Apartment {
 public:
  explicit Apartment(DWORD model) : hr_(CoInitializeEx(nullptr, model)) {}
  ~Apartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  HRESULT hr() const { return hr_; }

 private:
  HRESULT hr_;
};

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Reset(); }
  void Reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  void** out() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

HRESULT SetString(IRizIreService* service, const wchar_t* key, const wchar_t* value) {
  VARIANT k, v;
  VariantInit(&k);
  VariantInit(&v);
  k.vt = VT_BSTR;
  k.bstrVal = SysAllocString(key);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(value);
  HRESULT hr = service->SetAttribute(&k, &v);
  VariantClear(&k);
  VariantClear(&v);
  return hr;
}

// A configured service object of the registered class, for `language`.
HRESULT CreateService(const wchar_t* language, Ref<IRizIreService>* service) {
  HRESULT hr = CoCreateInstance(__uuidof(RizIreVorurezeObject), nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IRizIreService), service->out());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = (*service)->Init(0))) return hr;
  std::wstring lower = language;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  if (FAILED(hr = SetString(service->get(), L"DIC File Name", (lower + L".dic").c_str()))) return hr;
  if (FAILED(hr = SetString(service->get(), L"FST File Name", (lower + L".fst").c_str()))) return hr;
  SetString(service->get(), L"Source Language", language);
  return S_OK;
}

std::wstring Exchange(IRizIreService* service, const wchar_t* word, HRESULT* hr_out = nullptr) {
  VARIANT input, output;
  VariantInit(&input);
  VariantInit(&output);
  input.vt = VT_BSTR;
  input.bstrVal = SysAllocString(word);
  HRESULT hr = service->Exchange(&input, &output);
  if (hr_out != nullptr) *hr_out = hr;
  std::wstring text;
  if (SUCCEEDED(hr) && output.vt == VT_BSTR && output.bstrVal != nullptr) {
    text.assign(output.bstrVal, SysStringLen(output.bstrVal));
  }
  VariantClear(&input);  // both VARIANTs hold the same string; freed once
  return text;
}

class ComHostTest : public ::testing::Test {
 protected:
  Apartment apartment_{COINIT_APARTMENTTHREADED};
};

TEST_F(ComHostTest, BothProgIdsNameTheClass) {
  ASSERT_EQ(apartment_.hr(), S_OK);
  for (const wchar_t* progid : {kProgId, kIndependentProgId}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(progid, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, __uuidof(RizIreVorurezeObject)));
    Ref<IRizIreService> service;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IRizIreService),
                               service.out()),
              S_OK);
    ASSERT_EQ(service->Init(0), S_OK);
    LONG count = 0;
    EXPECT_EQ(service->GetDataExchangeTypeCount(&count), S_OK);
    EXPECT_EQ(count, 1);
  }
  LPOLESTR back = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(__uuidof(RizIreVorurezeObject), &back), S_OK);
  EXPECT_STREQ(back, kProgId);
  CoTaskMemFree(back);
}

TEST_F(ComHostTest, LooksWordsUpWithTheDataBesideTheModule) {
  Ref<IRizIreService> service;
  ASSERT_EQ(CreateService(L"ES", &service), S_OK);
  HRESULT hr;
  EXPECT_EQ(Exchange(service.get(), L"ni\x00F1os", &hr),
            L"<e><hw>ni\x00F1o</hw><pos>n</pos><tr>boy</tr><tr>girl</tr></e>"
            L"<NEWLINE></NEWLINE>");
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(Exchange(service.get(), L"zzzz", &hr), L"");
  EXPECT_EQ(hr, S_OK);
  // A missing data file is refused, as on every system.
  Ref<IRizIreService> other;
  ASSERT_EQ(CoCreateInstance(__uuidof(RizIreVorurezeObject), nullptr, CLSCTX_INPROC_SERVER,
                             __uuidof(IRizIreService), other.out()),
            S_OK);
  ASSERT_EQ(other->Init(0), S_OK);
  EXPECT_EQ(SetString(other.get(), L"DIC File Name", L"absent.dic"), E_FAIL);
}

// An outer object that counts the references its inner object forwards.
class Outer : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 1;
};

TEST_F(ComHostTest, AggregationOnlyThroughTheInnerUnknown) {
  Outer outer;
  Ref<IRizIreService> refused;
  EXPECT_EQ(CoCreateInstance(__uuidof(RizIreVorurezeObject), &outer, CLSCTX_INPROC_SERVER,
                             __uuidof(IRizIreService), refused.out()),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused.get(), nullptr);

  Ref<IUnknown> inner;
  ASSERT_EQ(CoCreateInstance(__uuidof(RizIreVorurezeObject), &outer, CLSCTX_INPROC_SERVER,
                             IID_IUnknown, inner.out()),
            S_OK);
  IRizIreService* service = nullptr;
  ULONG before = outer.refs;
  ASSERT_EQ(inner->QueryInterface(__uuidof(IRizIreService), reinterpret_cast<void**>(&service)),
            S_OK);
  // The interface's references are the outer object's.
  EXPECT_EQ(outer.refs, before + 1);
  EXPECT_EQ(service->Init(0), S_OK);
  service->Release();
  EXPECT_EQ(outer.refs, before);
}

TEST_F(ComHostTest, ModuleMayUnloadOnlyWhenEverythingIsReleased) {
  Ref<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(__uuidof(RizIreVorurezeObject), CLSCTX_INPROC_SERVER, nullptr,
                             IID_IClassFactory, factory.out()),
            S_OK);
  HMODULE module = GetModuleHandleW(L"vorureze.dll");
  ASSERT_NE(module, nullptr);
  using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
  auto can_unload = reinterpret_cast<CanUnloadFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  ASSERT_NE(can_unload, nullptr);
  // The host holds the factory.
  EXPECT_EQ(can_unload(), S_FALSE);
  {
    Ref<IRizIreService> service;
    ASSERT_EQ(factory->CreateInstance(nullptr, __uuidof(IRizIreService), service.out()), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(can_unload(), S_FALSE);  // the object and the lock
    service.Reset();
    EXPECT_EQ(can_unload(), S_FALSE);  // the lock
  }
  ASSERT_EQ(CoGetClassObject(__uuidof(RizIreVorurezeObject), CLSCTX_INPROC_SERVER, nullptr,
                             IID_IClassFactory, factory.out()),
            S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Reset();
  EXPECT_EQ(can_unload(), S_OK);
}

// ThreadingModel "Both": each thread's object lives in its creator's
// apartment, the single-threaded one and the multithreaded one alike, and
// no proxy stands between a thread and its object.
TEST(ComApartmentsTest, StaAndMtaThreadsLookUpAtOnce) {
  const std::vector<std::wstring> words = {L"ni\x00F1os", L"casas", L"perro", L"agua",
                                           L"Espa\x00F1" L"a", L"zzzz", L"amigos", L""};
  std::vector<std::wstring> expected;
  {
    Apartment apartment(COINIT_APARTMENTTHREADED);
    Ref<IRizIreService> service;
    ASSERT_EQ(CreateService(L"ES", &service), S_OK);
    for (const std::wstring& w : words) expected.push_back(Exchange(service.get(), w.c_str()));
  }
  ASSERT_NE(expected[0], L"");

  constexpr int kThreads = 4, kRounds = 200;
  std::vector<int> mismatches(kThreads, -1);
  // Objects are configured before any of them looks up, as a host must
  // (configuration shares the process-wide tables unlocked); then every
  // thread runs Exchange at once, and all are released after all are done.
  std::atomic<int> configured{0}, finished{0};
  auto wait_for = [](const std::atomic<int>& count) {
    while (count.load() < kThreads) std::this_thread::yield();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Apartment apartment(t == 0 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
      Ref<IRizIreService> service;
      bool ok = SUCCEEDED(apartment.hr()) && SUCCEEDED(CreateService(L"ES", &service));
      ++configured;
      wait_for(configured);
      int bad = 0;
      for (int round = 0; ok && round < kRounds; ++round) {
        for (std::size_t i = 0; i < words.size(); ++i) {
          if (Exchange(service.get(), words[i].c_str()) != expected[i]) ++bad;
        }
      }
      if (ok) mismatches[t] = bad;
      ++finished;
      wait_for(finished);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
