// A fresh folder under the system's temporary folder for tests that write
// files; removed with everything in it when the holder dies.
#ifndef VORUREZE_TESTS_DICTIONARY_TEMP_FOLDER_H_
#define VORUREZE_TESTS_DICTIONARY_TEMP_FOLDER_H_

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace testing_support {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            (prefix + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string PathOf(const std::string& name) const { return (path_ / name).string(); }
  // How many entries the folder holds.
  long Count() const {
    long n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path_)) ++n;
    return n;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support

#endif  // VORUREZE_TESTS_DICTIONARY_TEMP_FOLDER_H_
