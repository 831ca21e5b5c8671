// A file that one process at a time reads whole and replaces whole: the
// edit session behind a file-backed store such as the registration registry.
//
// The lock is advisory and taken on the file itself. Replace writes a sibling
// "PATH.tmp" and renames it over PATH, so a reader that takes no lock sees
// either the old or the new contents, never a part; a process that was
// waiting for the lock notices the rename and locks the new file instead.
//
// Thread safety: one LockedFile per thread; two sessions on the same path in
// one process exclude each other like two processes do.
#ifndef VORUREZE_PLATFORM_LOCKED_FILE_H_
#define VORUREZE_PLATFORM_LOCKED_FILE_H_

#include <cstddef>
#include <string>

namespace platform {

enum class FileError {
  kNone,
  kBusy,      // another holder kept the lock for the whole wait
  kTooLarge,  // ReadAll: more than the caller's limit
  kIo,        // the system refused; the error text says why
};

class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile() { Close(); }

  // Opens `path`, creating it empty when it is missing, and locks it
  // exclusively, waiting at most `wait_ms` for another holder to let go.
  // On failure sets `*error` to a short reason.
  FileError Open(const std::string& path, int wait_ms, std::string* error);

  // Reads the whole file into `*out`; fails when it holds more than
  // `max_bytes`. REQUIRES: Open succeeded.
  FileError ReadAll(std::size_t max_bytes, std::string* out, std::string* error);

  // Replaces the file's contents with `contents` (see the header comment).
  // REQUIRES: Open succeeded.
  FileError Replace(const std::string& contents, std::string* error);

  // Deletes the file when it is still empty, so a session that created the
  // file only to lock it and then wrote nothing leaves no trace.
  void RemoveIfEmpty();

  // Unlocks and closes; a no-op when nothing is open.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform

#endif  // VORUREZE_PLATFORM_LOCKED_FILE_H_
