// Tests: tests/service/service_object_test.cpp, tests/service/lookup_pipeline_test.cpp
#include "service/service_object.h"

#include <cstdio>
#include <new>
#include <set>
#include <string>

#include "dictionary/dictionary.h"
#include "fst/facade.h"
#include "platform/codec.h"
#include "platform/com_guard.h"
#include "platform/system.h"
#include "service/lookup_pipeline.h"
#include "service/resources.h"
#include "text/language_rules.h"

namespace service {
namespace {

// Called at the end of each constructor and destructor when set; null means no call.
void (*g_on_create)() = nullptr;
void (*g_on_destroy)() = nullptr;

// The text of a BSTR up to its first zero unit: what narrow conversions and
// file names see.
std::u16string_view TextOf(BSTR b) {
  // A null BSTR reads as empty. Example: a BSTR of length 4 holding "ab\0c" yields "ab", since
  // find stops at the first zero, and npos keeps the whole string.
  if (b == nullptr) return {};
  std::u16string_view whole(b, SysStringLen(b));
  return whole.substr(0, whole.find(u'\0'));
}

// Clears the buffer after writing it, so the sink can go on filling it.
void WriteLines(std::string* lines) {
  std::fwrite(lines->data(), 1, lines->size(), stderr);
  std::fflush(stderr);
  lines->clear();
}

// Takes the analyses as the search finds them: each is written to the error
// stream (in blocks, so that a word's few lines are written after the
// search, outside the runtime's lock) and handed to `add_key`, which keeps
// only its lemma key.
struct AnalysisSink {
  const AddKey* add_key;
  std::string lines;

  // Callback for fst_apply_each: it returns what add_key returns, which is the bytes the key set
  // took for this analysis, or 0 when its lemma key was already there or it had no lemma field.
  static std::size_t Take(void* context, const char* text, std::size_t length) {
    auto* sink = static_cast<AnalysisSink*>(context);
    std::string_view analysis(text, length);
    sink->lines += '\t';
    sink->lines += analysis;
    sink->lines += '\n';
    // Written out at 65536 bytes so that a word with very many analyses does not keep them all in
    // memory; whatever remains is written by LookupEntries after the search.
    if (sink->lines.size() >= (1 << 16)) WriteLines(&sink->lines);
    return (*sink->add_key)(analysis);
  }
};

// The holder is null before Init and after Uninit, and SysStringLen gives 0 for a null BSTR, so an
// unset string counts as empty too.
bool IsEmpty(const BSTR* holder) { return holder == nullptr || SysStringLen(*holder) == 0; }

// Compares the full length, embedded zeros included, unlike TextOf.
bool KeyIs(const VARIANT* key, std::u16string_view name) {
  BSTR b = key->bstrVal;
  return b != nullptr && std::u16string_view(b, SysStringLen(b)) == name;
}

// Frees the held string and stores a private copy of the whole of `value`.
HRESULT StoreCopy(BSTR* holder, BSTR value) {
  // The copy is made before the old string is freed, so on E_OUTOFMEMORY the holder keeps its old
  // value. A null value stores null.
  BSTR copy = nullptr;
  if (value != nullptr) {
    copy = SysAllocStringLen(value, SysStringLen(value));
    if (copy == nullptr) return E_OUTOFMEMORY;
  }
  SysFreeString(*holder);
  *holder = copy;
  return S_OK;
}

// Nulls the member itself, so a second call (Uninit, then the destructor) does nothing.
void FreeHolder(BSTR*& holder) {
  if (holder == nullptr) return;
  SysFreeString(*holder);
  delete holder;
  holder = nullptr;
}

}  // namespace

void SetObjectLifetimeHooks(void (*on_create)(), void (*on_destroy)()) {
  g_on_create = on_create;
  g_on_destroy = on_destroy;
}

std::string DataFolder() {
  std::string folder = platform::ModuleFolder();
  return folder.empty() ? std::string(kFallbackDataFolder) : folder;
}

// When pUnkOuter is set, asking for IID_IUnknown hands the outer object the inner IUnknown, whose
// count is this object's own.
HRESULT CreateRizIreVorurezeObject(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  return platform::Guarded([&]() -> HRESULT {
    auto* object = new RizIreVorurezeObject(pUnkOuter);
    // Hold one reference across the query so a failed query destroys it.
    object->inner_.AddRef();
    HRESULT hr = object->inner_.QueryInterface(riid, ppv);
    object->inner_.Release();
    return hr;
  });
}

RizIreVorurezeObject::RizIreVorurezeObject(IUnknown* outer)
    : inner_(this), controlling_(outer != nullptr ? outer : &inner_) {
  VariantInit(&m_varInputType);
  VariantInit(&m_varOutputType);
  if (g_on_create != nullptr) g_on_create();
}

RizIreVorurezeObject::~RizIreVorurezeObject() {
  // The next service is released before Uninit. Uninit's result is not checked here, so a refused
  // release only shows on the error stream.
  if (m_pNextService != nullptr) {
    m_pNextService->Release();
    m_pNextService = nullptr;
  }
  Uninit();
  if (g_on_destroy != nullptr) g_on_destroy();
}

HRESULT RizIreVorurezeObject::InnerUnknown::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // IUnknown yields inner_, so identity and lifetime stay the object's own; IRizIreService yields
  // the object, whose AddRef goes through controlling_.
  if (riid == IID_IUnknown) {
    *ppv = static_cast<IUnknown*>(this);
  } else if (riid == IID_IRizIreService) {
    *ppv = static_cast<IRizIreService*>(owner_);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  static_cast<IUnknown*>(*ppv)->AddRef();
  return S_OK;
}

ULONG RizIreVorurezeObject::InnerUnknown::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&owner_->m_dwRef));
}

