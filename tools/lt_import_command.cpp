// `vorureze lt-import`: upstream letter transducers, printed as AT&T text,
// into the sources of an analyser (pairs) and of a dictionary (entries).
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/command.h"
#include "tools/lt_import.h"
#include "tools/output_file.h"

namespace tools {
namespace {

// Declared ahead so that ParseArgs can pass it to UsageError; the definition at the end needs Run,
// which comes after ParseArgs.
extern const Command kLtImport;

// kNone stays only until one of --analyser, --bilingual or --max-morphemes is seen, and ParseArgs
// rejects a run that ends with it.
enum class Mode { kNone, kAnalyser, kBilingual, kMorphemes };

// Filled by ParseArgs. `language` is copied into `import.language` only after all arguments are
// read, and `max_morphemes` is read only in kMorphemes mode.
struct Options {
  Mode mode = Mode::kNone;
  std::string language;
  std::string input, output, counts;
  ImportOptions import;
  int max_morphemes = 0;
};

// Accepts 1 to 12 decimal digits only, so the largest value, 999999999999, cannot overflow.
// Leading zeros are allowed, so "007" gives 7. A zero is written to *value but still rejected, so
// "0" and "000" fail, as do "", "+5" and "1e3".
bool ParseCount(const std::string& text, std::uint64_t* value) {
  if (text.empty() || text.size() > 12) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = v;
  return v > 0;
}

// Returns kExitOk or the status from UsageError, stopping at the first problem. The checks after
// the loop do not depend on the order of the options, and `inputs` collects every non-option
// argument so that a second INPUT is reported rather than overwriting the first.
int ParseArgs(const std::vector<std::string>& args, Options* opt) {
  bool options_ended = false;
  std::vector<std::string> inputs;
  // Repeating the same mode, as in "--analyser --analyser", is accepted; only a different second
  // mode fails.
  auto set_mode = [&](Mode m) {
    if (opt->mode != Mode::kNone && opt->mode != m) return false;
    opt->mode = m;
    return true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options_ended && a == "--") {
      options_ended = true;
    } else if (options_ended || a == "-" || a.size() < 2 || a[0] != '-') {
      inputs.push_back(a);
    } else if (a == "--analyser" || a == "--bilingual") {
      if (!set_mode(a == "--analyser" ? Mode::kAnalyser : Mode::kBilingual)) {
        return UsageError(kLtImport,
                          "--analyser, --bilingual and --max-morphemes exclude each other");
      }
    } else if (a == "-o" || a == "--output" || a == "--lang" || a == "--counts" ||
               a == "--max-paths" || a == "--max-morphemes") {
      if (i + 1 >= args.size()) return UsageError(kLtImport, a + " needs a value");
      // The next argument is taken as the value even if it starts with '-', so "-o -" selects
      // standard output and "--lang --bilingual" is an invalid language.
      const std::string& value = args[++i];
      std::uint64_t number = 0;
      if (a == "-o" || a == "--output") {
        opt->output = value;
      } else if (a == "--counts") {
        opt->counts = value;
      } else if (a == "--lang") {
        opt->language = value;
        // Upper-casing makes "--lang es" select ES, while the error message quotes the value as
        // typed.
        for (char& c : opt->language)
          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (opt->language != "ES" && opt->language != "EU" && opt->language != "FR") {
          return UsageError(kLtImport, "--lang takes ES, EU or FR, got '" + value + "'");
        }
      } else if (!ParseCount(value, &number)) {
        return UsageError(kLtImport, a + " needs a positive number, got '" + value + "'");
      } else if (a == "--max-paths") {
        opt->import.max_paths = number;
      } else {
        if (!set_mode(Mode::kMorphemes)) {
          return UsageError(kLtImport,
                            "--analyser, --bilingual and --max-morphemes exclude each other");
        }
        // The limit of 1000 also keeps the cast to int exact.
        if (number > 1000) return UsageError(kLtImport, "--max-morphemes is at most 1000");
        opt->max_morphemes = static_cast<int>(number);
      }
    } else {
      return UsageError(kLtImport, "unknown option " + a);
    }
  }
  if (opt->mode == Mode::kNone) {
    return UsageError(kLtImport, "--analyser, --bilingual or --max-morphemes is required");
  }
  // Only the analyser needs a language. In bilingual mode a given --lang is still passed on
  // through `import.language`.
  if (opt->mode == Mode::kAnalyser && opt->language.empty()) {
    return UsageError(kLtImport, "--analyser needs --lang");
  }
  if (inputs.size() != 1) return UsageError(kLtImport, "one INPUT is required");
  if (opt->output.empty()) return UsageError(kLtImport, "-o OUTPUT is required");
  opt->input = inputs[0];
  opt->import.language = opt->language;
  // With an error_code, `equivalent` reports a failure, such as an output that does not exist yet,
  // as false instead of throwing, so a new output passes this check.
  std::error_code ec;
  if (opt->input != "-" && opt->output != "-" &&
      std::filesystem::equivalent(opt->input, opt->output, ec)) {
    return UsageError(kLtImport, "the output would overwrite the input");
  }
  return kExitOk;
}

// After a successful ParseArgs the mode is never kNone, so the last branch serves only kMorphemes.
const char* ModeName(Mode m) {
  return m == Mode::kAnalyser ? "analyser" : m == Mode::kBilingual ? "bilingual" : "morphemes";
}

// The summary on stderr, and the same counts appended to --counts as
// MODE<TAB>WHAT<TAB>COUNT lines (for the SOURCES file).
bool Report(const Options& opt, const ImportStats& s) {
  const char* what = opt.mode == Mode::kBilingual ? "entries" : "pairs";
  std::string summary = (opt.input == "-" ? std::string("standard input") : opt.input) + ": ";
  // Sections, cut arcs and skipped sections apply only to the transducer modes. In morpheme mode
  // `paths` holds the number of pairs read.
  if (opt.mode != Mode::kMorphemes) {
    summary += std::to_string(s.sections) + " sections";
    if (s.sections_skipped > 0) {
      summary += " (" + std::to_string(s.sections_skipped) + " skipped: more than " +
                 std::to_string(opt.import.max_paths) + " paths)";
    }
    summary +=
        ", " + std::to_string(s.arcs_cut) + " arcs cut, " + std::to_string(s.paths) + " paths, ";
  } else {
    summary += std::to_string(s.paths) + " pairs read, ";
  }
  summary += std::to_string(s.written) + " " + what + " written\n";
  // DropCounts is a std::map, so reasons are listed in order of name.
  for (const auto& [reason, n] : s.drops) {
    summary += "  dropped: " + reason + ": " + std::to_string(n) + "\n";
  }
  std::fputs(summary.c_str(), stderr);
  if (opt.counts.empty()) return true;
  // Append mode lets several runs gather their counts in one file.
  std::FILE* f = std::fopen(opt.counts.c_str(), "ab");
  if (f == nullptr) {
    std::fprintf(stderr, "vorureze lt-import: %s: %s\n", opt.counts.c_str(), std::strerror(errno));
    return false;
  }
  std::string mode = ModeName(opt.mode);
  std::string lines;
  if (opt.mode != Mode::kMorphemes) {
    lines += mode + "\tsections\t" + std::to_string(s.sections) + "\n";
    lines += mode + "\tsections skipped (more than " + std::to_string(opt.import.max_paths) +
             " paths)\t" + std::to_string(s.sections_skipped) + "\n";
    lines += mode + "\tarcs cut (cycles)\t" + std::to_string(s.arcs_cut) + "\n";
    lines += mode + "\tpaths\t" + std::to_string(s.paths) + "\n";
  }
  lines += mode + "\t" + what + " written\t" + std::to_string(s.written) + "\n";
  for (const auto& [reason, n] : s.drops) {
    lines += mode + "\tdropped: " + reason + "\t" + std::to_string(n) + "\n";
  }
  // fclose runs even after a short write, so the file is always closed, and either failure makes
  // the result false.
  bool ok = std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "vorureze lt-import: %s: cannot write\n", opt.counts.c_str());
  return ok;
}

