// The boundary every COM method of the server passes through: no C++
// exception crosses it.
#ifndef VORUREZE_SERVER_COM_GUARD_H_
#define VORUREZE_SERVER_COM_GUARD_H_

#include <new>

#include "platform/com.h"

namespace server {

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

}  // namespace server

#endif  // VORUREZE_SERVER_COM_GUARD_H_