ULONG RizIreVorurezeObject::InnerUnknown::Release() {
  LONG count = InterlockedDecrement(&owner_->m_dwRef);
  // The count reaching zero deletes the object; the returned value comes from the local count, not
  // from the deleted object.
  if (count == 0) delete owner_;
  return static_cast<ULONG>(count);
}

HRESULT RizIreVorurezeObject::QueryInterface(REFIID riid, void** ppv) {
  return controlling_->QueryInterface(riid, ppv);
}

ULONG RizIreVorurezeObject::AddRef() { return controlling_->AddRef(); }

ULONG RizIreVorurezeObject::Release() { return controlling_->Release(); }

HRESULT RizIreVorurezeObject::Init(ULONG /*dwOptions*/) {
  return platform::Guarded([&]() -> HRESULT {
    // Init is refused while the object is initialized; Uninit must come first.
    if (m_bInitialized) return E_FAIL;
    // Either all three holders are made or none: on any failed allocation the ones already made
    // are deleted (deleting null does nothing).
    BSTR* holders[3] = {new (std::nothrow) BSTR(nullptr), new (std::nothrow) BSTR(nullptr),
                        new (std::nothrow) BSTR(nullptr)};
    if (holders[0] == nullptr || holders[1] == nullptr || holders[2] == nullptr) {
      for (BSTR* h : holders) delete h;
      return E_OUTOFMEMORY;
    }
    m_pbstrDicFileName = holders[0];
    m_pbstrFstFileName = holders[1];
    m_pbstrSourceLanguage = holders[2];
    VariantClear(&m_varInputType);
    VariantClear(&m_varOutputType);
    m_varInputType.vt = VT_BSTR;
    m_varOutputType.vt = VT_BSTR;
    // The exchange type points at the object's own variants, so the pointer that
    // GetDataExchangeType returns lives as long as the object, and FreeDataExchangeType has
    // nothing to free.
    m_dataExchangeType.pvarInputType = &m_varInputType;
    m_dataExchangeType.pvarOutputType = &m_varOutputType;
    m_bInitialized = 1;
    return S_OK;
  });
}

HRESULT RizIreVorurezeObject::EnumDataExchangeType(IEnumDataExchangeType** /*ppEnum*/) {
  return m_bInitialized ? E_NOTIMPL : E_FAIL;
}

HRESULT RizIreVorurezeObject::GetDataExchangeTypeCount(LONG* plCount) {
  if (!m_bInitialized) return E_FAIL;
  if (plCount == nullptr) return E_POINTER;
  *plCount = 1;
  return S_OK;
}

HRESULT RizIreVorurezeObject::GetDataExchangeType(LONG lIndex,
                                                  DATAEXCHANGETYPE** ppDataExchangeType) {
  if (!m_bInitialized) return E_FAIL;
  if (lIndex != 0) return E_INVALIDARG;
  if (ppDataExchangeType == nullptr) return E_POINTER;
  *ppDataExchangeType = &m_dataExchangeType;
  return S_OK;
}

HRESULT RizIreVorurezeObject::FreeDataExchangeType(DATAEXCHANGETYPE* /*pDataExchangeType*/) {
  return m_bInitialized ? S_OK : E_FAIL;
}