// Steps run in order: parse, open input, open output, import, flush and close, rename, report.
// Report comes last, so counts are appended only once the output is in place.
int Run(const std::vector<std::string>& args) {
  Options opt;
  if (int status = ParseArgs(args, &opt); status != kExitOk) return status;
  std::FILE* in = opt.input == "-" ? stdin : std::fopen(opt.input.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "vorureze lt-import: %s: %s\n", opt.input.c_str(), std::strerror(errno));
    return kExitFile;
  }
  // A file is written under a temporary name and renamed when complete;
  // what is not a regular file (/dev/null, a pipe) is written as it is, or
  // the rename would put a file in its place.
  std::error_code ec;
  // Standard output and the outputs that IsSpecialOutput accepts get no temporary name; for them
  // `temp` stays empty.
  bool in_place = opt.output == "-" || IsSpecialOutput(opt.output);
  std::string temp = in_place ? std::string() : opt.output + ".partial";
  std::FILE* out = opt.output == "-"
                       ? stdout
                       : std::fopen(temp.empty() ? opt.output.c_str() : temp.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "vorureze lt-import: %s: %s\n", opt.output.c_str(), std::strerror(errno));
    if (in != stdin) std::fclose(in);
    return kExitFile;
  }
  // Only the temporary file is removed. A directly written output keeps whatever had been written
  // before the failure.
  auto discard = [&]() {
    if (temp.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  };
  ImportStats stats;
  try {
    switch (opt.mode) {
      case Mode::kAnalyser:
        stats = ImportAnalyser(in, opt.input, opt.import, out);
        break;
      case Mode::kBilingual:
        stats = ImportBilingual(in, opt.input, opt.import, out);
        break;
      default:
        stats = KeepShortAnalyses(in, opt.input, opt.max_morphemes, out);
        break;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorureze lt-import: %s; nothing written\n", e.what());
    if (in != stdin) std::fclose(in);
    if (out != stdout) std::fclose(out);
    discard();
    return kExitFile;
  }
  if (in != stdin) std::fclose(in);
  // The flush also covers stdout, so a write error on standard output is caught before success is
  // reported.
  bool ok = std::fflush(out) == 0;
  if (out != stdout) ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "vorureze lt-import: %s: cannot write: %s; nothing written\n",
                 opt.output.c_str(), std::strerror(errno));
    discard();
    return kExitFile;
  }
  if (!temp.empty()) {
    // The rename reports failure through `ec` instead of throwing, so the temporary file can still
    // be discarded.
    std::filesystem::rename(temp, opt.output, ec);
    if (ec) {
      std::fprintf(stderr, "vorureze lt-import: %s: cannot rename into place: %s\n",
                   opt.output.c_str(), ec.message().c_str());
      discard();
      return kExitFile;
    }
  }
  // A failure to append --counts gives kExitFile even though OUTPUT is already complete and in
  // place.
  return Report(opt, stats) ? kExitOk : kExitFile;
}

