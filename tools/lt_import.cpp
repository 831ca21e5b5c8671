// Tests: tests/tools/lt_import_test.cpp
#include "tools/lt_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/codec.h"
#include "text/language_rules.h"

namespace tools {
namespace {

// One line of `in` without its line end into `*line`; false at the end.
// (fgets in a loop: lines of any length, on every system.)
bool ReadLine(std::FILE* in, std::string* line) {
  line->clear();
  char chunk[4096];
  while (std::fgets(chunk, sizeof chunk, in) != nullptr) {
    std::size_t n = std::strlen(chunk);
    line->append(chunk, n);
    if (n > 0 && chunk[n - 1] == '\n') break;
  }
  if (line->empty()) return false;
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  return true;
}

// One section as read; symbols are interned per file.
struct Section {
  struct Arc {
    std::int32_t from, to, in, out;
  };
  std::vector<Arc> arcs;
  std::vector<std::int32_t> finals;
  std::int32_t start = -1;  // the first arc's source state
};

class AttReader {
 public:
  AttReader(std::FILE* in, std::string name) : in_(in), name_(std::move(name)) {}
  AttReader(const AttReader&) = delete;
  AttReader& operator=(const AttReader&) = delete;

  static constexpr std::int32_t kEpsilon = 0;

  // The next section; false at the end of the input. Throws for a line that
  // is neither an arc, a final state nor a separator.
  bool Next(Section* section) {
    section->arcs.clear();
    dense_.clear();
    section->finals.clear();
    section->start = -1;
    bool any = false;
    while (ReadLine(in_, &buffer_)) {
      ++line_number_;
      std::string_view line(buffer_);
      if (line == "--") {
        if (any) return true;
        continue;
      }
      if (line.empty()) continue;
      any = true;
      ParseLine(line, section);
    }
    if (std::ferror(in_)) throw std::runtime_error(name_ + ": read error");
    return any;
  }

  const std::string& Text(std::int32_t id) const { return texts_[id]; }
  bool IsTag(std::int32_t id) const { return tags_[id] != 0; }

 private:
  [[noreturn]] void Bad(const std::string& why) const {
    throw std::runtime_error(name_ + ":" + std::to_string(line_number_) + ": " + why);
  }

  // States are numbered densely in order of appearance, so that the
  // arrays of a section grow with its lines, not with the numbers written.
  std::int32_t State(std::string_view field) {
    if (field.empty() || field.size() > 9) Bad("a state number was expected");
    std::int32_t v = 0;
    for (char c : field) {
      if (c < '0' || c > '9') Bad("a state number was expected");
      v = v * 10 + (c - '0');
    }
    return dense_.emplace(v, static_cast<std::int32_t>(dense_.size())).first->second;
  }

  std::int32_t Intern(std::string_view text) {
    // Both ways the printer writes epsilon and the blanks.
    if (text == "\xCE\xB5" || text == "@0@" || text == "@_EPSILON_SYMBOL_@") return kEpsilon;
    if (text == "@_SPACE_@") text = " ";
    if (text == "@_TAB_@") text = "\t";
    auto found = ids_.find(std::string(text));
    if (found != ids_.end()) return found->second;
    std::int32_t id = static_cast<std::int32_t>(texts_.size());
    texts_.emplace_back(text);
    tags_.push_back(text.size() > 2 && text.front() == '<' && text.back() == '>');
    ids_.emplace(std::string(text), id);
    return id;
  }

  void ParseLine(std::string_view line, Section* section) {
    std::string_view field[6];
    std::size_t count = 0;
    while (count < 6) {
      std::size_t tab = line.find('\t');
      field[count++] = line.substr(0, tab);
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
      if (line.empty()) break;  // the printer ends its lines with a tab
    }
    if (count >= 4) {
      Section::Arc arc{State(field[0]), State(field[1]), Intern(field[2]), Intern(field[3])};
      if (field[2].empty() || field[3].empty()) Bad("an arc with an empty symbol");
      if (section->start < 0) section->start = arc.from;
      section->arcs.push_back(arc);
    } else if (count <= 2) {
      section->finals.push_back(State(field[0]));
    } else {
      Bad("neither an arc (4 or 5 fields) nor a final state (1 or 2)");
    }
  }

