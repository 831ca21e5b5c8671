// `vorureze fst-info`: loads a network file with the runtime's reader and
// describes its header and networks.
// Tests: tests/tools/fst_tools_test.cpp
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/format/net_header.h"
#include "fst/format/net_reader.h"
#include "fst/model/alphabet.h"
#include "fst/model/compact_table.h"
#include "fst/model/labels.h"
#include "fst/model/net_object.h"
#include "fst/model/network.h"
#include "fst/model/network_vector.h"
#include "fst/runtime.h"
#include "platform/codec.h"
#include "platform/system.h"
#include "tools/command.h"

namespace tools {
namespace {

// Declared ahead of its definition at the end of the file so that Run can name it in its usage
// errors.
extern const Command kFstInfo;

// Each entry pairs a flag bit with the word FlagText appends when that bit is set; names come out
// in this table's order, and set bits missing from the table show only in the hex value.
constexpr struct {
  std::uint16_t bit;
  const char* name;
} kFlagNames[] = {
    {fst::kNetCompacted, "compacted"},      {fst::kNetHasTable, "table"},
    {fst::kNetStartFinal, "start-final"},   {fst::kNetFlag1000, "flag-1000"},
    {fst::kNetVectorized, "vectorized"},    {fst::kNetStateHeaders, "state-headers"},
    {fst::kNetPairSigma, "pair-sigma"},     {fst::kNetNoSelfLoops, "no-self-loops"},
    {fst::kNetEpsilonFree, "epsilon-free"}, {fst::kNetDeterministic, "deterministic"},
    {fst::kNetFlag0004, "flag-0004"},       {fst::kNetFlag0002, "flag-0002"},
    {fst::kNetFlag0001, "flag-0001"},
};

std::string Utf8(const std::string& cp1252) { return platform::Cp1252ToUtf8(cp1252); }

// Epsilon prints as 0, the other-symbol as ?, an id with no label as #id, a one-member label as
// its name, and a label of greater arity as its members joined by colons in angle brackets, each
// printed by this same function; a pair of a and epsilon prints <a:0>.
std::string LabelText(fst::LabelId id) {
  if (id == fst::kEpsilon) return "0";
  if (id == fst::kOther) return "?";
  const fst::Label* label = fst::label_from_id(id);
  if (label == nullptr) return "#" + std::to_string(id);
  if (label->arity == 1) return Utf8(fst::fat_string_text(label->name));
  std::string text = "<";
  for (int i = 0; i < label->arity; ++i) {
    if (i > 0) text += ":";
    text += LabelText(label->members[i]);
  }
  return text + ">";
}

// Four upper-case hex digits always come first, so a zero mask prints 0x0000 with no names after
// it.
std::string FlagText(std::uint16_t flags) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", flags);
  std::string text = hex;
  for (const auto& f : kFlagNames) {
    if (flags & f.bit) text += std::string(" ") + f.name;
  }
  return text;
}

void PrintHeader(const std::string& path, const fst::FileHeader& h) {
  std::printf("file: %s\n", path.c_str());
  std::printf("file length: %u\n", static_cast<unsigned>(h.file_length));
  std::printf("header length: %u\n", static_cast<unsigned>(h.header_length));
  std::printf("header bytes: %u %u\n", static_cast<unsigned>(h.byte_a),
              static_cast<unsigned>(h.byte_b));
  std::printf("copyright location: %u\n", static_cast<unsigned>(h.copyright_location));
  std::time_t date = h.file_date;
  // When gmtime cannot represent the stored value it returns null, and the date prints as (none).
  const std::tm* utc = std::gmtime(&date);
  std::printf("date: %s\n", utc != nullptr ? fst::GMT_DATE(utc) : "(none)");
  // A text buffer with no text prints as an empty string rather than passing null to the
  // converter.
  auto text = [](const fst::TextBuffer& b) { return Utf8(b.text != nullptr ? b.text : ""); };
  std::printf("header text: %s\n", text(h.header_text).c_str());
  std::printf("copyright text: %s\n", text(h.copyright_text).c_str());
  std::printf("networks: %u\n", static_cast<unsigned>(h.network_count));
}

void PrintNetwork(int index, const fst::Network* net, bool list_labels) {
  std::printf("\nnetwork %d:\n", index);
  std::printf("  flags: %s\n", FlagText(net->flags).c_str());
  std::printf("  arity: %d\n", net->arity);
  std::printf("  states: %d\n", net->state_count);
  std::printf("  arcs: %d\n", net->arc_count);
  // A compact table is reported in preference to the arc block; the arc block line appears only
  // for compacted networks without one.
  if (net->table != nullptr) {
    const fst::CompactTable* t = net->table;
    std::printf("  compact table: type %d, %u states, %u arcs, %u extra, %d alphabet labels, %s\n",
                fst::table_type(t), fst::table_state_count(t), fst::table_arc_count(t),
                fst::table_extra_count(t), t->alphabet->count,
                fst::table_single_arc_vector(t) ? "one arc vector" : "two arc vectors");
  } else if (net->flags & fst::kNetCompacted) {
    std::printf("  arc block: %d bytes, start at %d\n", net->arc_block_length, net->start_offset);
    // The first byte of the arc block holds the compaction type, so it is read only when the block
    // is not empty.
    if (net->arc_block_length > 0) {
      std::printf("  compaction type: %d%s\n", net->arc_block[0],
                  (net->flags & fst::kNetStateHeaders) ? ", state headers" : "");
    }
  }
  // A network without a label list counts zero labels, which also makes the --labels listing below
  // print nothing.
  int labels = net->labels != nullptr ? net->labels->len : 0;
  std::printf("  labels: %d\n", labels);
  if (net->sigma == nullptr) {
    std::printf("  sigma: unset\n");
  } else {
    std::string members;
    int n = 0;
    // A binary alphabet stores one entry per label id, nonzero where that id is a member, so the
    // index is the id; other alphabets list the ids themselves. The printed count n covers only
    // members, not len.
    for (int i = 0; i < net->sigma->len; ++i) {
      if (net->sigma->type == fst::kBinaryAlph && net->sigma->items[i] == 0) continue;
      fst::LabelId id = net->sigma->type == fst::kBinaryAlph ? static_cast<fst::LabelId>(i)
                                                             : net->sigma->items[i];
      members += " " + LabelText(id);
      ++n;
    }
    std::printf("  sigma: %d symbols:%s\n", n, members.c_str());
  }
  for (const fst::Property* p = net->props; p != nullptr; p = p->next) {
    std::printf("  property %s: %s\n", Utf8(fst::fat_string_text(p->name)).c_str(),
                Utf8(fst::object_text(static_cast<const fst::Object*>(p->value))).c_str());
  }
  if (list_labels) {
    for (int i = 0; i < labels; ++i) {
      std::printf("  label %d: %s\n", i, LabelText(net->labels->items[i]).c_str());
    }
  }
}

// Installed as the console printer only when standard error is a terminal, so the progress bar
// never mixes into the description on standard output.
int ConsoleToStderr(const char* format, std::va_list args) {
  return std::vfprintf(stderr, format, args);
}

// What the reader writes on standard error while it loads. The runtime
// prints its fatal error before throwing it; this program reports the
// failure itself, in one line, so that printed copy is held back.
std::string* g_reader_report = nullptr;

// Writes to streams other than stderr, and any write while no report is being held, go through
// unchanged. Held text is cut to 511 bytes per call because vsnprintf returns the untruncated
// length, which is still what this returns.
int HoldReport(std::FILE* stream, const char* format, std::va_list args) {
  if (stream != stderr || g_reader_report == nullptr) return std::vfprintf(stream, format, args);
  char buffer[512];
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n > 0) g_reader_report->append(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
  return n;
}

// The report without its last line, which is the fatal error's own.
std::string WithoutLastLine(const std::string& report) {
  std::string::size_type end = report.size();
  if (end > 0 && report[end - 1] == '\n') --end;
  // For a report of warn, newline, fatal, newline (11 bytes), end drops to 10, rfind from index 9
  // finds the newline at 4, and the result is the first 5 bytes; a one-line report gives an empty
  // string.
  std::string::size_type last = report.rfind('\n', end == 0 ? 0 : end - 1);
  return last == std::string::npos ? std::string() : report.substr(0, last + 1);
}

// Failures of the header check mean the file is no network file at all.
bool InHeader(const fst::FatalError& e) {
  // Compares the routine name the fatal error carries; any other routine counts as a load failure
  // of a file whose header was accepted.
  return e.routine() == "GET_HEADER" || e.routine() == "READ_HEADER";
}

int Run(const std::vector<std::string>& args) {
  std::string path;
  bool list_labels = false;
  bool options_ended = false;
  // Only the first non-option argument becomes the path; after --, arguments starting with - are
  // paths too, and a lone - is taken as a path even before it.
  for (const std::string& a : args) {
    if (!options_ended && a == "--") {
      options_ended = true;
    } else if (!options_ended && a == "--labels") {
      list_labels = true;
    } else if (!options_ended && a.size() > 1 && a[0] == '-') {
      return UsageError(kFstInfo, "unknown option " + a);
    } else if (path.empty()) {
      path = a;
    } else {
      return UsageError(kFstInfo, "more than one file");
    }
  }
  if (path.empty()) return UsageError(kFstInfo, "no file");
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    std::perror(("vorureze fst-info: " + path).c_str());
    return kExitFile;
  }
  fst::NetworkVector* nv = nullptr;
  std::string report;
  // Set before the hooks go in, so every stderr write the reader makes while loading lands in
  // report.
  g_reader_report = &report;
  try {
    fst::init_runtime();
    // The progress bar goes to the console; keep it off standard output,
    // which holds the description.
    bool progress = platform::StderrIsTerminal();
    fst::set_read_progress(progress);
    if (progress) fst::io_hooks().print_console = ConsoleToStderr;
    // Installed after init_runtime and undone by reset_io_hooks on both the success and the
    // failure path, before this program prints anything itself.
    fst::io_hooks().print_stream = HoldReport;
    nv = fst::NETWORK_FROM_FILE(stream);
    fst::reset_io_hooks();
  } catch (const fst::FatalError& e) {
    fst::reset_io_hooks();
    g_reader_report = nullptr;
    std::fclose(stream);
    // Warnings before the failure still say something; the failure's own
    // line is the one below.
    std::fputs(WithoutLastLine(report).c_str(), stderr);
    std::fprintf(stderr, "vorureze fst-info: %s: %s: %s\n", path.c_str(),
                 InHeader(e) ? "not a network file" : "cannot load", e.what());
    return kExitFile;
  }
  // On success nothing is held back: any warnings the reader produced are replayed to stderr
  // before the description.
  g_reader_report = nullptr;
  std::fputs(report.c_str(), stderr);
  std::fclose(stream);
  // A load can also fail without throwing, by returning no vector.
  if (nv == nullptr) {
    std::fprintf(stderr, "vorureze fst-info: %s: cannot load\n", path.c_str());
    return kExitFile;
  }
  // The header is read from the runtime after the load rather than from the returned vector.
  PrintHeader(path, *fst::current_header());
  for (int i = 0; i < nv->count; ++i) PrintNetwork(i, nv->nets[i], list_labels);
  // Each network is freed before the vector that holds them.
  for (int i = 0; i < nv->count; ++i) fst::free_network(nv->nets[i]);
  fst::free_nv(nv);
  std::fflush(stdout);
  return kExitOk;
}

const Command kFstInfo = {
    "fst-info", "describe a network file",
    "usage: vorureze fst-info FILE.fst [--labels]\n"
    "\n"
    "Loads FILE with the runtime's network reader and prints its header (file\n"
    "and header lengths, header bytes, copyright location, date, header text,\n"
    "copyright text, network count) and, for each network, its flags by name,\n"
    "arity, state, arc and label counts, sigma and properties, and for a\n"
    "compacted network its arc block (size, compaction type) or compact table.\n"
    "--labels also lists the labels in their order. Text is printed in UTF-8;\n"
    "label 0 is epsilon, ? the unknown symbol, <upper:lower> a pair.\n"
    "\n"
    "When standard error is a terminal, large networks show a progress bar\n"
    "there while they load.\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 FILE cannot be opened or loaded\n"
    "(one line: \"not a network file\" when its header is not one, else \"cannot\n"
    "load\", then the reader's message).\n",
    Run};
VZ_COMMAND(kFstInfo);

}  // namespace
}  // namespace tools
