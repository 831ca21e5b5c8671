// Outputs of the build commands. A command writes a regular file under a
// temporary name and renames it into place, so a failure never leaves half
// a file; but a rename onto a device or a pipe (`-o /dev/null`) would put a
// file in its place, which as root replaces the device for every program.
#ifndef VORUREZE_TOOLS_OUTPUT_FILE_H_
#define VORUREZE_TOOLS_OUTPUT_FILE_H_

#include <string>

namespace tools {

// Whether `path` names something that exists and is not a regular file
// (a device, a pipe, a socket): such an output is written where it is.
bool IsSpecialOutput(const std::string& path);

}  // namespace tools

#endif  // VORUREZE_TOOLS_OUTPUT_FILE_H_
