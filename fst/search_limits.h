// The checks every search makes when it enters a state, so that the
// standard, compact and cascade searches end a lookup in the same way and
// with the same message: when a callback has switched keep-searching off,
// when a path reaches kPathLimit labels, and when the lookup has entered
// step_limit states.
//
// Thread-safety: none; the search state is process-wide.
#ifndef VORUREZE_FST_SEARCH_LIMITS_H_
#define VORUREZE_FST_SEARCH_LIMITS_H_

#include <cstdint>
#include <cstdio>

#include "fst/diagnostics.h"
#include "fst/lookup.h"

namespace fst {

// False, with the lookup ended (and the reason printed on the error stream
// when it is a limit), when a call at path position `ppos` may not go on.
// `s` is lookup_state(), which the searches hold on to.
inline bool search_may_enter(LookupState& s, std::int32_t ppos) {
  if (!s.keep_searching) return false;
  if (ppos >= kPathLimit) {
    stream_print(stderr, "\n*** Recursion exceeds limit (%d). Aborting...\n", kPathLimit);
    s.keep_searching = false;
    return false;
  }
  if (++s.steps > s.step_limit) {
    stream_print(stderr, "\n*** Search exceeds limit (%ld steps). Aborting...\n", s.step_limit);
    s.keep_searching = false;
    return false;
  }
  return true;
}

inline bool search_may_enter(std::int32_t ppos) { return search_may_enter(lookup_state(), ppos); }

}  // namespace fst

#endif  // VORUREZE_FST_SEARCH_LIMITS_H_
