// `vorureze lookup`: a real host. It loads the module, creates the service
// object through the module's class factory, configures it and prints what
// Exchange returns for each word.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/com.h"
#include "platform/com_system.h"
#include "platform/holders.h"
#include "platform/system.h"
#include "service/interfaces.h"
#include "tools/command.h"

namespace tools {
namespace {

extern const Command kLookup;

using GetClassObjectFn = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, void**);

std::string FolderOf(const std::string& path) {
  std::string folder = platform::FolderOf(path);
  return folder.empty() ? std::string("./") : folder;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Releases a COM reference when it goes out of scope.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p_ != nullptr) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  void** out() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

HRESULT SetStringAttribute(IRizIreService* service, const char16_t* key, const std::string& value) {
  platform::VariantHolder k, v;
  k->vt = VT_BSTR;
  k->bstrVal = SysAllocString(key);
  v->vt = VT_BSTR;
  std::u16string wide = platform::Utf8ToUtf16(value);
  v->bstrVal = SysAllocStringLen(wide.data(), static_cast<unsigned int>(wide.size()));
  return service->SetAttribute(k.get(), v.get());
}

// Prints the result of one word; false when Exchange failed.
bool LookUp(IRizIreService* service, const std::string& word) {
  std::u16string wide = platform::Utf8ToUtf16(word);
  platform::VariantHolder input;
  VARIANT output;
  input->vt = VT_BSTR;
  input->bstrVal = SysAllocStringLen(wide.data(), static_cast<unsigned int>(wide.size()));
  HRESULT hr = service->Exchange(input.get(), &output);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vorureze lookup: Exchange failed for '%s' (0x%08X)\n", word.c_str(),
                 static_cast<unsigned>(hr));
    return false;
  }
  // On success both VARIANTs hold the same string; `input` releases it.
  BSTR text = output.vt == VT_BSTR ? output.bstrVal : nullptr;
  std::string line = platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  return true;
}

int Run(const std::vector<std::string>& args) {
  std::string module_path, lang = "ES", dic, fst;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    if (a == "--module" || a == "--lang" || a == "--dic" || a == "--fst") {
      std::string* target = a == "--module" ? &module_path
                            : a == "--lang" ? &lang
                            : a == "--dic"  ? &dic
                                            : &fst;
      if (!value(target)) return UsageError(kLookup, a + " needs a value");
    } else if (a == "--") {
      words.insert(words.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return UsageError(kLookup, "unknown option " + a);
    } else {
      words.push_back(a);
    }
  }
  if (lang.empty()) return UsageError(kLookup, "--lang needs a language code");
  if (dic.empty()) dic = Lower(lang) + ".dic";
  if (fst.empty()) fst = Lower(lang) + ".fst";
  // COM for this thread (nothing on POSIX); it outlives every object below.
  // The module, if loaded, outlives the objects it made.
  platform::ComApartment apartment(false);
  platform::DynamicLibrary module;
  Ref<IClassFactory> factory;
  Ref<IRizIreService> service;
  HRESULT hr = platform::REGDB_E_CLASSNOTREG;
  // Without --module, the registered class when there is one (Windows);
  // otherwise the module beside this program.
  if (module_path.empty()) {
    hr = platform::CreateRegisteredInstance(CLSID_RizIreVorurezeObject, IID_IRizIreService,
                                            service.out());
    if (hr == platform::REGDB_E_CLASSNOTREG) {
      module_path = FolderOf(platform::ExecutablePath()) + platform::kModuleFileName;
    }
  }
  if (!module_path.empty()) {
    std::string error;
    if (!module.Open(module_path, &error)) {
      std::fprintf(stderr, "vorureze lookup: cannot load module %s: %s\n", module_path.c_str(),
                   error.c_str());
      return kExitFile;
    }
    auto get_class_object =
        reinterpret_cast<GetClassObjectFn>(module.Symbol("DllGetClassObject"));
    if (get_class_object == nullptr) {
      std::fprintf(stderr, "vorureze lookup: %s does not export DllGetClassObject\n",
                   module_path.c_str());
      return kExitFile;
    }
    hr = get_class_object(CLSID_RizIreVorurezeObject, IID_IClassFactory, factory.out());
    if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_IRizIreService, service.out());
  }
  int status = kExitOk;
  {
    if (SUCCEEDED(hr)) hr = service->Init(0);
    if (FAILED(hr)) {
      std::fprintf(stderr, "vorureze lookup: cannot create the service object (0x%08X)\n",
                   static_cast<unsigned>(hr));
      return kExitFile;
    }
    // The registered module's folder is the registry's business; the
    // messages then name the files alone.
    std::string folder = module_path.empty() ? std::string() : FolderOf(module_path);
    if (FAILED(SetStringAttribute(service.get(), u"DIC File Name", dic))) {
      std::fprintf(stderr, "vorureze lookup: cannot open dictionary %s%s\n", folder.c_str(),
                   dic.c_str());
      return kExitFile;
    }
    if (FAILED(SetStringAttribute(service.get(), u"FST File Name", fst))) {
      std::fprintf(stderr,
                   "vorureze lookup: warning: cannot load analyser %s%s; looking up the words' "
                   "own forms only\n",
                   folder.c_str(), fst.c_str());
    }
    SetStringAttribute(service.get(), u"Source Language", lang);

    if (words.empty()) {
      std::string line;
      while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!LookUp(service.get(), line)) status = kExitFile;
      }
    } else {
      for (const std::string& w : words) {
        if (!LookUp(service.get(), w)) status = kExitFile;
      }
    }
  }
  std::fflush(stdout);
  return status;
}

const Command kLookup = {
    "lookup", "look words up through the module, as a host does",
    "usage: vorureze lookup [--module PATH] [--lang CODE] [--dic NAME] [--fst NAME] [WORD ...]\n"
    "\n"
    "Creates the service object of the registered class (Windows) or of the\n"
    "module loaded from --module PATH (default, and when the class is not\n"
    "registered: the module beside this program), and sets \"DIC File Name\" (default: lower-case CODE + \".dic\"),\n"
    "\"FST File Name\" (default: lower-case CODE + \".fst\") and \"Source Language\"\n"
    "(default: ES). The service looks both files up in the module's folder.\n"
    "Each WORD, or each line of standard input when no WORD is given, is passed\n"
    "to Exchange and the result printed on its own line (UTF-8; an empty line\n"
    "when nothing is found). Analyses the service finds are written to standard\n"
    "error, one per line after a tab.\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 the module or the dictionary cannot\n"
    "be loaded. An analyser that cannot be loaded is a warning: the words' own\n"
    "forms are still looked up.\n",
    Run};
VZ_COMMAND(kLookup);

}  // namespace
}  // namespace tools
