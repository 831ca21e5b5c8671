// `vorureze fst-compile`: compiles AT&T text or a pair lexicon into a
// network file, one network per input.
// Tests: tests/tools/fst_tools_test.cpp
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/base/fat_string.h"
#include "fst/format/arc_block.h"
#include "fst/format/net_writer.h"
#include "fst/model/net_object.h"
#include "fst/runtime.h"
#include "platform/codec.h"
#include "tools/command.h"
#include "tools/fst_att.h"
#include "tools/fst_input.h"
#include "tools/fst_lexicon.h"
#include "tools/fst_network.h"
#include "tools/fst_symbols.h"
#include "tools/output_file.h"

namespace tools {
namespace {

// Declared ahead so the parsing functions can pass it to UsageError before the definition near the
// end of the file.
extern const Command kFstCompile;

// kNone until --att or --pairs is given; ParseArgs refuses to finish without one.
enum class Format { kNone, kAtt, kPairs };

// One --prop option. When `integer` is set, `number` holds the parsed value and the property is
// written as an integer; otherwise `value` is written as a string.
struct Property {
  std::string name;   // Windows-1252
  std::string value;  // Windows-1252
  bool integer = false;
  std::int32_t number = 0;
};

struct Options {
  Format format = Format::kNone;
  std::vector<std::string> inputs;
  std::string output;
  std::vector<Property> props;
  bool invert = false;
  bool verbose = false;
  // -1 leaves the main network uncompacted; 0 to 4 pick the arc block type.
  int compact = -1;  // the main network as an arc block of this type
  bool state_headers = false;
  bool vectorize = false;
  std::string header_text = fst::kDefaultHeaderText;  // Windows-1252
};

// An optional '-' followed by 1 to 10 digits: "-5" gives -5, while "+5", "", "-" and "9999999999"
// (outside int32) fail. `text[0]` is read only once `digits` is known to be non-empty, so `text`
// cannot be empty there.
bool ParseInteger(std::string_view text, std::int32_t* value) {
  std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
  if (digits.empty() || digits.size() > 10) return false;
  std::int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (text[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<std::int32_t>(v);
  return true;
}

// Splits at the first '=', so "A=B=C" gives name "A" and value "B=C", "=x" is refused for its
// empty name, and "A=" gives an empty string value.
int ParseProperty(const std::string& text, Options* opt) {
  std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    return UsageError(kFstCompile, "--prop needs NAME=VALUE, got '" + text + "'");
  }
  Property p;
  if (!platform::Utf8ToCp1252(text.substr(0, eq), &p.name) ||
      !platform::Utf8ToCp1252(text.substr(eq + 1), &p.value) ||
      text.find('\0') != std::string::npos) {
    return UsageError(kFstCompile, "--prop '" + text + "' is not Windows-1252 text");
  }
  // Any value that parses as an int32 becomes an integer: "VECTORIZE-N=1" and "N=01" both store 1,
  // while "N=abc" stays a string.
  p.integer = ParseInteger(p.value, &p.number);
  opt->props.push_back(std::move(p));
  return kExitOk;
}

int ParseArgs(const std::vector<std::string>& args, Options* opt) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options_ended && a == "--") {
      options_ended = true;
    } else if (options_ended || a.size() < 2 || a[0] != '-') {
      // Inputs keep their command-line order; the first one becomes the main network.
      opt->inputs.push_back(a);
    } else if (a == "-o" || a == "--output" || a == "--prop" || a == "--header") {
      // The value is the next word as it stands, even when it starts with '-'.
      if (i + 1 >= args.size()) return UsageError(kFstCompile, a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--prop") {
        if (int status = ParseProperty(value, opt); status != kExitOk) return status;
      } else if (a == "--header") {
        // The file's signature rule forbids 'D' and zero bytes in the text.
        if (!platform::Utf8ToCp1252(value, &opt->header_text) || value.empty() ||
            value.size() > 200 || value.find('D') != std::string::npos) {
          return UsageError(kFstCompile,
                            "--header takes 1 to 200 characters of Windows-1252 text without 'D'");
        }
      } else {
        opt->output = value;
      }
    } else if (a == "--att" || a == "--pairs") {
      // Repeating the same format flag is accepted; only mixing the two is refused.
      Format f = a == "--att" ? Format::kAtt : Format::kPairs;
      if (opt->format != Format::kNone && opt->format != f) {
        return UsageError(kFstCompile, "--att and --pairs exclude each other");
      }
      opt->format = f;
    } else if (a == "--compact") {
      std::int32_t type = -1;
      // The type is the next word; i advances only when there is one, and "--compact x" or
      // "--compact 5" are both refused.
      if (i + 1 >= args.size() || !ParseInteger(args[++i], &type) || type < 0 || type > 4) {
        return UsageError(kFstCompile, "--compact needs a type from 0 to 4");
      }
      opt->compact = type;
    } else if (a == "--state-headers") {
      opt->state_headers = true;
    } else if (a == "--vectorize") {
      opt->vectorize = true;
    } else if (a == "--invert") {
      opt->invert = true;
    } else if (a == "-v" || a == "--verbose") {
      opt->verbose = true;
    } else {
      return UsageError(kFstCompile, "unknown option " + a);
    }
  }
  if (opt->format == Format::kNone) return UsageError(kFstCompile, "--att or --pairs is required");
  if (opt->inputs.empty()) return UsageError(kFstCompile, "no input file");
  if (opt->output.empty()) return UsageError(kFstCompile, "-o OUTPUT is required");
  // These checks run after the whole command line is read, so the order of options does not
  // matter.
  if (opt->state_headers && opt->compact < 0) {
    return UsageError(kFstCompile, "--state-headers needs --compact");
  }
  for (const Property& p : opt->props) {
    if (opt->vectorize && p.name == "VECTORIZE-N") {
      return UsageError(kFstCompile, "--vectorize and --prop VECTORIZE-N exclude each other");
    }
  }
  for (const std::string& input : opt->inputs) {
    std::error_code ec;
    // The error_code form returns false for an output that does not exist yet rather than
    // throwing.
    if (std::filesystem::equivalent(input, opt->output, ec)) {
      return UsageError(kFstCompile, "the output would overwrite the input " + input);
    }
  }
  return kExitOk;
}

