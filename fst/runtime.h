// Start-up and release of the finite-state runtime's process-wide state: the
// heaps "Networks", "Alphabets", the default pool set ("States", "Arcs",
// "Arc vectors"), the label table with its fixed labels, the keyword table,
// the earliest acceptable network-file date and the trie heaps.
//
// Ownership: all of it belongs to the runtime and lives until
// release_runtime.
//
// Thread-safety: none. The facade runs init_runtime under its lock; nothing
// here locks.
#ifndef VORUREZE_FST_RUNTIME_H_
#define VORUREZE_FST_RUNTIME_H_

namespace fst {

// Makes everything listed above, once; later calls do nothing. A call that
// failed part way (it throws FatalError) can be repeated and completes what
// is missing.
void init_runtime();

// Whether init_runtime has completed since the last release_runtime.
bool runtime_initialized();

// Releases everything init_runtime made (the label vector and scratch fat
// buffer too), so that the next init_runtime starts afresh. REQUIRES: no
// network, alphabet or other runtime object is still in use. For tests and
// tools that tear the runtime down; the component itself never calls it.
void release_runtime();

}  // namespace fst

#endif  // VORUREZE_FST_RUNTIME_H_