  std::FILE* in_;
  std::string name_;
  std::string buffer_;
  std::size_t line_number_ = 0;
  std::vector<std::string> texts_{""};
  std::vector<std::uint8_t> tags_{0};
  std::unordered_map<std::string, std::int32_t> ids_;
  std::unordered_map<std::int32_t, std::int32_t> dense_;
};

// Walks every path of `section` from its start to a final state, after
// dropping the arcs that close a cycle in a depth-first walk from the start
// (counted in `*arcs_cut`). `visit(in, out)` gets the non-epsilon symbols of
// both sides. False, visiting nothing, when there are more than `max_paths`.
template <typename Visit>
bool ForEachPath(const Section& section, std::uint64_t max_paths, std::uint64_t* arcs_cut,
                 Visit visit) {
  if (section.start < 0) return true;
  std::int32_t states = section.start + 1;
  for (const Section::Arc& a : section.arcs) states = std::max({states, a.from + 1, a.to + 1});
  for (std::int32_t f : section.finals) states = std::max(states, f + 1);
  // Arcs by source state, in the order they were printed.
  std::vector<std::uint32_t> first(static_cast<std::size_t>(states) + 1, 0);
  for (const Section::Arc& a : section.arcs) ++first[a.from + 1];
  for (std::int32_t s = 0; s < states; ++s) first[s + 1] += first[s];
  std::vector<const Section::Arc*> arcs(section.arcs.size());
  {
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (const Section::Arc& a : section.arcs) arcs[next[a.from]++] = &a;
  }
  std::vector<std::uint8_t> final(states, 0);
  for (std::int32_t f : section.finals) final[f] = 1;

  // Depth-first from the start: an arc into a state still on the stack
  // closes a cycle and is dropped; the rest form an acyclic graph, whose
  // paths are counted (saturating) in the order states are finished.
  std::vector<std::uint8_t> color(states, 0);  // 0 new, 1 on the stack, 2 done
  std::vector<std::uint8_t> kept(arcs.size(), 1);
  std::vector<std::uint64_t> paths(states, 0);
  const std::uint64_t too_many = max_paths + 1;
  struct Frame {
    std::int32_t state;
    std::uint32_t arc;
  };
  std::vector<Frame> stack{{section.start, first[section.start]}};
  color[section.start] = 1;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.arc < first[f.state + 1]) {
      std::uint32_t i = f.arc++;
      std::int32_t to = arcs[i]->to;
      if (color[to] == 1) {
        kept[i] = 0;
        ++*arcs_cut;
      } else if (color[to] == 0) {
        color[to] = 1;
        stack.push_back({to, first[to]});
      }
      continue;
    }
    std::uint64_t n = final[f.state];
    for (std::uint32_t i = first[f.state]; i < first[f.state + 1]; ++i) {
      if (kept[i]) n = std::min(too_many, n + paths[arcs[i]->to]);
    }
    paths[f.state] = n;
    color[f.state] = 2;
    stack.pop_back();
  }
  if (paths[section.start] > max_paths) return false;

  std::vector<std::int32_t> in, out;
  struct Walk {
    std::int32_t state;
    std::uint32_t arc;
    std::uint32_t in_size, out_size;
  };
  std::vector<Walk> walk{{section.start, first[section.start], 0, 0}};
  if (final[section.start]) visit(in, out);
  while (!walk.empty()) {
    Walk& w = walk.back();
    while (w.arc < first[w.state + 1] && (!kept[w.arc] || paths[arcs[w.arc]->to] == 0)) ++w.arc;
    if (w.arc == first[w.state + 1]) {
      walk.pop_back();
      if (!walk.empty()) {
        in.resize(walk.back().in_size);
        out.resize(walk.back().out_size);
      }
      continue;
    }
    const Section::Arc& a = *arcs[w.arc++];
    w.in_size = static_cast<std::uint32_t>(in.size());
    w.out_size = static_cast<std::uint32_t>(out.size());
    if (a.in != AttReader::kEpsilon) in.push_back(a.in);
    if (a.out != AttReader::kEpsilon) out.push_back(a.out);
    if (final[a.to]) visit(in, out);
    walk.push_back({a.to, first[a.to], 0, 0});
  }
  return true;
}

