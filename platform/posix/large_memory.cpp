#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapOnly = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kHeapOnly = true;
#else
constexpr bool kHeapOnly = false;
#endif
#else
constexpr bool kHeapOnly = false;
#endif

// The huge page size of x86-64 and most 64-bit systems; where it is larger
// the advice is simply not taken.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool FromSystem(std::size_t bytes) { return !kHeapOnly && bytes >= kHugePage; }

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (!FromSystem(bytes)) return std::malloc(bytes == 0 ? 1 : bytes);
  const std::size_t size = RoundUp(bytes, kHugePage);
  // One huge page more than needed, so that an aligned start can be cut
  // out of it; the ends are given back.
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = RoundUp(first, kHugePage);
  if (start > first) munmap(raw, start - first);
  const std::uintptr_t end = first + size + kHugePage;
  if (end > start + size) munmap(reinterpret_cast<void*>(start + size), end - (start + size));
#ifdef MADV_HUGEPAGE
  // Advice only: without huge pages the block works as any other.
  madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(start);
}

void FreeLarge(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (!FromSystem(bytes)) {
    std::free(block);
    return;
  }
  munmap(block, RoundUp(bytes, kHugePage));
}

}  // namespace platform
