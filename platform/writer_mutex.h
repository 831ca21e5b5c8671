// A reader/writer lock that lets a waiting writer in first: once a writer
// waits, new readers queue behind it, so a steady stream of readers can hold
// a writer off only until the readers already inside are done.
//
// The standard shared mutex leaves the choice to the platform, and the one
// in glibc lets new readers pass a waiting writer without bound. Built on
// std::mutex and std::condition_variable only, so it is the same everywhere.
//
// Meets the SharedMutex requirements: use it with std::unique_lock and
// std::shared_lock. Not recursive: a thread that holds the lock shared and
// asks for it shared again while a writer waits deadlocks.
//
// Thread safety: every method may be called from any thread.
#ifndef VORUREZE_PLATFORM_WRITER_MUTEX_H_
#define VORUREZE_PLATFORM_WRITER_MUTEX_H_

#include <condition_variable>
#include <mutex>

namespace platform {

class WriterPreferringMutex {
 public:
  WriterPreferringMutex() = default;
  WriterPreferringMutex(const WriterPreferringMutex&) = delete;
  WriterPreferringMutex& operator=(const WriterPreferringMutex&) = delete;

  void lock() {
    std::unique_lock<std::mutex> hold(mu_);
    ++waiting_writers_;
    writer_turn_.wait(hold, [this] { return !writer_inside_ && readers_inside_ == 0; });
    --waiting_writers_;
    writer_inside_ = true;
  }

  bool try_lock() {
    std::lock_guard<std::mutex> hold(mu_);
    if (writer_inside_ || readers_inside_ != 0) return false;
    writer_inside_ = true;
    return true;
  }

  void unlock() {
    {
      std::lock_guard<std::mutex> hold(mu_);
      writer_inside_ = false;
    }
    // Another waiting writer goes next; the readers recheck and queue again
    // behind it, or go in together when no writer waits.
    writer_turn_.notify_one();
    reader_turn_.notify_all();
  }

  void lock_shared() {
    std::unique_lock<std::mutex> hold(mu_);
    reader_turn_.wait(hold, [this] { return ReadersMayEnter(); });
    ++readers_inside_;
  }

  // Fails while a writer is inside or waiting.
  bool try_lock_shared() {
    std::lock_guard<std::mutex> hold(mu_);
    if (!ReadersMayEnter()) return false;
    ++readers_inside_;
    return true;
  }

  void unlock_shared() {
    bool last;
    {
      std::lock_guard<std::mutex> hold(mu_);
      last = --readers_inside_ == 0;
    }
    if (last) writer_turn_.notify_one();
  }

 private:
  bool ReadersMayEnter() const { return !writer_inside_ && waiting_writers_ == 0; }

  std::mutex mu_;
  std::condition_variable writer_turn_;
  std::condition_variable reader_turn_;
  int readers_inside_ = 0;
  int waiting_writers_ = 0;
  bool writer_inside_ = false;
};

}  // namespace platform

#endif  // VORUREZE_PLATFORM_WRITER_MUTEX_H_
