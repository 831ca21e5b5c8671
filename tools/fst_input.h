// Line input of the network compilers: UTF-8 text files read line by line
// and converted to Windows-1252, with bad lines reported as FILE:LINE: reason.
#ifndef VORUREZE_TOOLS_FST_INPUT_H_
#define VORUREZE_TOOLS_FST_INPUT_H_

#include <cstddef>
#include <fstream>
#include <string>

namespace tools {

class LineInput {
 public:
  // False, with the system's reason, when the file cannot be opened.
  bool Open(const std::string& path, std::string* error);

  // The next line that is not empty, without its line end (LF or CRLF) and
  // a leading byte-order mark. False at the end of the file. `*line` holds
  // the Windows-1252 bytes; when the line cannot be converted (invalid
  // UTF-8, a character the code page lacks, a zero byte) `*reason` says why
  // and `*line` is empty.
  bool Next(std::string* line, std::string* reason);

  std::size_t line_number() const { return line_number_; }
  const std::string& path() const { return path_; }
  // Whether reading stopped on an error rather than at the end of the file.
  bool failed() const { return in_.bad(); }

 private:
  std::ifstream in_;
  std::string path_;
  std::string raw_;
  std::size_t line_number_ = 0;
};

// Prints bad lines on stderr as FILE:LINE: reason, the first 20 of them; the
// rest are counted and summed up by Finish.
class BadLines {
 public:
  void Report(const std::string& path, std::size_t line, const std::string& reason);
  // Prints "FILE: N more bad lines not shown" when lines went unshown.
  void Finish(const std::string& path);
  int count() const { return count_; }

 private:
  int count_ = 0;
  int shown_ = 0;
};

}  // namespace tools

#endif  // VORUREZE_TOOLS_FST_INPUT_H_
