// The file-backed registry used where there is no system registry: a
// MemoryRegistry saved as REGEDIT4 text.
//
// File format (what FormatRegistryText writes and ParseRegistryText reads):
//
//   REGEDIT4                          first line, exactly
//                                     blank lines are ignored
//   [HKEY_CLASSES_ROOT\A\B]           a key; later lines belong to it
//   @="text"                          its default value
//   "Name"="text"                     a named value
//   ; comment                         ignored
//
// Inside quotes a backslash is written "\\" and a quote "\""; no other escape
// exists, and line breaks cannot be stored. Text is kept byte for byte (UTF-8
// on POSIX). Every key is written, empty ones too, so an emptied key survives
// a save and load. Lines may end in CR LF. Other REGEDIT4 forms (deletion
// entries, dword: and hex: data, continued lines) are rejected: saving a file
// we could not represent would lose them. An empty file is an empty
// registry: it is what locking a missing file leaves behind.
//
// Thread safety: the functions are reentrant. A RegistryFileSession excludes
// other sessions on the same file, in this process and in others.
#ifndef VORUREZE_SERVER_REGISTRY_FILE_H_
#define VORUREZE_SERVER_REGISTRY_FILE_H_

#include <string>
#include <string_view>

#include "platform/locked_file.h"
#include "server/registry.h"
#include "server/status.h"

namespace server {

// Registry files are a few kilobytes; anything far larger is not one of ours.
inline constexpr std::size_t kMaxRegistryFileBytes = 16u << 20;
// Long enough for another registration to finish, short enough that a stuck
// holder is reported (kLockViolation) rather than waited on for ever.
inline constexpr int kRegistryLockWaitMs = 10000;

// Adds the keys and values of `text` to `*registry`. On failure returns
// kRegistryCorrupt with the line number and reason; `*registry` may then
// hold part of the text, so callers parse into a fresh registry.
Status ParseRegistryText(std::string_view text, MemoryRegistry* registry);

std::string FormatRegistryText(const MemoryRegistry& registry);

// Reads the file at `path` without locking it (writers replace the file
// whole, so a reader never sees a part). A missing file is an error.
Status LoadRegistryFile(const std::string& path, MemoryRegistry* registry);

// Lock, load, edit, save: the registry file held for one registration.
class RegistryFileSession {
 public:
  RegistryFileSession() = default;
  RegistryFileSession(const RegistryFileSession&) = delete;
  RegistryFileSession& operator=(const RegistryFileSession&) = delete;
  // Without a Commit the file stays as it was (and a file this session
  // created only to lock it is removed again).
  ~RegistryFileSession();

  // Locks the file at `path` (creating it when missing) and loads it.
  Status Open(const std::string& path, int wait_ms = kRegistryLockWaitMs);

  // The loaded contents. REQUIRES: Open succeeded.
  MemoryRegistry& registry() { return registry_; }

  // Writes the registry back when it changed; removes the file when this
  // session created it and nothing was written. Unlocks either way.
  Status Commit();

 private:
  platform::LockedFile file_;
  std::string path_;
  std::string original_;
  MemoryRegistry registry_;
};

}  // namespace server

#endif  // VORUREZE_SERVER_REGISTRY_FILE_H_