// `pairs` counts good lines only; `sorted_here` decides the verbose note.
struct PairsStats {
  std::size_t pairs = 0;
  bool sorted_here = false;  // the input was not in a usable order
};

// Builds from a second reading of the (already checked) input, sorted in
// memory: every label sequence is held at once, 2 bytes a label plus 16
// bytes a line.
void BuildSorted(const std::string& path, bool invert, SymbolTable* symbols, CompiledNetwork* net) {
  // Any failure here throws, and Run catches it and writes nothing.
  LineInput in;
  std::string line, reason;
  if (!in.Open(path, &reason)) throw std::runtime_error(path + ": " + reason);
  std::vector<fst::LabelId> all, labels;
  struct Span {
    std::size_t offset;
    std::uint32_t length;
  };
  std::vector<Span> spans;
  while (in.Next(&line, &reason)) {
    if (!reason.empty() || !PairLineToLabels(line, invert, symbols, &labels, &reason)) {
      // The first reading accepted every line, so a failure on this reading can only come from the
      // file having changed in between.
      throw std::runtime_error(path + ": changed while it was read");
    }
    // Each line is recorded as an offset and length into one flat label array instead of a vector
    // per line, which keeps the cost per line at the 16 bytes a Span takes.
    spans.push_back({all.size(), static_cast<std::uint32_t>(labels.size())});
    all.insert(all.end(), labels.begin(), labels.end());
  }
  // Orders lines lexicographically by label id, so a sequence comes before its own extensions, for
  // example {3} before {3, 1} before {4}.
  std::sort(spans.begin(), spans.end(), [&all](const Span& a, const Span& b) {
    return std::lexicographical_compare(all.begin() + static_cast<long>(a.offset),
                                        all.begin() + static_cast<long>(a.offset + a.length),
                                        all.begin() + static_cast<long>(b.offset),
                                        all.begin() + static_cast<long>(b.offset + b.length));
  });
  LexiconBuilder builder;
  for (const Span& s : spans) {
    labels.assign(all.begin() + static_cast<long>(s.offset),
                  all.begin() + static_cast<long>(s.offset + s.length));
    builder.Add(labels);  // sorted input is always accepted
  }
  builder.Finish(net);
}

