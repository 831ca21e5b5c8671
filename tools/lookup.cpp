// `vorureze lookup`: a real host. It loads the module, creates the service
// object through the module's class factory, configures it and prints what
// Exchange returns for each word.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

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

// Holds back what the service writes to standard error while a word is
// looked up and passes on all but the analyses (lines that start with a
// tab). The module writes to the process's standard error itself, with no
// hook a host could set, so the lines are sorted at the file descriptor:
// between Begin and End, descriptor 2 writes to a temporary file. When that
// file or the copy of descriptor 2 cannot be had, everything passes.
class AnalysisSieve {
 public:
  explicit AnalysisSieve(bool on) {
    if (!on) return;
    held_ = std::tmpfile();
    if (held_ == nullptr) return;
    held_fd_ = fileno(held_);
    stderr_fd_ = dup(2);
    if (stderr_fd_ < 0) Close();
  }
  AnalysisSieve(const AnalysisSieve&) = delete;
  AnalysisSieve& operator=(const AnalysisSieve&) = delete;
  ~AnalysisSieve() { Close(); }

  void Begin() {
    if (held_ == nullptr) return;
    std::fflush(stderr);
    // Descriptor 2 shares the file's offset: each word writes from the start.
    if (lseek(held_fd_, 0, SEEK_SET) != 0 || dup2(held_fd_, 2) < 0) Close();
  }

  // Puts standard error back and writes to it the lines held since Begin
  // that are not analyses.
  void End() {
    if (held_ == nullptr) return;
    std::fflush(stderr);
    long size = static_cast<long>(lseek(held_fd_, 0, SEEK_CUR));
    if (dup2(stderr_fd_, 2) < 0) return;  // nothing better to do than keep sieving
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    std::size_t got = 0;
    if (lseek(held_fd_, 0, SEEK_SET) == 0) {
      while (got < text.size()) {
        int n = static_cast<int>(read(held_fd_, &text[got], static_cast<unsigned>(text.size() - got)));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
    }
    text.resize(got);
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      if (text[at] != '\t') kept.append(text, at, end - at);
      at = end;
    }
    std::fwrite(kept.data(), 1, kept.size(), stderr);
  }

 private:
  void Close() {
    if (stderr_fd_ >= 0) {
      dup2(stderr_fd_, 2);
      close(stderr_fd_);
    }
    if (held_ != nullptr) std::fclose(held_);
    held_ = nullptr;
    held_fd_ = stderr_fd_ = -1;
  }

  std::FILE* held_ = nullptr;
  int held_fd_ = -1;
  int stderr_fd_ = -1;  // the real standard error
};

// LookUp without the empty line for a word not looked up.
bool LookUpOne(IRizIreService* service, const std::string& word, const std::string& where,
               bool pretty, AnalysisSieve* sieve) {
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
  sieve->Begin();
  HRESULT hr = service->Exchange(input.get(), &output);
  sieve->End();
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
            bool pretty, AnalysisSieve* sieve) {
  bool ok = LookUpOne(service, word, where, pretty, sieve);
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

// What the command line asks for.
struct Options {
  std::string module_path;  // empty: the registered class, else the module beside this program
  std::string lang = "ES";
  std::string dic;
  std::string fst;
  bool pretty = false;
  bool show_analyses = false;
  std::vector<std::string> words;  // empty: the lines of standard input
};

// Fills `options` from `args`; an exit status other than kExitOk when they
// are not usable (the usage error has been printed).
int ParseOptions(const std::vector<std::string>& args, Options* options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--module" || a == "--lang" || a == "--dic" || a == "--fst") {
      if (i + 1 >= args.size()) return UsageError(kLookup, a + " needs a value");
      std::string* target = a == "--module" ? &options->module_path
                            : a == "--lang" ? &options->lang
                            : a == "--dic"  ? &options->dic
                                            : &options->fst;
      *target = args[++i];
    } else if (a == "--pretty") {
      options->pretty = true;
    } else if (a == "--show-analyses") {
      options->show_analyses = true;
    } else if (a == "--") {
      options->words.insert(options->words.end(), args.begin() + static_cast<long>(i) + 1,
                            args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return UsageError(kLookup, "unknown option " + a);
    } else {
      options->words.push_back(a);
    }
  }
  if (options->lang.empty()) return UsageError(kLookup, "--lang needs a language code");
  if (options->dic.empty()) options->dic = Lower(options->lang) + ".dic";
  if (options->fst.empty()) options->fst = Lower(options->lang) + ".fst";
  return kExitOk;
}