// The import drops a path for the first of these reasons that applies.
constexpr const char* kTagOnSurface = "tag on the surface side";
constexpr const char* kMalformed = "no lemma or no tag";
constexpr const char* kTextAfterTags = "text after the tags";
constexpr const char* kMultiword = "multiword unit (space)";
constexpr const char* kNot1252 = "character outside Windows-1252";
constexpr const char* kDigit = "digit";
constexpr const char* kNotation = "character outside the notation";
constexpr const char* kNoLetter = "no letter (punctuation)";

struct Morpheme {
  std::string lemma;
  std::vector<std::string> tags;  // names without the angle brackets
};

// Splits the analysis side of a path into morphemes at '+' symbols that
// follow a tag. False, with the reason, when text follows a tag otherwise or
// when a morpheme lacks its lemma or its tags.
bool SplitMorphemes(const AttReader& r, const std::vector<std::int32_t>& side,
                    std::vector<Morpheme>* morphemes, const char** reason) {
  morphemes->assign(1, Morpheme());
  for (std::int32_t id : side) {
    Morpheme& m = morphemes->back();
    const std::string& t = r.Text(id);
    if (r.IsTag(id)) {
      m.tags.push_back(t.substr(1, t.size() - 2));
    } else if (m.tags.empty()) {
      m.lemma += t;
    } else if (t == "+") {
      morphemes->emplace_back();
    } else {
      *reason = kTextAfterTags;
      return false;
    }
  }
  for (const Morpheme& m : *morphemes) {
    if (m.lemma.empty() || m.tags.empty()) {
      *reason = kMalformed;
      return false;
    }
  }
  return true;
}

// What the notation writes in a word: letters, the codes of accented
// letters (digits, and the apostrophe in Spanish), hyphens and full stops.
// Other punctuation is no part of a word the lookup is asked for.
bool InNotation(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '\'' || c == '-' || c == '.';
  });
}

// A tag is printable ASCII without the characters that structure an analysis.
bool TagInNotation(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && c != '/' && c != '+' && c != '=' && c != '#';
  });
}

// The apostrophe is the Spanish code of an accent: a word's own would read
// back as one ("dell'alba" would become "dellálba"). Digits, the codes of
// every language, are left out before.
bool HasCodeApostrophe(std::string_view s, const std::string& language) {
  return language == "ES" && s.find('\'') != std::string_view::npos;
}

