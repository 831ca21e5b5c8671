// RizIreVorurezeObject: the component's one creatable class, behind the
// host's IRizIreService.
//
// The host creates it through the class factory, calls Init, names the
// dictionary, the transducer and the source language with SetAttribute and
// then hands words to Exchange. Every method returns an HRESULT and never
// lets an exception escape. Reference counts are interlocked; the object is
// destroyed when the last reference goes.
//
// Thread safety: Exchange may run on several threads at once, on one object
// or several. SetAttribute and Uninit change the object's own state and must
// not overlap other calls on the same object; they may overlap calls on
// other objects, including ones that name the same dictionary.
#ifndef VORUREZE_SERVICE_SERVICE_OBJECT_H_
#define VORUREZE_SERVICE_SERVICE_OBJECT_H_

#include <string>

#include "platform/com.h"
#include "service/interfaces.h"

namespace dictionary {
class Database;
}
namespace fst {
struct FstAnalyser;
}

namespace service {

// Attribute keys.
inline constexpr char16_t kDicFileNameKey[] = u"DIC File Name";
inline constexpr char16_t kFstFileNameKey[] = u"FST File Name";
inline constexpr char16_t kSourceLanguageKey[] = u"Source Language";
// The type tag of the key VARIANT that attaches a next service.
inline constexpr VARTYPE kNextServiceKeyType = 0xFFFD;
// Where data files are looked for when the module's folder is unknown.
inline constexpr char kFallbackDataFolder[] =
    "C:\\Program Files\\Common Files\\Zaridevuz Shared\\Ruvadoro\\Sample\\";
// Closes every non-empty result.
inline constexpr char16_t kClosingMarker[] = u"<NEWLINE></NEWLINE>";
// Results hold at most this many characters, marker included: the host's
// contract is a buffer of 100,000 wide characters with its terminator.
inline constexpr std::size_t kMaxResultLength = 99999;

// Creates a RizIreVorurezeObject and queries it for riid. With pUnkOuter
// non-null (the caller has already checked riid is IID_IUnknown) the object
// is aggregated: *ppv receives its inner (non-delegating) IUnknown and its
// IRizIreService methods delegate QueryInterface/AddRef/Release to pUnkOuter.
// On a failed query the object is destroyed and the error returned.
HRESULT CreateRizIreVorurezeObject(IUnknown* pUnkOuter, REFIID riid, void** ppv);

// Called once per service object at construction and at destruction, so the
// module lock count can include live objects. Null hooks are allowed.
void SetObjectLifetimeHooks(void (*on_create)(), void (*on_destroy)());

// The folder data files are looked for in: the module's, or the fallback.
std::string DataFolder();

class RizIreVorurezeObject final : public IRizIreService {
 public:
  // IUnknown, delegating to the controlling unknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IRizIreService, in slot order.
  HRESULT STDMETHODCALLTYPE Init(ULONG dwOptions) override;
  HRESULT STDMETHODCALLTYPE EnumDataExchangeType(IEnumDataExchangeType** ppEnum) override;
  HRESULT STDMETHODCALLTYPE GetDataExchangeTypeCount(LONG* plCount) override;
  HRESULT STDMETHODCALLTYPE GetDataExchangeType(LONG lIndex,
                                                DATAEXCHANGETYPE** ppDataExchangeType) override;
  HRESULT STDMETHODCALLTYPE FreeDataExchangeType(DATAEXCHANGETYPE* pDataExchangeType) override;
  HRESULT STDMETHODCALLTYPE Exchange(VARIANT* pvarInput, VARIANT* pvarOutput) override;
  HRESULT STDMETHODCALLTYPE GetAttribute(VARIANT* pvarKey, VARIANT* pvarData) override;
  HRESULT STDMETHODCALLTYPE SetAttribute(VARIANT* pvarKey, VARIANT* pvarData) override;

  // Slot 11: releases everything Init and SetAttribute set up.
  virtual HRESULT STDMETHODCALLTYPE Uninit();

  // The lookup behind Exchange: every entry stored under the folded input
  // and the folded lemmas of its analyses, joined and closed by the marker.
  // E_OUTOFMEMORY or E_FAIL, with `*result` empty, when the analysis or a
  // fetch fails: nothing partial passes for an answer.
  HRESULT LookupEntries(std::u16string_view input, std::u16string* result);

 private:
  friend HRESULT CreateRizIreVorurezeObject(IUnknown*, REFIID, void**);

  // The non-delegating IUnknown: the object's identity and real count.
  class InnerUnknown : public IUnknown {
   public:
    explicit InnerUnknown(RizIreVorurezeObject* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

   private:
    RizIreVorurezeObject* owner_;
  };

  explicit RizIreVorurezeObject(IUnknown* outer);
  ~RizIreVorurezeObject();

  HRESULT SetFileAttribute(bool dictionary, BSTR name);
  // Registers the database or the analyser just opened under `name` and
  // makes this object a holder of `name`, letting go of any other name.
  void RegisterAndHold(const std::string& name, dictionary::Database* db,
                       fst::FstAnalyser* analyser);
  void ReleaseHeldName();
  // An attribute's text as dic_name_narrow_ and language_narrow_ keep it.
  static std::string Narrow(const BSTR* holder);

  volatile LONG m_dwRef = 0;
  LONG m_bInitialized = 0;
  VARIANT m_varInputType;
  VARIANT m_varOutputType;
  DATAEXCHANGETYPE m_dataExchangeType{nullptr, nullptr};
  BSTR* m_pbstrDicFileName = nullptr;
  BSTR* m_pbstrFstFileName = nullptr;
  BSTR* m_pbstrSourceLanguage = nullptr;
  IRizIreService* m_pNextService = nullptr;

  InnerUnknown inner_;
  IUnknown* controlling_;    // the outer object, or inner_
  std::string held_name_;    // dictionary name this object holds resources under
  // The dictionary name and the language as Exchange uses them (Windows-1252,
  // up to a first zero), kept with their attributes so that a lookup does
  // not convert them again.
  std::string dic_name_narrow_;
  std::string language_narrow_;
  bool holds_name_ = false;
};

}  // namespace service

#endif  // VORUREZE_SERVICE_SERVICE_OBJECT_H_