// Fields in order: the command name, a one-line description, the usage text and the function that
// runs it.
const Command kLtImport = {
    "lt-import", "turn printed letter transducers into pairs or dictionary entries",
    "usage: vorureze lt-import --analyser --lang CODE INPUT -o OUTPUT [--max-paths N]\n"
    "       vorureze lt-import --bilingual INPUT -o OUTPUT [--max-paths N]\n"
    "       vorureze lt-import --max-morphemes N SORTED_PAIRS -o OUTPUT\n"
    "                          [--counts FILE]\n"
    "\n"
    "INPUT is a letter transducer printed as AT&T text (lt-print FILE.bin):\n"
    "sections separated by \"--\" lines, arcs FROM<TAB>TO<TAB>IN<TAB>OUT[<TAB>WEIGHT],\n"
    "final states STATE[<TAB>WEIGHT]; epsilon is written as the Greek letter\n"
    "epsilon or @0@, symbols such as <n> are tags. \"-\" reads standard input\n"
    "and, as OUTPUT, writes standard output.\n"
    "\n"
    "Cycles are cut (an arc back to a state on the current path is dropped),\n"
    "and a section with more than --max-paths paths (default 20000000) is\n"
    "skipped whole: what a cyclic section leaves is a pattern, not words.\n"
    "\n"
    "--analyser  each path SURFACE:LEMMA<TAG>...[+LEMMA<TAG>...] becomes the pair\n"
    "            SURFACE<TAB>SURFACE/LEMMA+TAG...[+=LEMMA+TAG...] in the notation of\n"
    "            CODE (ES, EU or FR; the Basque surface gets its marker 9 in front).\n"
    "            Unsorted, possibly repeated. Dropped, each counted by reason:\n"
    "            multiword units, characters outside Windows-1252, digits,\n"
    "            characters the notation cannot write, surfaces without a letter.\n"
    "--bilingual each path HEADWORD<POS>...:TRANSLATION<...> adds TRANSLATION to\n"
    "            the entry of HEADWORD and POS; entries are written as\n"
    "            HEADWORD<TAB><e><hw>HEADWORD</hw><pos>POS</pos><tr>T1</tr>...</e>\n"
    "            (UTF-8, & < > escaped, translations in upstream order; no <pos>\n"
    "            for a headword without a tag). Dropped, each counted by reason:\n"
    "            characters outside Windows-1252, digits (the generated numeral\n"
    "            families: \"siglo XIV\" is \"14th century\"), roman numerals of\n"
    "            two or more letters, '+' in a headword, text after the tags.\n"
    "--max-morphemes N\n"
    "            keeps the pairs of the surfaces whose shortest analysis has at most\n"
    "            N morphemes; SORTED_PAIRS must hold each surface's pairs together\n"
    "            (LC_ALL=C sort).\n"
    "--counts FILE\n"
    "            appends the counts as MODE<TAB>WHAT<TAB>COUNT lines.\n"
    "\n"
    "A summary goes to standard error. OUTPUT is written under a temporary name\n"
    "and renamed into place when complete (an OUTPUT that is not a regular\n"
    "file, such as /dev/null or a pipe, is written directly).\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 INPUT cannot be read or is not\n"
    "AT&T text, or OUTPUT cannot be written.\n",
    Run};
VZ_COMMAND(kLtImport);

}  // namespace
}  // namespace tools
