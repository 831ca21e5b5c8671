// The process-wide label vector: a scratch list of label ids that a reader
// fills while it collects an alphabet. Entry 0 holds the count n, entries 1
// to n the ids.
//
// Ownership: the runtime owns the vector; it lives until release_runtime.
// Growing moves it, so a pointer from INIT_LAB_VECTOR or lab_vector_ids is
// valid only until the next ADD_LABEL_VECTOR.
//
// Thread-safety: none; callers hold the runtime lock.
#ifndef VORUREZE_FST_BASE_LABEL_VECTOR_H_
#define VORUREZE_FST_BASE_LABEL_VECTOR_H_

#include <cstdint>

namespace fst {

// Empties the vector (making it on first use, room for 255 ids) and returns
// it.
std::int16_t* INIT_LAB_VECTOR();

// Appends `id`, growing the vector by 256 entries when full. The count is a
// 16-bit entry, so a 32768th id is the fatal error "Label vector full".
void ADD_LABEL_VECTOR(std::int16_t id);

// The count, 0 when no vector exists.
int lab_vector_count();

// The first id slot, null when no vector exists.
std::int16_t* lab_vector_ids();

// Releases the vector (part of release_runtime).
void free_lab_vector();

}  // namespace fst

#endif  // VORUREZE_FST_BASE_LABEL_VECTOR_H_
