// `vorureze lookup`: a real host. It loads the module, creates the service
// object through the module's class factory, configures it and prints what
// Exchange returns for each word.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/facade.h"
#include "platform/codec.h"
#include "platform/com.h"
#include "platform/com_system.h"
#include "platform/holders.h"
#include "platform/system.h"
#include "service/interfaces.h"
#include "tools/command.h"
#include "tools/entry_text.h"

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

// LookUp without the empty line for a word not looked up.
bool LookUpOne(IRizIreService* service, const std::string& word, const std::string& where,
               bool pretty) {
  std::u16string wide;
  std::size_t bad = 0;
  // A host would hand the service what it has; here the word would reach it
  // with U+FFFD in place of the broken bytes and match nothing, so the user
  // hears about it instead.
  if (!platform::Utf8ToUtf16(word, &wide, &bad)) {
    std::fprintf(stderr,
                 "vorureze lookup: warning: %s: not valid UTF-8 (byte %zu); not looked up\n",
                 where.c_str(), bad + 1);
    return false;
  }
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
  std::string result = platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
  std::string out;
  if (pretty) {
    out = word + "\n";
    std::vector<std::string> entries = ReadableEntries(result);
    if (entries.empty()) out += "  (no entry)\n";
    for (const std::string& entry : entries) out += "  " + entry + "\n";
  } else {
    out = result + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return true;
}

// Prints the result of one word (`where` names it in messages: "line 3",
// "word 2"); false when it was not looked up: it is not UTF-8, or Exchange
// failed. The raw output keeps one line per word even then (an empty one),
// so a script can pair its words with the results.
bool LookUp(IRizIreService* service, const std::string& word, const std::string& where,
            bool pretty) {
  bool ok = LookUpOne(service, word, where, pretty);
  if (!ok && !pretty) std::fputc('\n', stdout);
  return ok;
}

// Why the analyser at `path` cannot be loaded, in the facade's words. The
// module keeps its reason to itself (a host sees E_FAIL), so this program
// loads the file with its own copy of the runtime, quietly: the module has
// already printed the runtime's report.
std::string AnalyserFailure(const std::string& path) {
  fst::io_hooks().print_stream = nullptr;
  fst::io_hooks().print_console = nullptr;
  fst::FstAnalyser* analyser = nullptr;
  int code = fst::fst_initialize();
  if (code == 0) code = fst::fst_load(&analyser, path.c_str());
  fst::fst_free(analyser);
  fst::reset_io_hooks();
  std::string reason = fst::fst_load_result_text(code);
  if (code == fst::kFstCannotOpen) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) reason += std::string(": ") + std::strerror(errno);
    if (f != nullptr) std::fclose(f);
  }
  return reason;
}

int Run(const std::vector<std::string>& args) {
  std::string module_path, lang = "ES", dic, fst;
  bool pretty = false;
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
    } else if (a == "--pretty") {
      pretty = true;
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
                   "vorureze lookup: warning: cannot load analyser %s%s (%s); looking up the "
                   "words' own forms only\n",
                   folder.c_str(), fst.c_str(), AnalyserFailure(folder + fst).c_str());
    }
    SetStringAttribute(service.get(), u"Source Language", lang);

    std::size_t missed = 0;
    if (words.empty()) {
      // Synchronised with C stdio, std::cin reads one character per call;
      // nothing else here reads standard input through stdio.
      std::ios::sync_with_stdio(false);
      std::string line;
      for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!LookUp(service.get(), line, "line " + std::to_string(number), pretty)) ++missed;
      }
    } else {
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (!LookUp(service.get(), words[i], "word " + std::to_string(i + 1), pretty)) ++missed;
      }
    }
    if (missed != 0) status = kExitSomeWords;
  }
  std::fflush(stdout);
  return status;
}

const Command kLookup = {
    "lookup", "look words up through the module, as a host does",
    "usage: vorureze lookup [--module PATH] [--lang CODE] [--dic NAME] [--fst NAME]\n"
    "                       [--pretty] [--] [WORD ...]\n"
    "\n"
    "Creates the service object of the registered class (Windows) or of the\n"
    "module loaded from --module PATH (default, and when the class is not\n"
    "registered: the module beside this program), and sets \"DIC File Name\" (default: lower-case CODE + \".dic\"),\n"
    "\"FST File Name\" (default: lower-case CODE + \".fst\") and \"Source Language\"\n"
    "(default: ES). The service looks both files up in the module's folder.\n"
    "Each WORD, or each line of standard input when no WORD is given, is passed\n"
    "to Exchange and the result printed on its own line (UTF-8; an empty line\n"
    "when nothing is found), exactly the text a host gets. Analyses the service\n"
    "finds are written to standard error, one per line after a tab. A word that\n"
    "is not valid UTF-8 is not looked up: a warning names its line (or its\n"
    "place among the WORDs) and its result line is empty.\n"
    "\n"
    "  --pretty   print, for each word, the word and then each entry on its own\n"
    "             indented line as HEADWORD (PART OF SPEECH): TRANSLATION, ...\n"
    "             (\"(no entry)\" when nothing is found)\n"
    "  --         ends the options: what follows is words, even \"-h\"\n"
    "\n"
    "Exit status:\n"
    "  0  every word was looked up\n"
    "  1  usage error\n"
    "  2  the module or the dictionary cannot be loaded (an analyser that cannot\n"
    "     be loaded is a warning: the words' own forms are still looked up)\n"
    "  3  some words were not looked up (not valid UTF-8, or Exchange failed);\n"
    "     the others were\n",
    Run};
VZ_COMMAND(kLookup);

}  // namespace
}  // namespace tools