// Compiles one pair lexicon; false when the file cannot be read or has bad
// lines (already reported).
bool CompilePairs(const std::string& path, bool invert, SymbolTable* symbols, CompiledNetwork* net,
                  PairsStats* stats) {
  LineInput in;
  std::string line, reason;
  if (!in.Open(path, &reason)) {
    std::fprintf(stderr, "vorureze fst-compile: %s: %s\n", path.c_str(), reason.c_str());
    return false;
  }
  BadLines bad;
  LexiconBuilder builder;
  bool in_order = true;
  std::vector<fst::LabelId> labels;
  while (in.Next(&line, &reason)) {
    // A reason from Next means the line could not be read as text; otherwise PairLineToLabels
    // either fills `labels` or gives its own reason.
    bool good = reason.empty() && PairLineToLabels(line, invert, symbols, &labels, &reason);
    if (!good) {
      bad.Report(path, in.line_number(), reason);
      continue;
    }
    ++stats->pairs;
    // Lines go to the builder only while it accepts them and no bad line has appeared; after that
    // the loop keeps checking and counting, so every bad line in the file is still reported.
    if (in_order && bad.count() == 0) in_order = builder.Add(labels);
  }
  bad.Finish(path);
  // A read error can only be known once Next has stopped, so it is checked after the loop.
  if (in.failed()) {
    std::fprintf(stderr, "vorureze fst-compile: %s: read error\n", path.c_str());
    return false;
  }
  if (bad.count() > 0) return false;
  // In order, the builder already holds every pair; otherwise it is dropped and BuildSorted
  // rebuilds from a second reading.
  if (in_order) {
    builder.Finish(net);
  } else {
    stats->sorted_here = true;
    BuildSorted(path, invert, symbols, net);
  }
  return true;
}

bool CompileAttFile(const std::string& path, bool invert, SymbolTable* symbols,
                    CompiledNetwork* net) {
  LineInput in;
  std::string reason;
  if (!in.Open(path, &reason)) {
    std::fprintf(stderr, "vorureze fst-compile: %s: %s\n", path.c_str(), reason.c_str());
    return false;
  }
  BadLines bad;
  // CompileAtt fills `*net` only when `bad` counted nothing.
  AttResult result = CompileAtt(&in, invert, symbols, &bad, net);
  bad.Finish(path);
  if (in.failed()) {
    std::fprintf(stderr, "vorureze fst-compile: %s: read error\n", path.c_str());
    return false;
  }
  // The weights warning is given only for a file that compiled, so it is not mixed into a list of
  // bad lines.
  if (result.weights_seen && bad.count() == 0) {
    std::fprintf(stderr, "vorureze fst-compile: %s: warning: weights are ignored\n", path.c_str());
  }
  return bad.count() == 0;
}

// The cascade networks (all but the first) are searched through arc
// vectors, which the load makes for networks marked VECTORIZE-N = 1.
void MarkVectorize(CompiledNetwork* net) {
  // The property's value is an integer object set to 1.
  fst::Object* one = fst::make_object(fst::kObjectInteger, "fst-compile");
  one->integer = 1;
  net->add_property(fst::THIN_TO_FAT("VECTORIZE-N"), one);
}

// Run calls this once for every compiled network, so each --prop reaches all of them, each network
// getting its own newly made value objects.
void AddProperties(const Options& opt, CompiledNetwork* net) {
  for (const Property& p : opt.props) {
    fst::Object* value;
    if (p.integer) {
      value = fst::make_object(fst::kObjectInteger, "fst-compile");
      value->integer = p.number;
    } else {
      value = fst::make_object(fst::kObjectString, "fst-compile");
      value->string = fst::THIN_TO_FAT(p.value.c_str());
    }
    net->add_property(fst::THIN_TO_FAT(p.name.c_str()), value);
  }
}

