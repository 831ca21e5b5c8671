// Tests: tests/fst/network_test.cpp
#include "fst/model/parse_table.h"

#include <vector>

namespace fst {
namespace {

// Five tables per block and 127 nodes per block keep the blocks small: most
// tries have a handful of tables and a few hundred nodes.
constexpr std::uint32_t kTablesPerBlock = 5;
constexpr std::uint32_t kNodesPerBlock = 127;

Heap* g_tables = nullptr;
Heap* g_nodes = nullptr;

}  // namespace

void init_parse_table_heaps() {
  if (g_tables == nullptr) {
    g_tables = INIT_HEAP(sizeof(ParseTable), kTablesPerBlock, "Parse table vectors");
  }
  if (g_nodes == nullptr)
    g_nodes = INIT_HEAP(sizeof(ParseTableNode), kNodesPerBlock, "Parse table nodes");
}

void free_parse_table_heaps() {
  free_heap(g_tables);
  free_heap(g_nodes);
  g_tables = g_nodes = nullptr;
}

Heap* parse_table_vectors_heap() { return g_tables; }
Heap* parse_table_nodes_heap() { return g_nodes; }

void free_parse_table(ParseTable* root) {
  // A trie is as deep as its longest symbol name, which a file decides, so
  // it is walked with an explicit list rather than by recursion.
  std::vector<ParseTable*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    ParseTable* table = pending.back();
    pending.pop_back();
    for (ParseTableNode* node : table->nodes) {
      if (node == nullptr) continue;
      if (node->child != nullptr) pending.push_back(node->child);
      free_cell(node, g_nodes);
    }
    free_cell(table, g_tables);
  }
}

}  // namespace fst
