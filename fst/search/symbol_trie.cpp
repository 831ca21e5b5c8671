// Tests: tests/fst/symbol_trie_test.cpp
#include "fst/search/symbol_trie.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fst/base/diagnostics.h"
#include "fst/base/heap.h"
#include "fst/search/side_tables.h"

namespace fst {
namespace {

// Enough for any ordinary word, so that the buffer is made once and a
// lookup of a normal word never allocates.
constexpr std::size_t kMinTokens = 80;

// The runtime's shared token buffer: made on first use by token_buffer, overwritten by every
// split_into_token_buffer, and reset to null by free_token_buffer.
ParseRecord* g_token_buffer = nullptr;

// All 256 slots must start null, since node_at and split_with_trie read a null slot as "no symbol
// continues with this byte".
ParseTable* new_table() {
  auto* table = static_cast<ParseTable*>(cell_alloc(parse_table_vectors_heap()));
  std::memset(table, 0, sizeof(ParseTable));  // a recycled cell keeps what it held
  return table;
}

// A null child ends the walk in split_with_trie at this node.
ParseTableNode* new_node(std::int32_t id) {
  auto* node = static_cast<ParseTableNode*>(cell_alloc(parse_table_nodes_heap()));
  node->id = id;
  node->child = nullptr;
  return node;
}

// Nodes made here on the way to a name keep kNoLabel, so a prefix that is not itself a symbol
// never yields a token.
ParseTableNode* node_at(ParseTable* table, unsigned char byte) {
  if (table->nodes[byte] == nullptr) table->nodes[byte] = new_node(kNoLabel);
  return table->nodes[byte];
}

// The members of `labels` in ascending id order, whatever its form; ids
// that are not labels are left out.
std::vector<LabelId> members_ascending(const Alphabet* labels) {
  std::vector<LabelId> out;
  if (labels == nullptr || labels->items == nullptr) return out;
  int count = label_count();
  // Binary form: items[id] != 0 marks id as a member, read only up to both len and the label
  // count.
  if (labels->type == kBinaryAlph) {
    for (int id = 0; id < labels->len && id < count; ++id) {
      if (labels->items[id] != 0) out.push_back(static_cast<LabelId>(id));
    }
    return out;
  }
  // List form: the flags drop duplicates and out-of-range ids, so items {5, 2, 5, 99} with 10
  // labels give {2, 5}.
  std::vector<bool> member(static_cast<std::size_t>(count), false);
  for (int i = 0; i < labels->len; ++i) {
    LabelId id = labels->items[i];
    if (id >= 0 && id < count) member[static_cast<std::size_t>(id)] = true;
  }
  for (int id = 0; id < count; ++id) {
    if (member[static_cast<std::size_t>(id)]) out.push_back(static_cast<LabelId>(id));
  }
  return out;
}

void ensure_capacity(ParseRecord* record, std::size_t input_length, const char* routine) {
  // Grows to input_length + 1 so the kNoLabel terminator fits. The record is updated only after
  // realloc succeeds, so on failure it still owns its old tokens.
  if (input_length >= record->capacity) {
    // Token positions are 32-bit in the searches.
    if (input_length >= 0x3FFFFFFF) out_of_memory(routine);
    std::size_t capacity = input_length + 1;
    auto* grown = allocation_injected_to_fail()
                      ? nullptr
                      : static_cast<LabelId*>(
                            std::realloc(record->tokens, capacity * sizeof(LabelId)));
    if (grown == nullptr) out_of_memory(routine);
    record->tokens = grown;
    record->capacity = capacity;
  }
}

ParseRecord* token_buffer() {
  // MAKE_PARSE_RECORD(0) asks for 79 ids, so the buffer starts with room for 80.
  if (g_token_buffer == nullptr) g_token_buffer = MAKE_PARSE_RECORD(0);
  return g_token_buffer;
}

}  // namespace

void trie_add_symbol(ParseTable* root, LabelId id) {
  if (id <= kOther) return;
  const Label* label = label_from_id(id);
  if (label == nullptr || label->arity != 1 || label->name == nullptr) return;
  const FatChar* name = label->name;
  if (name[0] == 0) return;
  ParseTable* table = root;
  ParseTableNode* node = nullptr;
  // Each character after the first moves into the child table of the previous node, creating it if
  // needed. "ab" ends at root['a']->child['b'].
  for (const FatChar* c = name; *c != 0; ++c) {
    if (node != nullptr) {
      if (node->child == nullptr) node->child = new_table();
      table = node->child;
    }
    node = node_at(table, static_cast<unsigned char>(fat_char_code(*c)));
  }
  // A later id with the same name overwrites this one.
  node->id = id;
}

ParseTable* make_symbol_trie(const Alphabet* labels, int side) {
  MAKE_LOOKUP_TABLES();
  ParseTable* root = new_table();
  try {
    bool has_other = false;
    // Ascending order means that when two labels give the same name, the higher id ends up in the
    // trie.
    for (LabelId id : members_ascending(labels)) {
      if (id == kOther) has_other = true;
      if (id == kEpsilon || id == kOther) continue;
      if (label_from_id(id)->arity == 1) {
        trie_add_symbol(root, id);
      } else if (side == kTrieUpper) {
        trie_add_symbol(root, upper_symbol(id));
      } else if (side == kTrieLower) {
        trie_add_symbol(root, lower_symbol(id));
      } else {
        trie_add_symbol(root, upper_symbol(id));
        trie_add_symbol(root, lower_symbol(id));
      }
    }
    node_at(root, 0)->id = kEpsilon;
    if (has_other) {
      // This also fills single-byte slots that only begin longer names, so such a byte still
      // splits as a one-byte OTHER when none of those names matches.
      for (int byte = 2; byte < 256; ++byte) {
        ParseTableNode* node = node_at(root, static_cast<unsigned char>(byte));
        if (node->id == kNoLabel) node->id = kOther;
      }
    }
  } catch (...) {
    // Frees the partly built trie before passing the failure on.
    free_parse_table(root);
    throw;
  }
  return root;
}

constexpr char kMakeParseRecord[] = "MAKE_PARSE_RECORD";

ParseRecord* MAKE_PARSE_RECORD(std::size_t input_length) {
  // calloc leaves tokens null and capacity 0, so the first ensure_capacity always allocates
  // through realloc.
  auto* record = static_cast<ParseRecord*>(std::calloc(1, sizeof(ParseRecord)));
  if (record == nullptr) out_of_memory(kMakeParseRecord);
  try {
    ensure_capacity(record, input_length < kMinTokens ? kMinTokens - 1 : input_length,
                    "MAKE_PARSE_RECORD");
  } catch (...) {
    std::free(record);
    throw;
  }
  return record;
}

void free_parse_record(ParseRecord* record) {
  if (record == nullptr) return;
  std::free(record->tokens);
  std::free(record);
}

LabelId* split_with_trie(const ParseTable* trie, const char* word, ParseRecord* record) {
  const auto* in = reinterpret_cast<const unsigned char*>(word != nullptr ? word : "");
  // Every token covers at least one byte, so the length bounds the count.
  ensure_capacity(record, std::strlen(reinterpret_cast<const char*>(in)), "PARSE_WORD");
  LabelId* out = record->tokens;
  const unsigned char* pos = in;
  while (*pos != 0) {
    std::int32_t token = kNoLabel;
    const unsigned char* scan = pos;
    const unsigned char* next = pos;
    const ParseTable* table = trie;
    while (table != nullptr) {
      // scan advances before the null check, so a failed byte counts as examined.
      const ParseTableNode* node = table->nodes[*scan++];
      if (node == nullptr) break;
      if (node->id >= 0) {
        token = node->id;
        next = scan;
      }
      // Stops at the word's end before moving down to the child table.
      if (*scan == 0) break;
      table = node->child;
    }
    if (token == kNoLabel) {
      // A failed walk gives up every byte it looked at, not just the first.
      token = kOther;
      // With only "abc" in the trie, "abx" gives one OTHER over all three bytes. If "ab" were also
      // a symbol, the walk would give "ab" and then OTHER for "x".
      next = scan == pos ? pos + 1 : scan;
    }
    *out++ = static_cast<LabelId>(token);
    pos = next;
  }
  *out = kNoLabel;
  return record->tokens;
}

LabelId* split_into_token_buffer(const ParseTable* trie, const char* word) {
  return split_with_trie(trie, word, token_buffer());
}

void free_token_buffer() {
  free_parse_record(g_token_buffer);
  // Cleared so that the next token_buffer call makes a fresh record.
  g_token_buffer = nullptr;
}

}  // namespace fst
