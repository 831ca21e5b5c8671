// `vorureze analyse`: runs a transducer file on words through the analyser
// facade, the way the service does, and prints every analysis.
#include <cctype>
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
        // The rules are named in capitals; a code in other letters would
        // silently skip the folding and give other analyses.
        opt->lang = args[++i];
        for (char& c : opt->lang) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (opt->lang != "ES" && opt->lang != "EU" && opt->lang != "FR") {
          return UsageError(kAnalyse, "unknown language '" + args[i] + "' (ES, EU or FR)");
        }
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

// Output goes out in blocks: one write per word would dominate the time of
// a long word list, and a word with many analyses must not be held whole.
constexpr std::size_t kFlushAt = 1 << 16;

void Flush(std::string* out) {
  std::fwrite(out->data(), 1, out->size(), stdout);
  out->clear();
}

// The lines of the word being analysed, as the search finds them.
struct WordLines {
  const std::string* word;
  std::string* out;
  bool flushed = false;  // some of its lines are out already
};

std::size_t WriteAnalysis(void* context, const char* text, std::size_t length) {
  auto* lines = static_cast<WordLines*>(context);
  *lines->out += *lines->word;
  *lines->out += '\t';
  platform::AppendCp1252AsUtf8(std::string_view(text, length), lines->out);
  *lines->out += '\n';
  if (lines->out->size() >= kFlushAt) {
    Flush(lines->out);
    lines->flushed = true;
  }
  return 0;  // nothing kept beyond the block being written
}

// Writes the lines of one word to `out`; false when its search failed, with
// a warning on standard error and its lines taken back as far as they are
// still held.
bool AnalyseWord(fst::FstAnalyser* analyser, const Options& opt, const std::string& word,
                 std::string* out) {
  std::string input = platform::Utf8ToCp1252Lenient(word);
  if (opt.lang_given) input = text::EncodeForAnalysis(std::move(input), opt.lang);
  std::size_t start = out->size();
  WordLines lines{&word, out};
  int found = fst::fst_apply_each(analyser, input.c_str(), opt.direction, WriteAnalysis, &lines);
  if (found < 0) {
    if (lines.flushed) {
      *out += '\n';
    } else {
      out->resize(start);
    }
    Flush(out);
    std::fflush(stdout);
    std::fprintf(stderr, "vorureze analyse: warning: %s: the search failed (%s)\n", word.c_str(),
                 found == fst::kFstLookupOutOfMemory ? "out of memory" : "runtime error");
    return false;
  }
  if (found == 0) {
    *out += word;
    *out += "\t+?\n";
  }
  *out += '\n';
  return true;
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
  std::string out;
  std::size_t failed = 0;
  if (opt.words.empty()) {
    // Synchronised with C stdio, std::cin reads one character per call;
    // nothing else here reads standard input through stdio.
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!AnalyseWord(analyser, opt, line, &out)) ++failed;
      if (out.size() >= kFlushAt) Flush(&out);
    }
  } else {
    for (const std::string& word : opt.words) {
      if (!AnalyseWord(analyser, opt, word, &out)) ++failed;
    }
  }
  Flush(&out);
  std::fflush(stdout);
  fst::fst_free(analyser);
  return failed == 0 ? kExitOk : kExitSomeWords;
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
    "A search that would deliver more than the runtime's budget of results\n"
    "(an analyser with a cycle of epsilon input, say) stops with a message on\n"
    "standard error; the word keeps the analyses found before it.\n"
    "\n"
    "Exit status:\n"
    "  0  every word was analysed\n"
    "  1  usage error\n"
    "  2  PATH cannot be loaded (the file, the facade's result code and its\n"
    "     meaning are printed on standard error)\n"
    "  3  the search failed for some words (out of memory or a runtime error):\n"
    "     a warning names each, its lines are not an answer; the others were\n"
    "     analysed\n",
    Run};
VZ_COMMAND(kAnalyse);

}  // namespace
}  // namespace tools
