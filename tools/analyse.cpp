// `vorureze analyse`: runs a transducer file on words through the analyser
// facade, the way the service does, and prints every analysis.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "fst/facade.h"
#include "platform/codec.h"
#include "text/language_rules.h"
#include "tools/command.h"

namespace tools {
namespace {

extern const Command kAnalyse;

struct Options {
  std::string fst;
  std::string lang;
  bool lang_given = false;
  fst::FstDirection direction = fst::kFstUp;
  std::vector<std::string> words;
};

int Parse(const std::vector<std::string>& args, Options* opt) {
  bool cascade = false, down = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--fst" || a == "--lang") {
      if (i + 1 >= args.size()) return UsageError(kAnalyse, a + " needs a value");
      if (a == "--fst") {
        opt->fst = args[++i];
      } else {
        opt->lang = args[++i];
        opt->lang_given = true;
      }
    } else if (a == "--cascade") {
      cascade = true;
    } else if (a == "--down") {
      down = true;
    } else if (a == "--") {
      opt->words.insert(opt->words.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return UsageError(kAnalyse, "unknown option " + a);
    } else {
      opt->words.push_back(a);
    }
  }
  if (opt->fst.empty()) return UsageError(kAnalyse, "--fst PATH is required");
  if (cascade && down) return UsageError(kAnalyse, "--cascade and --down exclude each other");
  if (cascade) opt->direction = fst::kFstCascade;
  if (down) opt->direction = fst::kFstDown;
  return kExitOk;
}

// Appends the lines of one word to `out`.
void AnalyseWord(fst::FstAnalyser* analyser, const Options& opt, const std::string& word,
                 std::vector<std::string>* analyses, std::string* out) {
  std::string input = platform::Utf8ToCp1252Lenient(word);
  if (opt.lang_given) input = text::EncodeForAnalysis(std::move(input), opt.lang);
  analyses->clear();
  fst::fst_apply(analyser, analyses, input.c_str(), opt.direction);
  if (analyses->empty()) {
    *out += word;
    *out += "\t+?\n";
  }
  for (const std::string& analysis : *analyses) {
    *out += word;
    *out += '\t';
    *out += platform::Cp1252ToUtf8(analysis);
    *out += '\n';
  }
  *out += '\n';
}

void Flush(std::string* out) {
  std::fwrite(out->data(), 1, out->size(), stdout);
  out->clear();
}

int Run(const std::vector<std::string>& args) {
  Options opt;
  if (int status = Parse(args, &opt); status != kExitOk) return status;
  fst::FstAnalyser* analyser = nullptr;
  int code = fst::fst_initialize();
  if (code == 0) code = fst::fst_load(&analyser, opt.fst.c_str());
  if (code != 0) {
    std::fprintf(stderr, "vorureze analyse: %s: cannot load (code %d: %s)\n", opt.fst.c_str(), code,
                 fst::fst_load_result_text(code));
    return kExitFile;
  }
  std::vector<std::string> analyses;
  std::string out;
  // Output goes out in blocks: one write per word would dominate the time
  // of a long word list.
  constexpr std::size_t kFlushAt = 1 << 16;
  if (opt.words.empty()) {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      AnalyseWord(analyser, opt, line, &analyses, &out);
      if (out.size() >= kFlushAt) Flush(&out);
    }
  } else {
    for (const std::string& word : opt.words) AnalyseWord(analyser, opt, word, &analyses, &out);
  }
  Flush(&out);
  std::fflush(stdout);
  fst::fst_free(analyser);
  return kExitOk;
}

const Command kAnalyse = {
    "analyse", "print the analyses a transducer file gives for words",
    "usage: vorureze analyse --fst PATH [--lang CODE] [--cascade | --down] [WORD ...]\n"
    "\n"
    "Loads the transducer file PATH and analyses each WORD, or each line of\n"
    "standard input when no WORD is given. Words are UTF-8 and are converted to\n"
    "Windows-1252 (a character the code page lacks becomes '?'); with --lang\n"
    "they are first put into the analyser notation of that language (EU, ES,\n"
    "FR), as the service does.\n"
    "\n"
    "For each word it prints WORD<TAB>ANALYSIS for every analysis, in the order\n"
    "the runtime finds them (repeats kept), or WORD<TAB>+? when there is none,\n"
    "then an empty line.\n"
    "\n"
    "--cascade  applies the main network through each cascade network in turn\n"
    "           instead of the main network alone.\n"
    "--down     generates: matches the word against the upper side and prints\n"
    "           the lower side.\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 PATH cannot be loaded (the file,\n"
    "the facade's result code and its meaning are printed on standard error).\n",
    Run};
VZ_COMMAND(kAnalyse);

}  // namespace
}  // namespace tools
