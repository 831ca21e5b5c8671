/*
 * Reports whether an output path exists but is neither a regular file nor a directory.
 */
#include "tools/output_file.h"

#include <filesystem>
#include <system_error>

namespace tools {

bool IsSpecialOutput(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

}  // namespace tools
