// Building tries over a network's symbols and splitting words with them.
// The records (fst/model/parse_table.h) only hold a trie; this adds what
// fills one (every symbol of one side of an alphabet, by the bytes of its
// name) and what reads one: at each position of the input the longest
// symbol, giving a label id sequence ended by -1 (kNoLabel).
//
// Ownership: make_symbol_trie returns a root that the caller hands to a
// network (upper_trie / lower_trie), which frees it. Token buffers belong
// to the runtime: the tokens split_into_token_buffer returns stay valid
// until the next split, and the searches may change them temporarily (they
// put back what they change).
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_SEARCH_SYMBOL_TRIE_H_
#define VORUREZE_FST_SEARCH_SYMBOL_TRIE_H_

#include <cstddef>
#include <cstdint>

#include "fst/model/alphabet.h"
#include "fst/model/labels.h"
#include "fst/model/parse_table.h"

namespace fst {

// make_symbol_trie sides.
constexpr int kTrieUpper = 0;
constexpr int kTrieLower = 1;
constexpr int kTrieBoth = 2;

// A trie of the symbols of `labels` (either alphabet form; it is not
// changed): the label itself for a symbol, its upper (side 0), lower
// (side 1) or both symbols for a tuple. Epsilon and OTHER are never
// inserted. Root slot 0 holds epsilon; when OTHER is a member, every byte
// 2..255 that starts no symbol splits as OTHER. A null alphabet gives a trie
// with only the epsilon slot. Runs MAKE_LOOKUP_TABLES first.
ParseTable* make_symbol_trie(const Alphabet* labels, int side);

// Enters the symbol `id` under the bytes of its name (byte 0 of each
// character). Ids 0 and 1, tuples and names of no characters are ignored.
void trie_add_symbol(ParseTable* root, LabelId id);

// A token buffer with room for at least `input_length` + 1 ids and never
// fewer than 80. "Out of memory" in MAKE_PARSE_RECORD.
struct ParseRecord {
  LabelId* tokens;
  std::size_t capacity;
};
ParseRecord* MAKE_PARSE_RECORD(std::size_t input_length);
void free_parse_record(ParseRecord* record);

// Splits `word` (zero-terminated bytes) with `trie` into `record`: at each
// position the longest symbol; a walk that finds none yields OTHER and skips
// every byte it examined. Grows the record as needed ("Out of memory" in
// PARSE_WORD). Returns record->tokens.
LabelId* split_with_trie(const ParseTable* trie, const char* word, ParseRecord* record);

// split_with_trie into the runtime's token buffer.
LabelId* split_into_token_buffer(const ParseTable* trie, const char* word);

// Releases the runtime's token buffer (tests and tools that tear the
// runtime down).
void free_token_buffer();

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_SYMBOL_TRIE_H_
