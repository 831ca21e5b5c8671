/*
 * Checks the service object through its interface. Nothing works before Init. The object has one
 * exchange type and answers QueryInterface for two interfaces. Exchange folds the word before
 * looking it up and checks its arguments. A next service can be attached to receive each result.
 * Attribute keys open or release dictionaries and analysers. Objects share a name until its last
 * holder goes. Most tests build a dictionary file with DataFile and configure the object through
 * SetString or ConfiguredService.
 */
#include "service/service_object.h"

#include <gtest/gtest.h>

#include "service/lookup_pipeline.h"
#include "service/resources.h"
#include "tests/service/service_test_support.h"

namespace {

using testing_support::ConfiguredService;
using testing_support::DataFile;
using testing_support::Lookup;
using testing_support::Unique;
using testing_support::NewService;
using testing_support::SetString;

// Keys and texts are Windows-1252 bytes, where \xf1 is ñ, so Exchange must widen them to reach the
// UTF-8 strings the tests compare.
std::vector<dictionary::DictionaryEntry> SpanishEntries() {
  return {{"ni\xf1o", "<e>ni\xf1o</e>"}, {"ni\xf1os", "<e>ni\xf1os</e>"}, {"casa", "<e>casa</e>"}};
}

// Every method but Init answers E_FAIL here, even those that answer E_NOTIMPL once initialised. A
// second Init fails as well. Release returns 0 because NewService's reference is the only one.
TEST(ServiceObjectTest, EverythingButInitFailsBeforeInit) {
  IRizIreService* s = NewService();
  ASSERT_NE(s, nullptr);
  LONG count = 0;
  DATAEXCHANGETYPE* type = nullptr;
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  EXPECT_EQ(s->EnumDataExchangeType(nullptr), E_FAIL);
  EXPECT_EQ(s->GetDataExchangeTypeCount(&count), E_FAIL);
  EXPECT_EQ(s->GetDataExchangeType(0, &type), E_FAIL);
  EXPECT_EQ(s->FreeDataExchangeType(nullptr), E_FAIL);
  EXPECT_EQ(s->Exchange(&a, &b), E_FAIL);
  EXPECT_EQ(s->GetAttribute(&a, &b), E_FAIL);
  EXPECT_EQ(s->SetAttribute(&a, &b), E_FAIL);
  EXPECT_EQ(s->Init(0), S_OK);
  EXPECT_EQ(s->Init(0), E_FAIL);
  EXPECT_EQ(s->Release(), 0u);  // destroyed with its names never set
}

// Both input and output types are VT_BSTR with a null string. Only index 0 exists, so 1 and -1 are
// rejected.
TEST(ServiceObjectTest, TheOneDataExchangeType) {
  IRizIreService* s = NewService();
  ASSERT_EQ(s->Init(0), S_OK);
  LONG count = 0;
  EXPECT_EQ(s->GetDataExchangeTypeCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  DATAEXCHANGETYPE* type = nullptr;
  ASSERT_EQ(s->GetDataExchangeType(0, &type), S_OK);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->pvarInputType->vt, VT_BSTR);
  EXPECT_EQ(type->pvarInputType->bstrVal, nullptr);
  EXPECT_EQ(type->pvarOutputType->vt, VT_BSTR);
  EXPECT_EQ(type->pvarOutputType->bstrVal, nullptr);
  EXPECT_EQ(s->GetDataExchangeType(1, &type), E_INVALIDARG);
  EXPECT_EQ(s->GetDataExchangeType(-1, &type), E_INVALIDARG);
  EXPECT_EQ(s->EnumDataExchangeType(nullptr), E_NOTIMPL);
  EXPECT_EQ(s->GetAttribute(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(s->FreeDataExchangeType(type), S_OK);
  s->Release();
}

// References: NewService holds 1, and each of the three successful QueryInterface calls adds one,
// making 4. Two identity releases and two releases of s bring the count to 0. A refused interface
// also sets the out pointer to null.
TEST(ServiceObjectTest, QueryInterfaceAnswersTwoInterfacesOnly) {
  IRizIreService* s = NewService();
  void* p = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_IUnknown, &p), S_OK);
  IUnknown* identity = static_cast<IUnknown*>(p);
  EXPECT_EQ(s->QueryInterface(IID_IRizIreService, &p), S_OK);
  EXPECT_EQ(p, s);
  void* again = nullptr;
  static_cast<IRizIreService*>(p)->QueryInterface(IID_IUnknown, &again);
  EXPECT_EQ(again, identity);  // one identity whichever way it is asked
  EXPECT_EQ(s->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(s->QueryInterface(IID_IEnumDataExchangeType, &p), E_NOINTERFACE);
  identity->Release();
  identity->Release();
  s->Release();
  EXPECT_EQ(s->Release(), 0u);
}

// Case folding lets "Niño" and "CASA" reach the lower-case keys. A word with no entry is not an
// error.
TEST(ServiceObjectTest, ExchangeFindsTheFoldedWord) {
  DataFile dic(Unique("svc-es"), SpanishEntries());
  ASSERT_TRUE(dic.ok());
  IRizIreService* s = ConfiguredService(dic.name(), "ES");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Lookup(s, "Niño"), "<e>niño</e><NEWLINE></NEWLINE>");
  EXPECT_EQ(Lookup(s, "CASA"), "<e>casa</e><NEWLINE></NEWLINE>");
  HRESULT hr;
  EXPECT_EQ(Lookup(s, "perro", &hr), "");  // nothing found: S_OK and an empty string
  EXPECT_EQ(hr, S_OK);
  s->Release();
}

// The dictionary and analyser names are set but the source language is not. Exchange rejects the
// call and still resets output to VT_EMPTY.
TEST(ServiceObjectTest, ExchangeResultsAndArgumentChecks) {
  DataFile dic(Unique("svc-args"), SpanishEntries());
  IRizIreService* s = NewService();
  s->Init(0);
  SetString(s, u"DIC File Name", dic.name());
  SetString(s, u"FST File Name", "none.fst");

  platform::VariantHolder input;
  VARIANT output;
  input->vt = VT_BSTR;
  input->bstrVal = SysAllocString(u"casa");
  // Source language missing.
  EXPECT_EQ(s->Exchange(input.get(), &output), E_INVALIDARG);
  EXPECT_EQ(output.vt, VT_EMPTY);
  // Setting the language answers S_FALSE here, yet the later lookups work, so S_FALSE does not
  // mean the value was refused.
  EXPECT_EQ(SetString(s, u"Source Language", "ES"), S_FALSE);

  platform::VariantHolder number;
  number->vt = VT_I4;
  number->lVal = 42;
  output.vt = VT_I4;
  // A non-string input is refused. Output is reset even though it held VT_I4 before the call.
  EXPECT_EQ(s->Exchange(number.get(), &output), E_INVALIDARG);
  EXPECT_EQ(output.vt, VT_EMPTY);
  EXPECT_EQ(number->vt, VT_I4);  // input untouched
  EXPECT_EQ(number->lVal, 42);

  // Nothing found: both VARIANTs hold the same empty, non-null string.
  platform::VariantHolder miss;
  miss->vt = VT_BSTR;
  miss->bstrVal = SysAllocString(u"zzz");
  EXPECT_EQ(s->Exchange(miss.get(), &output), S_OK);
  EXPECT_EQ(output.vt, VT_BSTR);
  ASSERT_NE(output.bstrVal, nullptr);
  EXPECT_EQ(SysStringLen(output.bstrVal), 0u);
  EXPECT_EQ(miss->bstrVal, output.bstrVal);

  // A null input string counts as the empty word.
  platform::VariantHolder null_input;
  null_input->vt = VT_BSTR;
  EXPECT_EQ(s->Exchange(null_input.get(), &output), S_OK);
  EXPECT_EQ(SysStringLen(output.bstrVal), 0u);
  s->Release();
}

// A next service that records what it is handed and answers a fixed text.
class RecordingService : public IRizIreService {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IRizIreService) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE Init(ULONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnumDataExchangeType(IEnumDataExchangeType**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDataExchangeTypeCount(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDataExchangeType(LONG, DATAEXCHANGETYPE**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE FreeDataExchangeType(DATAEXCHANGETYPE*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Exchange(VARIANT* in, VARIANT* out) override {
    seen = platform::Utf16ToUtf8(std::u16string_view(in->bstrVal, SysStringLen(in->bstrVal)));
    VariantInit(out);
    VariantClear(in);
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocString(u"chained");
    *in = *out;
    return S_FALSE;  // a result of its own, to see it passed back
  }
  HRESULT STDMETHODCALLTYPE GetAttribute(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetAttribute(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  int refs = 1;
  std::string seen;
};

// An object that implements nothing but IUnknown.
class PlainUnknown : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Passes next as VT_UNKNOWN data under a key whose variant type is 0xFFFD and which carries no
// value. This is the attribute the service treats as its next service.
HRESULT AttachNext(IRizIreService* s, IUnknown* next) {
  VARIANT key, data;
  VariantInit(&key);
  VariantInit(&data);
  key.vt = 0xFFFD;
  data.vt = VT_UNKNOWN;
  data.punkVal = next;
  return s->SetAttribute(&key, &data);
}

// Attaching raises next.refs from 1 to 2, so the service keeps a reference. The text next records
// is the full result with its marker. Its S_FALSE becomes Exchange's result.
TEST(ServiceObjectTest, NextServiceGetsTheOutputAsItsInput) {
  DataFile dic(Unique("svc-next"), SpanishEntries());
  IRizIreService* s = ConfiguredService(dic.name(), "ES");
  RecordingService next;
  EXPECT_EQ(AttachNext(s, &next), S_OK);
  EXPECT_EQ(next.refs, 2);
  HRESULT hr;
  EXPECT_EQ(Lookup(s, "casa", &hr), "chained");
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(next.seen, "<e>casa</e><NEWLINE></NEWLINE>");

  // An object without the interface detaches (and releases) the previous one.
  PlainUnknown plain;
  // An object that lacks IRizIreService still answers S_OK. It replaces the previous next service,
  // which is released (refs back to 1), and lookups go unchained.
  EXPECT_EQ(AttachNext(s, &plain), S_OK);
  EXPECT_EQ(next.refs, 1);
  EXPECT_EQ(Lookup(s, "casa"), "<e>casa</e><NEWLINE></NEWLINE>");
  // A null object only clears.
  EXPECT_EQ(AttachNext(s, &next), S_OK);
  EXPECT_EQ(AttachNext(s, nullptr), S_OK);
  EXPECT_EQ(next.refs, 1);
  // Destruction releases the next service.
  AttachNext(s, &next);
  s->Release();
  EXPECT_EQ(next.refs, 1);
}

// Only an exact key with string data opens the dictionary. Wrong case, non-string data, an unknown
// key and an unaccepted language all answer S_FALSE.
TEST(ServiceObjectTest, AttributeKeysAndTypes) {
  std::string name = Unique("svc-keys");
  DataFile dic(name, SpanishEntries());
  IRizIreService* s = NewService();
  s->Init(0);
  // Keys are case-sensitive: nothing is opened.
  EXPECT_EQ(SetString(s, u"dic file name", name), S_FALSE);
  EXPECT_FALSE(service::HasDictionary(name));
  // A string key with non-string data stores nothing.
  platform::VariantHolder key, data;
  key->vt = VT_BSTR;
  key->bstrVal = SysAllocString(u"DIC File Name");
  data->vt = VT_I4;
  EXPECT_EQ(s->SetAttribute(key.get(), data.get()), S_FALSE);
  EXPECT_FALSE(service::HasDictionary(name));
  EXPECT_EQ(SetString(s, u"Unknown", "x"), S_FALSE);
  EXPECT_EQ(SetString(s, u"Source Language", "EU"), S_FALSE);

  EXPECT_EQ(SetString(s, u"DIC File Name", name), S_OK);
  EXPECT_TRUE(service::HasDictionary(name));
  // Uninit closes what the object registered and returns it to the uninitialised state, so Init
  // works again where a second Init failed before.
  EXPECT_EQ(static_cast<service::RizIreVorurezeObject*>(s)->Uninit(), S_OK);
  EXPECT_FALSE(service::HasDictionary(name));
  EXPECT_EQ(s->Init(0), S_OK);  // Uninit returns the object to uninitialised
  s->Release();
}

TEST(ServiceObjectTest, FailedOpensRegisterNothing) {
  std::string missing = Unique("svc-missing");
  IRizIreService* s = NewService();
  s->Init(0);
  testing::internal::CaptureStderr();
  // An analyser name set before any dictionary name fails.
  EXPECT_EQ(SetString(s, u"FST File Name", "es.fst"), E_FAIL);  // before any dictionary
  EXPECT_EQ(SetString(s, u"DIC File Name", missing), E_FAIL);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(missing), std::string::npos) << err;  // the library names the path
  EXPECT_FALSE(service::HasDictionary(missing));

  DataFile unsigned_fst(Unique("svc-unsigned") + ".fst", std::string(64, 'x'));
  testing::internal::CaptureStderr();
  EXPECT_EQ(SetString(s, u"FST File Name", unsigned_fst.name()), E_FAIL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not load fst\n");
  // Analysers are registered under the dictionary name, so nothing is found for the missing
  // dictionary's name.
  EXPECT_FALSE(service::HasAnalyser(missing));
  // The names stay stored: Exchange accepts the call and finds nothing.
  SetString(s, u"Source Language", "ES");
  HRESULT hr;
  EXPECT_EQ(Lookup(s, "casa", &hr), "");
  EXPECT_EQ(hr, S_OK);
  s->Release();
}

// NameHolders counts the objects holding a name. The handle stays open while any holder remains
// and closes when the count reaches 0.
TEST(ServiceObjectTest, SharedNameIsReleasedByItsLastHolder) {
  std::string name = Unique("svc-shared");
  DataFile dic(name, SpanishEntries());
  IRizIreService* a = ConfiguredService(name, "ES");
  IRizIreService* b = ConfiguredService(name, "ES");
  EXPECT_EQ(service::NameHolders(name), 2);
  // Setting the same name twice keeps the first handle and holds it once.
  EXPECT_EQ(SetString(a, u"DIC File Name", name), S_OK);
  EXPECT_EQ(service::NameHolders(name), 2);
  a->Release();
  EXPECT_TRUE(service::HasDictionary(name));
  EXPECT_EQ(Lookup(b, "casa"), "<e>casa</e><NEWLINE></NEWLINE>");
  b->Release();
  EXPECT_FALSE(service::HasDictionary(name));
  EXPECT_EQ(service::NameHolders(name), 0);
}

// s is the only holder of first, so switching to second closes it. Lookups then read the new file.
TEST(ServiceObjectTest, SwitchingDictionaryReleasesTheOldName) {
  std::string first = Unique("svc-first"), second = Unique("svc-second");
  DataFile d1(first, SpanishEntries()), d2(second, {{"casa", "<e>house</e>"}});
  IRizIreService* s = ConfiguredService(first, "ES");
  EXPECT_EQ(SetString(s, u"DIC File Name", second), S_OK);
  EXPECT_FALSE(service::HasDictionary(first));
  EXPECT_EQ(Lookup(s, "casa"), "<e>house</e><NEWLINE></NEWLINE>");
  s->Release();
  EXPECT_FALSE(service::HasDictionary(second));
}

// French folding drops the elided "d'" before lookup. The entry stored under c7ur comes back
// widened from Windows-1252 to UTF-8.
TEST(ServiceObjectTest, FrenchSwitchesTheProcessLocaleOnceAndFoldsElisions) {
  DataFile dic(Unique("svc-fr"), {{"eau", "<e>eau</e>"}, {"c7ur", "<e>c\x9cur</e>"}});
  IRizIreService* s = ConfiguredService(dic.name(), "FR");
  EXPECT_EQ(Lookup(s, "d'eau"), "<e>eau</e><NEWLINE></NEWLINE>");
  EXPECT_EQ(Lookup(s, "cœur"), "<e>cœur</e><NEWLINE></NEWLINE>");
  // The switch is process-wide and unsafe beside other threads' conversions:
  // it happens at the first French lookup only, not on every one.
  EXPECT_EQ(service::ProcessLocaleSwitches(), 1);
  s->Release();
}

}  // namespace
