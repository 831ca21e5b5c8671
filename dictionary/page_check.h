// The gate every dictionary file passes before the database library reads
// any of its pages.
//
// The password ships with the program, so anyone can write a file whose
// every page decrypts and carries a valid checksum; the library trusts what
// such a page says (item offsets and lengths, page references, counts,
// chains) and a single changed field made it divide by zero, read and copy
// past its buffers, allocate gigabytes or loop for good. The gate reads the
// whole file first and accepts only what the project's writers produce: a
// read-only B-tree with sorted duplicates, in little-endian order, sealed
// with the dictionary password.
//
// What it checks, in order:
//   the metadata page (page 0): the checksum flag alone, no partitions, the
//     B-tree version and flags our writers set (duplicates, sorted), no free
//     list, the last page that the file's length gives, the minimum of two
//     keys a page (the library divides by it), a root inside the file;
//   every other page, from its plain header: its own number (a page that
//     claims to be a hole is neither checked nor decrypted by the library),
//     one of the four page types such a tree holds (internal, leaf, overflow,
//     off-page duplicates), a level that fits the type, previous and next
//     pages inside the file and not itself, entries that fit the page, and
//     a checksum that matches;
//   every other page, decrypted: each item's offset and length inside its
//     page and past the item index, an item type the page can hold, key and
//     data items in pairs on a leaf, and each page or overflow reference
//     inside the file;
//   the tree as a whole: from the root down each internal page's children
//     sit one level lower and have the right type, every page is reached
//     exactly once (so no reference loops or is shared), the leaves of the
//     main tree and of each duplicate tree link to each other in order and
//     end at both sides, and each overflow chain links back, holds overflow
//     pages only and adds up to the length its item declares.
//
// A file that is no B-tree at all (no magic number, no valid page size), is
// cut inside a page, is unencrypted or sealed under another password is let
// through: the library refuses those at its open and says why more exactly.
//
// Thread safety: reentrant.
#ifndef VORUREZE_DICTIONARY_PAGE_CHECK_H_
#define VORUREZE_DICTIONARY_PAGE_CHECK_H_

#include <cstdint>
#include <string>

namespace dictionary {

// Where and why a file was refused: `what` names the rule (for tests and
// diagnostics; the reader's report names the page only).
struct PageFault {
  std::uint32_t page = 0;
  const char* what = "";
  // The file ends before the last page its metadata names: it was cut at a
  // page boundary.
  bool missing_pages = false;
};

// The reader's reason for a refused file: "damaged dictionary file (page
// N)", or "damaged dictionary file (a page is missing)" for a cut file (the
// words the library's own report of a missing page is given in).
std::string DamageReason(const PageFault& fault);

// False, with the first fault found in `*fault`, when the file at `path`
// breaks a rule above; true for a sound file and for anything the library's
// own open refuses (see above). Reads the whole file once.
bool PagesAreSound(const std::string& path, PageFault* fault);

}  // namespace dictionary

#endif  // VORUREZE_DICTIONARY_PAGE_CHECK_H_
