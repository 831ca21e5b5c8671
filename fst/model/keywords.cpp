// Tests: tests/fst/runtime_test.cpp
#include "fst/model/keywords.h"

#include <cstdlib>

#include "fst/base/hash_table.h"
#include "fst/model/labels.h"

namespace fst {
namespace {

constexpr int kBuckets = 101;

// Entered in this order; the value of each entry is its index here.
constexpr const char* kKeywords[] = {
    "AUTHORS",
    "CHARENCODING",
    "CHARNAMES",
    "COMPACTED-P",
    "COMPOUNDHAR",
    "COPYRIGHT",
    "DATE",
    "DIACRITICS",
    "EQV-VECTOR",
    "FUNCTION",
    "LANGUAGE",
    "LITERALNAMES",
    "NETWORKNAME",
    "NEUTRALLINKINGCHAR",
    "OPERATION",
    "POSTFIXLINKINGCHAR",
    "PREFIXLINKINGCHAR",
    "SAVED-SIGMA",
    "SIGMA",
    "SOURCE",
    "STATUS",
    "TAGS",
    "TOOLVERSIONS",
    "TRANSCRIPT",
    "TYPE",
    "VECTORIZE-N",
    "VERSIONSTRING",
    "WORD-TO-FILEPOS-MAP",
    "0",
    "?",
    "NIL",
    "T",
    "OTHER",
    "INTERLISP",
    "LISP",
    "KEYWORD",
};
constexpr int kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];

HashTable* g_names = nullptr;
// Indexed like kKeywords: entry i is the string entered under value i, so the value a lookup finds
// picks the very pointer that find_keyword hands back.
const FatChar* g_strings[kKeywordCount] = {};
const FatChar* g_shared = nullptr;  // the label table's package string, not ours to free

std::uint32_t hash_name(const void* key) { return fat_hash(static_cast<const FatChar*>(key)); }

int compare_names(const void* a, const void* b) {
  return fat_strcmp(static_cast<const FatChar*>(a), static_cast<const FatChar*>(b));
}

}  // namespace

void init_keyword_table() {
  // A second call keeps the first table, so strings handed out earlier stay the permanent ones.
  if (g_names != nullptr) return;
  g_names = MAKE_HASH_TABLE(kBuckets, "Names");
  for (int i = 0; i < kKeywordCount; ++i) {
    // The package name is shared with the label table rather than copied.
    const FatChar* package = default_package();
    if (package != nullptr && fat_strcmp(THIN_TO_TEMP_FAT(kKeywords[i]), package) == 0) {
      // g_shared records the one pointer that free_keyword_table must skip, because the label
      // table frees that string itself.
      g_strings[i] = g_shared = package;
    } else {
      g_strings[i] = THIN_TO_FAT(kKeywords[i]);
    }
    hash_insert(g_names, g_strings[i], i, hash_name, compare_names);
  }
}

void free_keyword_table() {
  for (const FatChar*& s : g_strings) {
    if (s != g_shared) std::free(const_cast<FatChar*>(s));
    s = nullptr;
  }
  g_shared = nullptr;
  free_hash_table(g_names);
  g_names = nullptr;
}

const FatChar* find_keyword(const FatChar* name) {
  if (g_names == nullptr) return nullptr;
  std::int32_t index;
  // A nonzero result means no entry. On a hit, the stored index picks the table's own string
  // rather than the argument.
  if (hash_find(g_names, name, &index, hash_name, compare_names) != 0) return nullptr;
  return g_strings[index];
}

const FatChar* keyword(const char* name) { return find_keyword(THIN_TO_TEMP_FAT(name)); }

// The test is by identity. A separately built "SIGMA" has equal text, but find_keyword returns the
// table's pointer, so the result is false for it.
bool is_keyword_string(const FatChar* s) { return s != nullptr && find_keyword(s) == s; }

bool is_permanent_string(const FatChar* s) { return is_keyword_string(s) || is_label_name(s); }

}  // namespace fst
