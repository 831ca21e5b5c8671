/*
 * Keeps a Windows CRITICAL_SECTION inside the byte array section_, after compile-time checks that
 * it fits there. Construction initialises it, destruction deletes it, and lock and unlock enter
 * and leave it.
 */
#include "platform/critical_section.h"

#include <windows.h>

namespace platform {
namespace {

CRITICAL_SECTION* Section(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

}  // namespace

CriticalSection::CriticalSection() {
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof section_);
  static_assert(alignof(CRITICAL_SECTION) <= alignof(void*));
  InitializeCriticalSection(Section(section_));
}

CriticalSection::~CriticalSection() { DeleteCriticalSection(Section(section_)); }

void CriticalSection::lock() { EnterCriticalSection(Section(section_)); }

void CriticalSection::unlock() { LeaveCriticalSection(Section(section_)); }

}  // namespace platform