bool HasDigit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool HasLetter(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// A word in the analyser notation, without the Basque marker (an analysis
// does not repeat it).
std::string Notation(const std::string& word, const std::string& language) {
  std::string encoded = text::EncodeForAnalysis(word, language);
  if (language == "EU" && !encoded.empty() && encoded[0] == '9') encoded.erase(0, 1);
  return encoded;
}

// The pair of one analyser path, or the reason it is left out.
bool AnalyserPair(const AttReader& r, const std::vector<std::int32_t>& in,
                  const std::vector<std::int32_t>& out, const std::string& language,
                  std::string* pair, const char** reason) {
  std::string surface;
  for (std::int32_t id : in) {
    if (r.IsTag(id)) {
      *reason = kTagOnSurface;
      return false;
    }
    surface += r.Text(id);
  }
  // A multiword unit's tags come before its invariable words
  // ("abogar<vblex><cni><p3><sg># por"): it is counted as what it is.
  bool space = surface.find(' ') != std::string::npos;
  if (space) {
    *reason = kMultiword;
    return false;
  }
  std::vector<Morpheme> morphemes;
  if (surface.empty() || !SplitMorphemes(r, out, &morphemes, reason)) {
    if (surface.empty()) *reason = kMalformed;
    return false;
  }
  for (const Morpheme& m : morphemes) space = space || m.lemma.find(' ') != std::string::npos;
  if (space) {
    *reason = kMultiword;
    return false;
  }
  std::string narrow;
  if (!platform::Utf8ToCp1252(surface, &narrow)) {
    *reason = kNot1252;
    return false;
  }
  std::vector<std::string> lemmas;
  for (const Morpheme& m : morphemes) {
    lemmas.emplace_back();
    if (!platform::Utf8ToCp1252(m.lemma, &lemmas.back())) {
      *reason = kNot1252;
      return false;
    }
  }
  bool digit = HasDigit(narrow);
  for (const std::string& l : lemmas) digit = digit || HasDigit(l);
  if (digit) {
    *reason = kDigit;
    return false;
  }
  bool code = HasCodeApostrophe(narrow, language);
  for (const std::string& l : lemmas) code = code || HasCodeApostrophe(l, language);
  if (code) {
    *reason = kNotation;
    return false;
  }
  std::string written = Notation(narrow, language);
  bool fits = InNotation(written);
  for (std::string& l : lemmas) {
    l = Notation(l, language);
    fits = fits && InNotation(l);
  }
  for (const Morpheme& m : morphemes) {
    for (const std::string& t : m.tags) fits = fits && TagInNotation(t);
  }
  if (!fits) {
    *reason = kNotation;
    return false;
  }
  if (!HasLetter(written)) {
    *reason = kNoLetter;
    return false;
  }
  // A leading conjunction prefix (Basque "ba" 'if': "bada" is
  // ba<cnjsub>+izan<vbsint>...) goes behind the lemma of the word it is
  // attached to, which is what the dictionary lists: izan+=ba+cnjsub+vbsint...
  if (morphemes.size() >= 2 && morphemes[0].tags.size() == 1 && morphemes[0].tags[0] == "cnjsub") {
    Morpheme prefix = std::move(morphemes[0]);
    morphemes[1].tags.insert(morphemes[1].tags.begin(), "=" + lemmas[0]);
    morphemes[1].tags.insert(morphemes[1].tags.begin() + 1, prefix.tags[0]);
    morphemes.erase(morphemes.begin());
    lemmas.erase(lemmas.begin());
  }
  pair->clear();
  if (language == "EU") *pair += '9';
  *pair += written;
  *pair += '\t';
  *pair += written;
  *pair += '/';
  for (std::size_t i = 0; i < morphemes.size(); ++i) {
    if (i > 0) *pair += "+=";
    *pair += lemmas[i];
    for (const std::string& t : morphemes[i].tags) {
      *pair += '+';
      *pair += t;
    }
  }
  return true;
}

void Write(std::FILE* out, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    throw std::runtime_error(std::string("cannot write: ") + std::strerror(errno));
  }
}

std::string Escape(std::string_view s) {
  std::string e;
  for (char c : s) {
    if (c == '&') {
      e += "&amp;";
    } else if (c == '<') {
      e += "&lt;";
    } else if (c == '>') {
      e += "&gt;";
    } else {
      e += c;
    }
  }
  return e;
}

constexpr const char* kNoPos = "part-of-speech code without a tag";
constexpr const char* kRoman = "roman numeral";

// Some Basque entries carry a code of an older tag set after <parol>
// ("zuzeneko_zerga<parol>NC00000"); the codes that name a part of speech
// of the tag set the rest uses.
const char* PosOfCode(std::string_view code) {
  static constexpr std::pair<std::string_view, const char*> kCodes[] = {
      {"NC", "n"}, {"NP", "np"}, {"VM", "vblex"}, {"SP", "sp"}};
  for (const auto& [prefix, pos] : kCodes) {
    if (code.substr(0, prefix.size()) == prefix) return pos;
  }
  return nullptr;
}

