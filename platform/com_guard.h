// The boundary every COM method passes through: no C++ exception crosses it.
#ifndef VORUREZE_PLATFORM_COM_GUARD_H_
#define VORUREZE_PLATFORM_COM_GUARD_H_

#include <new>

#include "platform/com.h"

namespace platform {

// Runs `body` and returns its HRESULT; E_OUTOFMEMORY when it ran out of
// memory, E_FAIL for any other exception.
template <typename Body>
HRESULT Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace platform

#endif  // VORUREZE_PLATFORM_COM_GUARD_H_
