// platform/locked_file.h on Windows: the lock is LockFileEx on the whole
// file; Replace writes PATH.tmp and moves it over PATH.
#include "platform/locked_file.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/windows/wide.h"

namespace platform {
namespace {

// Reads GetLastError, so it must run before CloseHandle or any other call that may reset it, as
// each caller here does.
std::string Reason(const char* what) {
  return std::string(what) + ": system error " + std::to_string(GetLastError());
}

// fd_ keeps the HANDLE's value as an int, with -1 when nothing is open; this turns it back into a
// handle.
HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

// The file's identity, to notice a file moved over the path meanwhile.
bool Identity(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileInformationByHandle(h, info) != 0;
}

// Volume serial number and the 64-bit file index identify a file whatever name reaches it.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

// Follows the POSIX build's scheme: open or create, reject non-disk files, poll a non-blocking
// lock every 10 ms until the deadline, then check that the path still names the locked file or
// start over. All three sharing flags admit other readers and let Replace's move and
// RemoveIfEmpty's delete act on the path while this handle is open.
FileError LockedFile::Open(const std::string& path, int wait_ms, std::string* error) {
  Close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  const std::wstring wide = ToWide(path);
  for (;;) {
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      *error = Reason("cannot open");
      return FileError::kIo;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
      *error = "not a regular file";
      CloseHandle(h);
      return FileError::kIo;
    }
    OVERLAPPED whole{};
    // Offset zero from the zeroed OVERLAPPED and a length of MAXDWORD in both halves cover the
    // whole file, including bytes not yet written.
    while (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                       MAXDWORD, &whole)) {
      if (GetLastError() != ERROR_LOCK_VIOLATION) {
        *error = Reason("cannot lock");
        CloseHandle(h);
        return FileError::kIo;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        *error = "locked by another process";
        CloseHandle(h);
        return FileError::kBusy;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    BY_HANDLE_FILE_INFORMATION held{}, current{};
    // A second handle with no access rights, opened only to learn which file the path names now.
    // If it cannot be opened (path removed), that counts as a different file.
    HANDLE again = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool same = again != INVALID_HANDLE_VALUE && Identity(h, &held) && Identity(again, &current) &&
                SameFile(held, current);
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    if (same) {
      fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(h));
      path_ = path;
      return FileError::kNone;
    }
    CloseHandle(h);
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = "locked by another process";
      return FileError::kBusy;
    }
  }
}

// The size is checked against max_bytes before allocating. Each ReadFile gets its offset through
// an OVERLAPPED, so the handle's position plays no part, and end of file ends the loop like a
// short read.
FileError LockedFile::ReadAll(std::size_t max_bytes, std::string* out, std::string* error) {
  HANDLE h = AsHandle(fd_);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) {
    *error = Reason("cannot read");
    return FileError::kIo;
  }
  if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
    *error = "file too large";
    return FileError::kTooLarge;
  }
  out->assign(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < out->size()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    DWORD n = 0;
    if (!ReadFile(h, out->data() + done, static_cast<DWORD>(out->size() - done), &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      *error = Reason("cannot read");
      return FileError::kIo;
    }
    if (n == 0) break;
    done += n;
  }
  out->resize(done);
  return FileError::kNone;
}

// CREATE_ALWAYS truncates a leftover temporary file, and share mode 0 keeps others out while it is
// written. Data is flushed before the move, and MOVEFILE_WRITE_THROUGH returns only once the move
// is on disk, so the path names either the old file or the complete new one.
FileError LockedFile::Replace(const std::string& contents, std::string* error) {
  const std::wstring temp = ToWide(path_ + ".tmp");
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = Reason("cannot create temporary file");
    return FileError::kIo;
  }
  std::size_t done = 0;
  bool ok = true;
  // WriteFile may write less than asked, so it loops; a zero-byte write counts as failure.
  while (ok && done < contents.size()) {
    DWORD n = 0;
    ok = WriteFile(h, contents.data() + done, static_cast<DWORD>(contents.size() - done), &n,
                   nullptr) != 0 && n > 0;
    done += n;
  }
  ok = ok && FlushFileBuffers(h) != 0;
  // The reason is taken before CloseHandle can change the last error.
  if (!ok) *error = Reason("cannot write");
  CloseHandle(h);
  if (ok && !MoveFileExW(temp.c_str(), ToWide(path_).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = Reason("cannot replace");
    ok = false;
  }
  // Any failure removes the temporary file.
  if (!ok) DeleteFileW(temp.c_str());
  return ok ? FileError::kNone : FileError::kIo;
}

void LockedFile::RemoveIfEmpty() {
  if (fd_ < 0) return;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(fd_), &size) || size.QuadPart != 0) return;
  // Deleting an open file needs the sharing granted in Open; the name goes
  // when the handle closes.
  DeleteFileW(ToWide(path_).c_str());
}

void LockedFile::Close() {
  if (fd_ < 0) return;
  CloseHandle(AsHandle(fd_));  // also drops the lock
  fd_ = -1;
  path_.clear();
}

}  // namespace platform
