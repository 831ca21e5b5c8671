// A critical section: the system's on Windows, a std::mutex elsewhere. Not
// recursive here (nothing in the component re-enters one); usable with
// std::lock_guard.
//
// On POSIX the constructor is constexpr, so a static one is ready before any
// code runs; on Windows a static one is made when the module is loaded and
// deleted when it is unloaded.
//
// Thread safety: Enter and Leave may be called from any thread.
#ifndef VORUREZE_PLATFORM_CRITICAL_SECTION_H_
#define VORUREZE_PLATFORM_CRITICAL_SECTION_H_

#if !defined(_WIN32)
#include <mutex>
#endif

namespace platform {

class CriticalSection {
 public:
#if defined(_WIN32)
  CriticalSection();   // InitializeCriticalSection
  ~CriticalSection();  // DeleteCriticalSection
  void lock();         // EnterCriticalSection
  void unlock();       // LeaveCriticalSection
#else
  constexpr CriticalSection() = default;
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
#endif
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

 private:
#if defined(_WIN32)
  // Room for the system's CRITICAL_SECTION (24 bytes on 32-bit Windows, 40
  // on 64-bit; windows/critical_section.cpp checks it fits).
  alignas(void*) unsigned char section_[48];
#else
  std::mutex mutex_;
#endif
};

}  // namespace platform

#endif  // VORUREZE_PLATFORM_CRITICAL_SECTION_H_