// Creates the service object of the registered class or of the module at
// `options->module_path` (which it fills in with the module beside this
// program when there is neither a path nor a registered class), and calls
// Init on it; an exit status other than kExitOk when that fails (the reason
// has been printed). `module` must outlive `service`.
int CreateService(Options* options, platform::DynamicLibrary* module,
                  Ref<IRizIreService>* service) {
  HRESULT hr = platform::REGDB_E_CLASSNOTREG;
  if (options->module_path.empty()) {
    hr = platform::CreateRegisteredInstance(CLSID_RizIreVorurezeObject, IID_IRizIreService,
                                            service->out());
    if (hr == platform::REGDB_E_CLASSNOTREG) {
      options->module_path = FolderOf(platform::ExecutablePath()) + platform::kModuleFileName;
    }
  }
  if (!options->module_path.empty()) {
    const std::string& path = options->module_path;
    std::string error;
    if (!module->Open(path, &error)) {
      std::fprintf(stderr, "vorureze lookup: cannot load module %s: %s\n", path.c_str(),
                   error.c_str());
      return kExitFile;
    }
    auto get_class_object =
        reinterpret_cast<GetClassObjectFn>(module->Symbol("DllGetClassObject"));
    if (get_class_object == nullptr) {
      std::fprintf(stderr, "vorureze lookup: %s does not export DllGetClassObject\n",
                   path.c_str());
      return kExitFile;
    }
    Ref<IClassFactory> factory;
    hr = get_class_object(CLSID_RizIreVorurezeObject, IID_IClassFactory, factory.out());
    if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_IRizIreService, service->out());
  }
  if (SUCCEEDED(hr)) hr = (*service)->Init(0);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vorureze lookup: cannot create the service object (0x%08X)\n",
                 static_cast<unsigned>(hr));
    return kExitFile;
  }
  return kExitOk;
}

// Sets the dictionary, the analyser and the language; an exit status other
// than kExitOk when the dictionary cannot be opened. An analyser that cannot
// be loaded is a warning: the words' own forms can still be looked up.
int Configure(IRizIreService* service, const Options& options) {
  // The registered module's folder is the registry's business; the
  // messages then name the files alone.
  std::string folder =
      options.module_path.empty() ? std::string() : FolderOf(options.module_path);
  if (FAILED(SetStringAttribute(service, u"DIC File Name", options.dic))) {
    std::fprintf(stderr, "vorureze lookup: cannot open dictionary %s%s\n", folder.c_str(),
                 options.dic.c_str());
    return kExitFile;
  }
  if (FAILED(SetStringAttribute(service, u"FST File Name", options.fst))) {
    std::fprintf(stderr,
                 "vorureze lookup: warning: cannot load analyser %s%s (%s); looking up the "
                 "words' own forms only\n",
                 folder.c_str(), options.fst.c_str(), AnalyserFailure(folder + options.fst).c_str());
  }
  SetStringAttribute(service, u"Source Language", options.lang);
  return kExitOk;
}

// Looks up the words, or the lines of standard input when there are none;
// kExitSomeWords when some were not looked up.
int LookUpWords(IRizIreService* service, const Options& options) {
  // A person reading the pretty view wants the entries, not the analyses the
  // service writes to standard error for each word; its other messages pass.
  AnalysisSieve sieve(options.pretty && !options.show_analyses);
  auto look_up = [&](const std::string& word, const std::string& where) {
    return LookUp(service, word, where, options.pretty, &sieve);
  };
  std::size_t missed = 0;
  if (options.words.empty()) {
    // Synchronised with C stdio, std::cin reads one character per call;
    // nothing else here reads standard input through stdio.
    std::ios::sync_with_stdio(false);
    std::string line;
    for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!look_up(line, "line " + std::to_string(number))) ++missed;
    }
  } else {
    for (std::size_t i = 0; i < options.words.size(); ++i) {
      if (!look_up(options.words[i], "word " + std::to_string(i + 1))) ++missed;
    }
  }
  return missed == 0 ? kExitOk : kExitSomeWords;
}

int Run(const std::vector<std::string>& args) {
  Options options;
  int status = ParseOptions(args, &options);
  if (status != kExitOk) return status;
  // COM for this thread (nothing on POSIX); it outlives every object below.
  // The module, if loaded, outlives the objects it made.
  platform::ComApartment apartment(false);
  platform::DynamicLibrary module;
  Ref<IRizIreService> service;
  status = CreateService(&options, &module, &service);
  if (status == kExitOk) status = Configure(service.get(), options);
  if (status == kExitOk) status = LookUpWords(service.get(), options);
  std::fflush(stdout);
  return status;
}

const Command kLookup = {
    "lookup", "look words up through the module, as a host does",
    "usage: vorureze lookup [--module PATH] [--lang CODE] [--dic NAME] [--fst NAME]\n"
    "                       [--pretty [--show-analyses]] [--] [WORD ...]\n"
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
    "             (\"(no entry)\" when nothing is found); the analyses are not\n"
    "             shown (the service's other messages are)\n"
    "  --show-analyses\n"
    "             with --pretty, let the analyses through to standard error\n"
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
