// A look at a dictionary file's pages before the database library reads
// them.
//
// The library checks each encrypted page against its checksum, except a
// page whose header says it was never written (a "hole": zero log number,
// page number 0, no type): such a page is taken as it is, neither checked
// nor decrypted. A file whose page has that header followed by anything
// makes the library read past its page buffer when a fetch reaches the
// page. Dictionary files are written whole, every page numbered, so a page
// that does not carry its own number is damage, and the file is refused
// before the library sees it. So is a metadata page without the checksum
// flag (the library would then check no page, and take damaged pages as
// they are) or with any other flag or a count of partitions (the library's
// open reads partition keys from the file and copied past its buffer on a
// damaged one): dictionaries are always encrypted, so always checksummed,
// and never partitioned.
//
// Thread safety: reentrant.
#ifndef VORUREZE_DICTIONARY_PAGE_CHECK_H_
#define VORUREZE_DICTIONARY_PAGE_CHECK_H_

#include <cstdint>
#include <string>

namespace dictionary {

// False, with the number of the first bad page in `*page`, when the file
// at `path` has a B-tree metadata page (the library's magic number and a
// valid page size) whose flags are not exactly the checksum flag or that
// counts partitions (page 0), or a whole page that does not carry its own
// number.
// True for anything else, files that cannot be read, are cut inside a page
// or are no database at all included: the library's open reports those.
bool PagesAreSound(const std::string& path, std::uint32_t* page);

}  // namespace dictionary

#endif  // VORUREZE_DICTIONARY_PAGE_CHECK_H_
