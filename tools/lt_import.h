// The import of upstream letter transducers printed as AT&T text (sections
// separated by "--" lines, arcs "FROM<TAB>TO<TAB>IN<TAB>OUT[<TAB>WEIGHT]",
// final states "STATE[<TAB>WEIGHT]", epsilon written "ε" or "@0@", symbols
// such as "<n>" are tags): analysers become SURFACE<TAB>ANALYSIS pairs in a
// language's notation, bilingual transducers become dictionary entries.
//
// Streaming: one section's arcs are held at a time and its paths are handed
// on one by one as they are walked; nothing keeps all paths of a file.
// Cycles are cut (the arcs that close a cycle in a depth-first walk are
// dropped), and a section with more paths than the limit is skipped whole:
// what is left of a cyclic section is a pattern (numbers, addresses), not
// a list of words.
#ifndef VORUREZE_TOOLS_LT_IMPORT_H_
#define VORUREZE_TOOLS_LT_IMPORT_H_

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace tools {

// Counts by reason ("multiword unit" -> 12, ...), kept in order of name.
using DropCounts = std::map<std::string, std::uint64_t>;

struct ImportStats {
  std::uint64_t sections = 0;
  std::uint64_t sections_skipped = 0;  // more paths than the limit
  std::uint64_t arcs_cut = 0;          // arcs that closed a cycle
  std::uint64_t paths = 0;             // paths walked in the kept sections
  std::uint64_t written = 0;           // pairs or entries written
  DropCounts drops;                    // paths (or entries) left out, by reason
};

// Options of the import of one file.
struct ImportOptions {
  std::string language;            // "ES", "EU" or "FR"
  std::uint64_t max_paths = 20000000;  // per section
};

// Analyser text -> pairs "SURFACE<TAB>SURFACE/LEMMA+TAG...", one per kept
// path, unsorted, possibly repeated; ASCII.
ImportStats ImportAnalyser(std::FILE* in, const std::string& name, const ImportOptions& options,
                           std::FILE* out);

// Bilingual text -> "HEADWORD<TAB><e><hw>..</hw><pos>..</pos><tr>..</tr>..</e>"
// lines (UTF-8), one per headword and part of speech, in order of first
// appearance, translations in upstream order without repeats.
ImportStats ImportBilingual(std::FILE* in, const std::string& name, const ImportOptions& options,
                            std::FILE* out);

// Sorted pairs -> the pairs of the surfaces whose shortest analysis has at
// most `max_morphemes` morphemes (1 + the number of "+=" in an analysis).
ImportStats KeepShortAnalyses(std::FILE* in, const std::string& name, int max_morphemes,
                              std::FILE* out);

}  // namespace tools

#endif  // VORUREZE_TOOLS_LT_IMPORT_H_
