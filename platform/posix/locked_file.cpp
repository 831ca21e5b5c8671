// Tests: tests/server/registry_file_test.cpp
#include "platform/locked_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace platform {
namespace {

// Appends strerror(errno), so it must run before close or any other call that may change errno, as
// each caller here does.
std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Device and inode identify a file whatever path reaches it; a file renamed over the path has a
// new inode.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Loops because write may take only part of the data; EINTR retries, and a zero-byte write counts
// as failure rather than looping forever.
bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Closes any earlier session first. One deadline spans every retry, so with wait_ms 0 a held lock
// gives kBusy after a single try.
FileError LockedFile::Open(const std::string& path, int wait_ms, std::string* error) {
  Close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    // O_NONBLOCK keeps a FIFO at this path from blocking the open; the
    // regular-file check below rejects it.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
      *error = Reason("cannot open");
      return FileError::kIo;
    }
    struct stat held {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      *error = "not a regular file";
      close(fd);
      return FileError::kIo;
    }
    // A non-blocking lock polled every 10 ms keeps the wait within the deadline, which a blocking
    // flock could not do.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        *error = Reason("cannot lock");
        close(fd);
        return FileError::kIo;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        *error = "locked by another process";
        close(fd);
        return FileError::kBusy;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The holder we waited for may have renamed a new file over the path or
    // removed it; the lock on the old file then protects nothing.
    struct stat current {};
    // A failed stat (path removed) also counts as a different file; the next pass opens, or
    // creates, whatever the path names now.
    if (stat(path.c_str(), &current) == 0 && SameFile(held, current)) {
      fd_ = fd;
      path_ = path;
      return FileError::kNone;
    }
    close(fd);
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = "locked by another process";
      return FileError::kBusy;
    }
  }
}

// The size is checked before anything is allocated: with max_bytes 1024, a 2000-byte file returns
// kTooLarge and leaves `out` untouched. pread reads at explicit offsets, so the descriptor's
// position plays no part.
FileError LockedFile::ReadAll(std::size_t max_bytes, std::string* out, std::string* error) {
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    *error = Reason("cannot read");
    return FileError::kIo;
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
    *error = "file too large";
    return FileError::kTooLarge;
  }
  out->assign(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < out->size()) {
    ssize_t n = pread(fd_, out->data() + done, out->size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Reason("cannot read");
      return FileError::kIo;
    }
    if (n == 0) break;  // shrank under us despite the lock: keep what exists
    done += static_cast<std::size_t>(n);
  }
  out->resize(done);
  return FileError::kNone;
}

// The temporary file starts at 0600, and O_TRUNC drops any leftover from an earlier failure. It
// gets the locked file's mode (0644 if fstat fails) and is synced before the rename, so the path
// never names partial contents. fd_ and its lock stay on the replaced file, which is what a
// waiting Open detects.
FileError LockedFile::Replace(const std::string& contents, std::string* error) {
  const std::string temp = path_ + ".tmp";
  struct stat st {};
  mode_t mode = fstat(fd_, &st) == 0 ? (st.st_mode & 07777) : 0644;
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = Reason("cannot create temporary file");
    return FileError::kIo;
  }
  // Stops at the first failing step, so errno still belongs to that step.
  bool ok = WriteAll(fd, contents) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (!ok) *error = Reason("cannot write");
  // A close failure is reported only when nothing failed before it, which keeps the first reason.
  if (close(fd) != 0 && ok) {
    *error = Reason("cannot write");
    ok = false;
  }
  if (ok && std::rename(temp.c_str(), path_.c_str()) != 0) {
    *error = Reason("cannot replace");
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok ? FileError::kNone : FileError::kIo;
}

// Unlinks only when the locked file is empty and the path still names it, so a file another
// session renamed over the path is left alone.
void LockedFile::RemoveIfEmpty() {
  struct stat held {
  }, current{};
  if (fd_ < 0 || fstat(fd_, &held) != 0 || held.st_size != 0) return;
  if (stat(path_.c_str(), &current) == 0 && SameFile(held, current)) unlink(path_.c_str());
}

void LockedFile::Close() {
  if (fd_ < 0) return;
  close(fd_);  // also drops the lock
  fd_ = -1;
  path_.clear();
}

}  // namespace platform
