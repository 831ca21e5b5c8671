#include "platform/large_memory.h"

#include <cstdlib>

namespace platform {

// Large pages on Windows need a privilege that a host process rarely
// holds; the heap it is.
void* AllocateLarge(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void FreeLarge(void* block, std::size_t) { std::free(block); }

}  // namespace platform
