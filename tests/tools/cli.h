// Runs the built command line for end-to-end tests.
#ifndef VORUREZE_TESTS_TOOLS_CLI_H_
#define VORUREZE_TESTS_TOOLS_CLI_H_

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `vorureze ARGS` through the shell (ARGS already quoted), capturing
// both streams into files in `scratch`; the shell writes the exit status to
// a file, which keeps the test free of wait-status decoding. `stdin_text`,
// when given, is fed to standard input.
// With `in_scratch`, the command runs in `scratch`, so ARGS may name its
// files relative to it.
inline CliResult RunCli(const std::string& args, const std::filesystem::path& scratch,
                        const std::string* stdin_text = nullptr, bool in_scratch = false) {
  namespace fs = std::filesystem;
  fs::path out = scratch / ".out", err = scratch / ".err", status = scratch / ".status",
           in = scratch / ".in";
  std::string redirect_in = "</dev/null";
  if (stdin_text != nullptr) {
    std::ofstream(in, std::ios::binary) << *stdin_text;
    redirect_in = "<'" + in.string() + "'";
  }
  std::string cd = in_scratch ? "cd '" + scratch.string() + "' && " : std::string();
  std::string cmd = cd + "'" VZ_BIN_DIR "/vorureze' " + args + " " + redirect_in + " >'" +
                    out.string() + "' 2>'" + err.string() + "'; echo $? >'" + status.string() +
                    "'";
  CliResult r;
  if (std::system(cmd.c_str()) != 0) return r;
  r.status = std::stoi(Slurp(status));
  r.out = Slurp(out);
  r.err = Slurp(err);
  for (const fs::path& p : {out, err, status, in}) fs::remove(p);
  return r;
}

}  // namespace testing_support

#endif  // VORUREZE_TESTS_TOOLS_CLI_H_
