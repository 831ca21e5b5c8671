#include "platform/writer_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <shared_mutex>
#include <thread>

namespace {

using platform::WriterPreferringMutex;

TEST(WriterPreferringMutexTest, ReadersShareAndExcludeWriters) {
  WriterPreferringMutex m;
  m.lock_shared();
  EXPECT_TRUE(m.try_lock_shared());  // no writer about: readers share
  EXPECT_FALSE(m.try_lock());
  m.unlock_shared();
  m.unlock_shared();
  ASSERT_TRUE(m.try_lock());
  EXPECT_FALSE(m.try_lock_shared());
  EXPECT_FALSE(m.try_lock());
  m.unlock();
  EXPECT_TRUE(m.try_lock_shared());
  m.unlock_shared();
}

// The fault this lock exists for: with a reader inside, a waiting writer must
// keep new readers out, or a steady stream of them starves it.
TEST(WriterPreferringMutexTest, WaitingWriterKeepsNewReadersOut) {
  WriterPreferringMutex m;
  m.lock_shared();
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    std::unique_lock<WriterPreferringMutex> hold(m);
    wrote = true;
  });
  // try_lock_shared starts failing once the writer waits (it cannot be inside
  // while the first reader is).
  while (m.try_lock_shared()) {
    m.unlock_shared();
    std::this_thread::yield();
  }
  EXPECT_FALSE(wrote.load());
  m.unlock_shared();  // the last reader out lets the writer in
  writer.join();
  EXPECT_TRUE(wrote.load());
  std::shared_lock<WriterPreferringMutex> reader(m);  // and readers after it
  EXPECT_TRUE(reader.owns_lock());
}

}  // namespace