// Words as the dictionary shows them: '#' (the end of a multiword unit's
// inflected part) removed, '_' written as the space it stands for, spaces
// single and not at the ends.
std::string Tidy(const std::string& text) {
  std::string t;
  for (char c : text) {
    if (c == '#') continue;
    if (c == '_') c = ' ';
    if (c == ' ' && (t.empty() || t.back() == ' ')) continue;
    t += c;
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// A word of two or more roman digits ("II", "XIV", also "CD", "DVD"):
// numbered names and generated numerals, which a user looks up by their
// other words.
bool HasRomanNumeral(std::string_view s) {
  std::size_t run = 0;
  bool roman = true;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    char c = i < s.size() ? s[i] : ' ';
    // Bytes of UTF-8 sequences are letters too: "IIème" is one word.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80) {
      ++run;
      roman = roman && std::strchr("IVXLCDM", c) != nullptr;
      continue;
    }
    if (run >= 2 && roman) return true;
    run = 0;
    roman = true;
  }
  return false;
}

// The headword, part of speech and translation of one bilingual path
// (HEADWORD<POS>...:TRANSLATION<...>), or the reason it is left out. What
// follows the translation's first tag is not needed.
bool BilingualPath(const AttReader& r, const std::vector<std::int32_t>& in,
                   const std::vector<std::int32_t>& out, std::string* headword, std::string* pos,
                   std::string* translation, const char** reason) {
  std::size_t k = 0;
  std::string raw;
  for (; k < in.size() && !r.IsTag(in[k]); ++k) raw += r.Text(in[k]);
  // A headword without a tag makes an entry without a part of speech.
  pos->clear();
  if (k < in.size()) {
    const std::string& tag = r.Text(in[k++]);
    *pos = tag.substr(1, tag.size() - 2);
  }
  if (*pos == "parol") {
    std::string code;
    for (; k < in.size() && !r.IsTag(in[k]); ++k) code += r.Text(in[k]);
    const char* p = PosOfCode(code);
    if (p == nullptr) {
      *reason = kNoPos;
      return false;
    }
    *pos = p;
    // Further tags and bracketed codes may follow ("<mi>[NUMP]"), but no
    // further word ("<spost>[GEL]++kide").
    int depth = 0;
    for (; k < in.size(); ++k) {
      if (r.IsTag(in[k])) continue;
      for (char c : r.Text(in[k])) {
        if (c == '[') {
          ++depth;
        } else if (c == ']' && depth > 0) {
          --depth;
        } else if (depth == 0) {
          *reason = kTextAfterTags;
          return false;
        }
      }
    }
  } else {
    for (; k < in.size(); ++k) {
      if (!r.IsTag(in[k])) {
        *reason = kTextAfterTags;
        return false;
      }
    }
  }
  std::string raw_translation;
  for (std::size_t j = 0; j < out.size() && !r.IsTag(out[j]); ++j) raw_translation += r.Text(out[j]);
  *headword = Tidy(raw);
  *translation = Tidy(raw_translation);
  auto control = [](const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  };
  if (headword->empty() || translation->empty() || control(*headword) || control(*translation)) {
    *reason = kMalformed;
    return false;
  }
  std::string narrow;
  if (!platform::Utf8ToCp1252(*headword, &narrow) ||
      !platform::Utf8ToCp1252(*translation, &narrow) || !platform::Utf8ToCp1252(*pos, &narrow)) {
    *reason = kNot1252;
    return false;
  }
  if (HasDigit(*headword) || HasDigit(*translation)) {
    *reason = kDigit;
    return false;
  }
  // '+' joins morphemes: no lemma an analysis gives holds it.
  if (headword->find('+') != std::string::npos) {
    *reason = kNotation;
    return false;
  }
  if (HasRomanNumeral(*headword)) {
    *reason = kRoman;
    return false;
  }
  return true;
}

struct Entry {
  std::string headword, pos;
  std::vector<std::string> translations;
};