// Writes `bytes` under a temporary name beside `path` and renames it into
// place, so that a failure never leaves a partial file. Failures name `path`
// (the temporary name means nothing to the user) and the system's reason.
// A device or a pipe is written where it is (tools/output_file.h).
bool WriteAtomically(const std::string& path, const std::string& bytes) {
  // Devices and pipes cannot be renamed onto, so they are opened and written directly with no
  // temporary name.
  const bool in_place = IsSpecialOutput(path);
  // "OUT.fst" is first written as "OUT.fst.partial"; fopen with "wb" truncates any existing file
  // of that name.
  std::string temp = in_place ? path : path + ".partial";
  auto fail = [&](const char* what, const std::string& reason) {
    std::fprintf(stderr, "vorureze fst-compile: %s: %s: %s; nothing written\n", path.c_str(), what,
                 reason.c_str());
    std::error_code ignored;
    if (!in_place) std::filesystem::remove(temp, ignored);
    return false;
  };
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) return fail("cannot create", std::strerror(errno));
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // errno is saved right after fwrite, before fclose can change it.
  int error = errno;
  // A failure in fclose counts only when fwrite succeeded, so the first error's reason is the one
  // reported.
  if (std::fclose(out) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) return fail("cannot write", std::strerror(error));
  if (in_place) return true;
  std::error_code ec;
  // The rename replaces an existing OUTPUT, so its old contents stay until the new file is
  // complete.
  std::filesystem::rename(temp, path, ec);
  if (ec) return fail("cannot rename into place", ec.message());
  return true;
}

int Run(const std::vector<std::string>& args) {
  Options opt;
  if (int status = ParseArgs(args, &opt); status != kExitOk) return status;
  try {
    // The runtime is started before any network or property object is made; its fatal errors
    // arrive as fst::FatalError below.
    fst::init_runtime();
    // One symbol table is shared by every input, so the same symbol has the same label in all
    // networks of the file.
    SymbolTable symbols;
    std::vector<std::unique_ptr<CompiledNetwork>> nets;
    bool ok = true;
    // Every input is compiled even after one fails, so bad lines in all of them are reported in
    // one run; a failed input adds no network.
    for (const std::string& input : opt.inputs) {
      auto net = std::make_unique<CompiledNetwork>();
      PairsStats stats;
      bool done = opt.format == Format::kPairs
                      ? CompilePairs(input, opt.invert, &symbols, net.get(), &stats)
                      : CompileAttFile(input, opt.invert, &symbols, net.get());
      ok = ok && done;
      if (!done) continue;
      AddProperties(opt, net.get());
      // A failure anywhere stops the run before writing, so when the file is written
      // `nets.empty()` excludes exactly the main network from the mark.
      if (opt.vectorize && !nets.empty()) MarkVectorize(net.get());
      if (opt.verbose) {
        // The pair count is shown only for --pairs, where CompilePairs fills `stats`; for --att it
        // stays zero and is left out.
        std::string pairs =
            opt.format == Format::kPairs ? std::to_string(stats.pairs) + " pairs, " : "";
        std::fprintf(stderr, "%s: %s%d states, %zu arcs%s\n", input.c_str(), pairs.c_str(),
                     net->state_count(), net->arcs.size(),
                     stats.sorted_here ? " (input sorted in memory)" : "");
      }
      nets.push_back(std::move(net));
    }
    if (!ok) return kExitFile;
    std::vector<const fst::NetworkSource*> sources;
    for (const auto& net : nets) sources.push_back(net.get());
    std::unique_ptr<fst::ArcBlockSource> compacted;
    // Only the main network is swapped for its arc block; `compacted` has to live until
    // encode_network_file has used it.
    if (opt.compact >= 0 && !sources.empty()) {
      compacted =
          std::make_unique<fst::ArcBlockSource>(*sources[0], opt.compact, opt.state_headers);
      sources[0] = compacted.get();
      if (opt.verbose) {
        std::fprintf(stderr, "%s: arc block of type %d, %zu bytes\n", opt.inputs[0].c_str(),
                     opt.compact, compacted->image().block.size());
      }
    }
    fst::NetworkFileOptions file_options;
    file_options.header_text = opt.header_text;
    // The whole file is encoded in memory before anything is written, so an encoding failure
    // throws before any output exists.
    std::string bytes = fst::encode_network_file(sources, file_options);
    // The block, made from the main network, is released first and then the networks; only `bytes`
    // is needed for the write.
    compacted.reset();
    nets.clear();
    return WriteAtomically(opt.output, bytes) ? kExitOk : kExitFile;
  } catch (const fst::FatalError&) {
    // The runtime has printed its line.
    std::fprintf(stderr, "vorureze fst-compile: nothing written\n");
    return kExitFile;
  } catch (const std::exception& e) {
    // Covers the runtime_error thrown by BuildSorted and any other standard exception, such as
    // running out of memory.
    std::fprintf(stderr, "vorureze fst-compile: %s; nothing written\n", e.what());
    return kExitFile;
  }
}

