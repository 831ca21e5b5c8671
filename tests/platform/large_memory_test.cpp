#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Sizes on both sides of the point where blocks come from the system, and
// one that is not a whole number of pages: every byte asked for is there
// and keeps what is written to it.
TEST(LargeMemoryTest, EveryByteAskedForIsUsable) {
  for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096},
                            (std::size_t{2} << 20) - 1, std::size_t{2} << 20,
                            (std::size_t{5} << 20) + 3}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(platform::AllocateLarge(bytes));
    ASSERT_NE(nullptr, p);
    if (bytes > 0) {
      std::memset(p, 0xA5, bytes);
      EXPECT_EQ(0xA5, p[0]);
      EXPECT_EQ(0xA5, p[bytes - 1]);
    }
    platform::FreeLarge(p, bytes);
  }
  platform::FreeLarge(nullptr, 1 << 22);  // like free(nullptr)
}

}  // namespace