// Entries keyed by headword and part of speech, in order of first
// appearance. What is held is the entries, not the paths.
class EntryList {
 public:
  void Add(const std::string& headword, const std::string& pos, const std::string& translation) {
    std::string key = headword + '\t' + pos;
    auto [it, added] = index_.emplace(key, entries_.size());
    if (added) entries_.push_back({headword, pos, {}});
    std::vector<std::string>& t = entries_[it->second].translations;
    if (std::find(t.begin(), t.end(), translation) == t.end()) t.push_back(translation);
  }
  std::vector<Entry>& entries() { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

ImportStats ImportAnalyser(std::FILE* in, const std::string& name, const ImportOptions& options,
                           std::FILE* out) {
  ImportStats stats;
  AttReader reader(in, name);
  Section section;
  std::string pair;
  while (reader.Next(&section)) {
    ++stats.sections;
    bool walked = ForEachPath(section, options.max_paths, &stats.arcs_cut,
                              [&](const std::vector<std::int32_t>& i,
                                  const std::vector<std::int32_t>& o) {
                                ++stats.paths;
                                const char* reason = nullptr;
                                if (!AnalyserPair(reader, i, o, options.language, &pair, &reason)) {
                                  ++stats.drops[reason];
                                  return;
                                }
                                pair += '\n';
                                Write(out, pair);
                                ++stats.written;
                              });
    if (!walked) ++stats.sections_skipped;
  }
  return stats;
}

ImportStats ImportBilingual(std::FILE* in, const std::string& name, const ImportOptions& options,
                            std::FILE* out) {
  ImportStats stats;
  AttReader reader(in, name);
  Section section;
  EntryList all;
  while (reader.Next(&section)) {
    ++stats.sections;
    bool walked = ForEachPath(
        section, options.max_paths, &stats.arcs_cut,
        [&](const std::vector<std::int32_t>& i, const std::vector<std::int32_t>& o) {
          ++stats.paths;
          std::string headword, pos, translation;
          const char* reason = nullptr;
          if (!BilingualPath(reader, i, o, &headword, &pos, &translation, &reason)) {
            ++stats.drops[reason];
            return;
          }
          all.Add(headword, pos, translation);
        });
    if (!walked) ++stats.sections_skipped;
  }
  for (const Entry& e : all.entries()) {
    std::string line = e.headword + "\t<e><hw>" + Escape(e.headword) + "</hw>";
    if (!e.pos.empty()) line += "<pos>" + Escape(e.pos) + "</pos>";
    for (const std::string& t : e.translations) line += "<tr>" + Escape(t) + "</tr>";
    line += "</e>\n";
    Write(out, line);
    ++stats.written;
  }
  return stats;
}

ImportStats KeepShortAnalyses(std::FILE* in, const std::string& name, int max_morphemes,
                              std::FILE* out) {
  ImportStats stats;
  std::string buffer, surface, group;
  std::size_t group_lines = 0;
  int shortest = 0;
  std::size_t line_number = 0;
  const std::string reason = "more than " + std::to_string(max_morphemes) +
                             " morphemes in the shortest analysis (pairs)";
  auto flush = [&]() {
    if (group_lines == 0) return;
    if (shortest <= max_morphemes) {
      Write(out, group);
      stats.written += group_lines;
    } else {
      stats.drops[reason] += group_lines;
    }
    group.clear();
    group_lines = 0;
  };
  {
    while (ReadLine(in, &buffer)) {
      ++line_number;
      std::string_view line(buffer);
      if (line.empty()) continue;
      std::size_t tab = line.find('\t');
      if (tab == std::string_view::npos) {
        throw std::runtime_error(name + ":" + std::to_string(line_number) + ": no tab");
      }
      std::string_view here = line.substr(0, tab);
      int morphemes = 1;
      for (std::size_t p = line.find("+=", tab); p != std::string_view::npos;
           p = line.find("+=", p + 2)) {
        ++morphemes;
      }
      ++stats.paths;
      if (group_lines == 0 || here != surface) {
        if (group_lines > 0 && here < surface) {
          throw std::runtime_error(name + ":" + std::to_string(line_number) +
                                   ": the pairs are not sorted");
        }
        flush();
        surface.assign(here);
        shortest = morphemes;
      }
      shortest = std::min(shortest, morphemes);
      group.append(line);
      group += '\n';
      ++group_lines;
    }
    if (std::ferror(in)) throw std::runtime_error(name + ": read error");
    flush();
  }
  return stats;
}

}  // namespace tools