const Command kFstCompile = {
    "fst-compile", "compile AT&T text or a pair lexicon into a network file",
    "usage: vorureze fst-compile (--att | --pairs) INPUT ... -o OUTPUT.fst\n"
    "                            [--prop NAME=VALUE ...] [--header TEXT] [--invert] [--verbose]\n"
    "                            [--compact TYPE [--state-headers]] [--vectorize]\n"
    "\n"
    "Compiles each INPUT (UTF-8 text, converted to Windows-1252) into one\n"
    "network; the first INPUT is the main network, the others follow in order.\n"
    "\n"
    "--att     lines SRC<TAB>DST<TAB>IN<TAB>OUT[<TAB>WEIGHT] (an arc) and\n"
    "          STATE[<TAB>WEIGHT] (a final state); the first line's first state\n"
    "          is the start state. IN is the side the analysis matches, OUT the\n"
    "          side it reports. @0@ and @_EPSILON_SYMBOL_@ are epsilon,\n"
    "          @_UNKNOWN_SYMBOL_@ and @_IDENTITY_SYMBOL_@ the unknown symbol;\n"
    "          any other text is one symbol. Weights are ignored (one warning).\n"
    "--pairs   lines SURFACE<TAB>ANALYSIS, compiled into the minimal acyclic\n"
    "          transducer that reads SURFACE and writes ANALYSIS. Every byte is\n"
    "          a symbol, except that in ANALYSIS '+' and what follows up to the\n"
    "          next '+', '/' or the end is one tag symbol. The two sides are\n"
    "          paired symbol by symbol from the start, the shorter padded with\n"
    "          epsilon. Sorted input is compiled as it is read; other input is\n"
    "          read a second time and sorted in memory.\n"
    "--prop NAME=VALUE\n"
    "          gives every network the property NAME: an integer when VALUE is\n"
    "          one, else a string (for example --prop VECTORIZE-N=1).\n"
    "--header TEXT\n"
    "          the file's header text (default \"vorureze network file\"), for\n"
    "          example where the data came from; no 'D' (the signature rule).\n"
    "--invert  swaps the two sides.\n"
    "--compact TYPE\n"
    "          writes the main network as an arc block of compaction TYPE, 0 to\n"
    "          4: destinations in 7-bit groups (0) or in 1 to 4 bytes (a block\n"
    "          too long for the width is an error). --state-headers puts a\n"
    "          header before each state.\n"
    "--vectorize\n"
    "          gives every network after the first VECTORIZE-N=1, which makes\n"
    "          the load vectorize them for the cascade search (analyse\n"
    "          --cascade).\n"
    "--verbose prints the size of each network on stderr.\n"
    "\n"
    "Empty lines, CRLF line ends and a byte-order mark are accepted. Each bad\n"
    "line is reported as INPUT:LINE: reason, and nothing is written. OUTPUT is\n"
    "written under a temporary name and renamed into place when complete.\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 an INPUT cannot be read or has bad\n"
    "lines, or OUTPUT cannot be written.\n",
    Run};
// Registers the command during static initialization through a CommandRegistrar named after this
// line.
VZ_COMMAND(kFstCompile);

}  // namespace
}  // namespace tools