HRESULT RizIreVorurezeObject::Exchange(VARIANT* pvarInput, VARIANT* pvarOutput) {
  if (pvarOutput == nullptr) return E_POINTER;
  // Reset without releasing: the caller's output may hold anything.
  VariantInit(pvarOutput);
  // The output is reset before every other check, so it is empty on every failure return.
  if (!m_bInitialized) return E_FAIL;
  if (pvarInput == nullptr || pvarInput->vt != VT_BSTR || IsEmpty(m_pbstrDicFileName) ||
      IsEmpty(m_pbstrFstFileName) || IsEmpty(m_pbstrSourceLanguage)) {
    return E_INVALIDARG;
  }
  return platform::Guarded([&]() -> HRESULT {
    std::u16string result;
    // The input stops at its first zero unit.
    HRESULT hr = LookupEntries(TextOf(pvarInput->bstrVal), &result);
    if (FAILED(hr)) return hr;
    BSTR out = SysAllocStringLen(result.data(), static_cast<unsigned int>(result.size()));
    if (out == nullptr) return E_OUTOFMEMORY;
    pvarOutput->vt = VT_BSTR;
    pvarOutput->bstrVal = out;
    // The input is cleared and then shares the output's BSTR, so the next service in the chain
    // takes this result as its input, and its return value becomes this call's.
    VariantClear(pvarInput);
    *pvarInput = *pvarOutput;
    if (m_pNextService != nullptr) return m_pNextService->Exchange(pvarInput, pvarOutput);
    return S_OK;
  });
}

HRESULT RizIreVorurezeObject::GetAttribute(VARIANT* /*pvarKey*/, VARIANT* /*pvarData*/) {
  return m_bInitialized ? E_NOTIMPL : E_FAIL;
}

HRESULT RizIreVorurezeObject::SetAttribute(VARIANT* pvarKey, VARIANT* pvarData) {
  if (!m_bInitialized) return E_FAIL;
  if (pvarKey == nullptr || pvarData == nullptr) return E_POINTER;
  return platform::Guarded([&]() -> HRESULT {
    if (pvarKey->vt == VT_BSTR && pvarData->vt == VT_BSTR) {
      if (KeyIs(pvarKey, kSourceLanguageKey)) {
        HRESULT hr = StoreCopy(m_pbstrSourceLanguage, pvarData->bstrVal);
        if (FAILED(hr)) return hr;
        language_narrow_ = Narrow(m_pbstrSourceLanguage);
        // Storing the language returns S_FALSE. Unknown string keys also get S_FALSE, while the
        // file names return what SetFileAttribute returns.
        return S_FALSE;
      }
      if (KeyIs(pvarKey, kDicFileNameKey)) return SetFileAttribute(true, pvarData->bstrVal);
      if (KeyIs(pvarKey, kFstFileNameKey)) return SetFileAttribute(false, pvarData->bstrVal);
      return S_FALSE;
    }
    if (pvarKey->vt == kNextServiceKeyType && pvarData->vt == VT_UNKNOWN) {
      // The old next service is released first, so a null or non-service object leaves no next
      // service and still returns S_OK.
      if (m_pNextService != nullptr) {
        m_pNextService->Release();
        m_pNextService = nullptr;
      }
      IUnknown* object = pvarData->punkVal;
      void* next = nullptr;
      if (object != nullptr && SUCCEEDED(object->QueryInterface(IID_IRizIreService, &next)) &&
          next != nullptr) {
        m_pNextService = static_cast<IRizIreService*>(next);
      }
      return S_OK;
    }
    return S_FALSE;
  });
}

HRESULT RizIreVorurezeObject::SetFileAttribute(bool dictionary, BSTR name) {
  // The name is stored before anything is opened, so it stays even when opening or loading fails.
  HRESULT hr = StoreCopy(dictionary ? m_pbstrDicFileName : m_pbstrFstFileName, name);
  if (FAILED(hr)) return hr;
  if (dictionary) dic_name_narrow_ = Narrow(m_pbstrDicFileName);
  // The data folder and the UTF-8 file name are joined with no separator added.
  std::string path = DataFolder() + platform::Utf16ToUtf8(TextOf(name));
  // Both registrations are keyed by the Windows-1252 dictionary name read from its holder, so
  // setting the FST name uses whatever DIC name was set before it.
  std::string dic_name = platform::Utf16ToCp1252(TextOf(*m_pbstrDicFileName));

  if (dictionary) {
    dictionary::Database* db = dictionary::OpenDictionary(path);
    if (db == nullptr) return E_FAIL;
    // When the name already has a database, the old one is kept and db is closed, yet this call
    // still returns S_OK.
    RegisterAndHold(dic_name, db, nullptr);
    return S_OK;
  }

  // The analyser is registered under the dictionary name, so there must be one.
  if (dic_name.empty()) {
    std::fputs("Could not load fst: set \"DIC File Name\" first\n", stderr);
    return E_FAIL;
  }
  if (fst::fst_initialize() != 0) {
    std::fputs("Could not init revuv\n", stderr);
    return E_FAIL;
  }
  fst::FstAnalyser* analyser = nullptr;
  if (fst::fst_load(&analyser, path.c_str()) != 0) {
    std::fputs("Could not load fst\n", stderr);
    return E_FAIL;
  }
  RegisterAndHold(dic_name, nullptr, analyser);
  return S_OK;
}

// hold is false only when this object already holds this very name, so setting both files under
// one DIC name counts the object once.
void RizIreVorurezeObject::RegisterAndHold(const std::string& name, dictionary::Database* db,
                                           fst::FstAnalyser* analyser) {
  // Counting this object as a holder in the same step as the registration
  // leaves no moment in which a release by the name's last other holder
  // could free what was just registered.
  bool hold = !holds_name_ || held_name_ != name;
  std::string held = hold ? name : std::string();  // copied first: no throw once counted
  if (db != nullptr) {
    RegisterDictionary(name, db, hold);
  } else {
    RegisterAnalyser(name, analyser, hold);
  }
  if (!hold) return;
  // Example: an object holding "a.dic" that then sets the DIC name "b.dic" counts b first, then
  // releases a, which frees a's analyser and database if this object was its last holder.
  ReleaseHeldName();
  held_name_ = std::move(held);
  holds_name_ = true;
}

void RizIreVorurezeObject::ReleaseHeldName() {
  if (!holds_name_) return;
  if (!ReleaseName(held_name_)) std::fputs("Could not unload fst\n", stderr);
  holds_name_ = false;
  held_name_.clear();
}

HRESULT RizIreVorurezeObject::Uninit() {
  return platform::Guarded([&]() -> HRESULT {
    VariantClear(&m_varInputType);
    VariantClear(&m_varOutputType);
    if (holds_name_) {
      if (!ReleaseName(held_name_)) {
        std::fputs("Could not unload fst\n", stderr);
        // A refused release returns E_FAIL before anything is freed, so the object stays
        // initialized and still holds the name, and Uninit can be called again.
        return E_FAIL;
      }
      holds_name_ = false;
      held_name_.clear();
    }
    FreeHolder(m_pbstrDicFileName);
    FreeHolder(m_pbstrFstFileName);
    FreeHolder(m_pbstrSourceLanguage);
    dic_name_narrow_.clear();
    language_narrow_.clear();
    m_bInitialized = 0;
    return S_OK;
  });
}

std::string RizIreVorurezeObject::Narrow(const BSTR* holder) {
  if (holder == nullptr) return std::string();
  return platform::Utf16ToCp1252(TextOf(*holder));
}

HRESULT RizIreVorurezeObject::LookupEntries(std::u16string_view input, std::u16string* result) {
  result->clear();
  // Held for the whole call: what is found here may not be released by
  // another object until this lookup is done with it.
  ReadGuard resources;
  const std::string& dic_name = dic_name_narrow_;
  // The analyser and the database are both found under the dictionary name. A null analyser leaves
  // the folded word as the only key, and found stays 0.
  fst::FstAnalyser* analyser = resources.FindAnalyser(dic_name);
  const std::string& language = language_narrow_;
  // Only the exact language string "FR" switches the locale.
  if (language == "FR") SwitchToFrenchLocaleOnce();
  std::string word = platform::Utf16ToCp1252(input);

  int found = 0;
  std::set<std::string> keys = CandidateKeys(word, language, [&](const AddKey& add_key) {
    if (analyser == nullptr) return;
    AnalysisSink sink{&add_key, {}};
    found = fst::fst_apply_each(analyser, text::EncodeForAnalysis(word, language).c_str(),
                                fst::kFstUp, AnalysisSink::Take, &sink);
    WriteLines(&sink.lines);
  });
  // A negative count means the search failed, and no dictionary fetch follows it.
  if (found < 0) {
    bool memory = found == fst::kFstLookupOutOfMemory;
    std::fprintf(stderr, "Could not analyse the word: %s\n",
                 memory ? "out of memory" : "the analyser failed");
    return memory ? E_OUTOFMEMORY : E_FAIL;
  }

  dictionary::Database* db = resources.FindDictionary(dic_name);
  // A missing database is not an error: the result stays empty and the call returns S_OK.
  if (db == nullptr) return S_OK;
  bool fetched = JoinEntries(
      keys,
      [db](const std::string& key, std::vector<std::string>* out) {
        // What this key holds past the cap could not join the result.
        return dictionary::FetchAllValues(db, key, out, kMaxResultLength);
      },
      kMaxResultLength, result);
  // A failed fetch gives E_FAIL with an empty result, because JoinEntries clears it.
  return fetched ? S_OK : E_FAIL;
}

}  // namespace service
