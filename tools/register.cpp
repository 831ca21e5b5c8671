// `vorureze register`, `vorureze unregister` and `vorureze registry-dump`:
// a registration host for the module and a reader of the registry file it
// writes. Tests: tests/tools/ (end to end) and tests/server/.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/system.h"
#include "server/registration.h"
#include "server/registry_file.h"
#include "tools/command.h"

namespace tools {
namespace {

// Declared ahead of their definitions so that the Run functions can name their own Command in
// messages.
extern const Command kRegister;
extern const Command kUnregister;
extern const Command kRegistryDump;

struct Options {
  std::string module;    // empty: beside the executable
  std::string registry;  // empty: $VORUREZE_REGISTRY, else beside the module
};

// Falls back to "./" when the executable path yields no folder, so that appending a file name
// still gives a relative path.
std::string ExecutableFolder() {
  std::string folder = platform::FolderOf(platform::ExecutablePath());
  return folder.empty() ? std::string("./") : folder;
}

// Reads `--module PATH` (when `allow_module`) and `--registry FILE`; returns
// an empty string or the usage problem.
std::string ParseOptions(const std::vector<std::string>& args, bool allow_module, Options* out) {
  // A repeated option keeps its last value, and a value is taken as it stands: "--registry
  // --module" sets registry to "--module". With allow_module false, "--module" is reported as an
  // unexpected argument.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // These commands take no words, so nothing may follow the end of options.
    if (a == "--") {
      // {"--", "x"} fails with "unexpected argument 'x'"; a trailing "--" on its own is accepted.
      if (i + 1 < args.size()) return "unexpected argument '" + args[i + 1] + "'";
      break;
    }
    std::string* target = a == "--registry"                   ? &out->registry
                          : (allow_module && a == "--module") ? &out->module
                                                              : nullptr;
    if (target == nullptr) return "unexpected argument '" + a + "'";
    // A missing value and an empty value give the same error, e.g. {"--registry", ""} gives
    // "--registry needs a value".
    if (i + 1 == args.size() || args[i + 1].empty()) return a + " needs a value";
    *target = args[++i];
  }
  return std::string();
}

// Parses the options, settles the module path, exports the registry path, loads the module, looks
// up `export_name` and calls it. Every failure after parsing returns kExitFile with one line on
// standard error.
int RunExport(const Command& command, const char* export_name, const char* done,
              const std::vector<std::string>& args) {
  Options options;
  std::string problem = ParseOptions(args, true, &options);
  if (!problem.empty()) return UsageError(command, problem);
  if (options.module.empty()) options.module = ExecutableFolder() + platform::kModuleFileName;
  // A bare file name would send the loader through its search path; the
  // user means the file in the current folder.
  if (platform::FolderOf(options.module).empty()) options.module = "./" + options.module;
  // The exports take no arguments; the registry file travels in the
  // environment variable the registration code reads.
  if (!options.registry.empty() &&
      !platform::SetEnvironment(server::kRegistryVariable, options.registry)) {
    std::fprintf(stderr, "vorureze %s: cannot set %s\n", command.name, server::kRegistryVariable);
    return kExitFile;
  }
  platform::DynamicLibrary module;
  std::string error;
  if (!module.Open(options.module, &error)) {
    std::fprintf(stderr, "vorureze %s: cannot load module '%s': %s\n", command.name,
                 options.module.c_str(), error.c_str());
    return kExitFile;
  }
  // The symbol is taken as a function with no parameters that returns an HRESULT under
  // STDMETHODCALLTYPE; the call below relies on the export having that signature.
  auto entry = reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)()>(module.Symbol(export_name));
  if (entry == nullptr) {
    std::fprintf(stderr, "vorureze %s: module '%s' does not export %s\n", command.name,
                 options.module.c_str(), export_name);
    return kExitFile;
  }
  HRESULT hr = entry();
  if (FAILED(hr)) {
    // The HRESULT is cast to unsigned so that %08X prints its 32 bits as eight hex digits.
    std::fprintf(stderr, "vorureze %s: %s failed (0x%08X)\n", command.name, export_name,
                 static_cast<unsigned>(hr));
    return kExitFile;
  }
  // Only the success line goes to standard output; every error above goes to standard error.
  std::printf("%s '%s'\n", done, options.module.c_str());
  return kExitOk;
}

int RunRegister(const std::vector<std::string>& args) {
  return RunExport(kRegister, "DllRegisterServer", "registered", args);
}

int RunUnregister(const std::vector<std::string>& args) {
  return RunExport(kUnregister, "DllUnregisterServer", "unregistered", args);
}

int RunRegistryDump(const std::vector<std::string>& args) {
  Options options;
  std::string problem = ParseOptions(args, false, &options);
  if (!problem.empty()) return UsageError(kRegistryDump, problem);
  // An explicit --registry wins; otherwise RegistryFilePath derives the path from the executable's
  // folder.
  std::string path =
      !options.registry.empty() ? options.registry : server::RegistryFilePath(ExecutableFolder());
  server::MemoryRegistry registry;
  // A load failure yields a Status whose message is printed unchanged after the command name.
  server::Status s = server::LoadRegistryFile(path, &registry);
  if (!s.ok()) {
    std::fprintf(stderr, "vorureze registry-dump: %s\n", s.message().c_str());
    return kExitFile;
  }
  // Each key prints as its path on one line, with each value on a line indented four spaces; a
  // value with an empty name and data "x" prints as "    (default) = x".
  for (const server::KeyListing& key : registry.Keys()) {
    std::printf("%s\n", key.path.c_str());
    for (const auto& [name, data] : key.values) {
      std::printf("    %s = %s\n", name.empty() ? "(default)" : name.c_str(), data.c_str());
    }
  }
  return kExitOk;
}

// Fields in order: name, one-line summary for the help listing, full usage text printed for
// --help, and the function main calls with the remaining arguments.
const Command kRegister{
    "register", "write the module's registry entries (class, ProgIDs, type library)",
    "usage: vorureze register [--module PATH] [--registry FILE]\n"
    "\n"
    "Loads the module and calls its DllRegisterServer, which writes the class,\n"
    "its ProgIDs and the type library into the registry file.\n"
    "\n"
    "  --module PATH     the module (default: libvorureze.so beside this program)\n"
    "  --registry FILE   the registry file (default: $VORUREZE_REGISTRY, else\n"
    "                    vorureze.reg beside the module)\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 the module cannot be loaded or\n"
    "DllRegisterServer fails (its result code is printed).\n",
    RunRegister};

const Command kUnregister{
    "unregister", "remove the module's registry entries",
    "usage: vorureze unregister [--module PATH] [--registry FILE]\n"
    "\n"
    "Loads the module and calls its DllUnregisterServer, which removes what\n"
    "registration wrote; shared keys such as CLSID stay.\n"
    "\n"
    "  --module PATH     the module (default: libvorureze.so beside this program)\n"
    "  --registry FILE   the registry file (default: $VORUREZE_REGISTRY, else\n"
    "                    vorureze.reg beside the module)\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 the module cannot be loaded or\n"
    "DllUnregisterServer fails (its result code is printed).\n",
    RunUnregister};

const Command kRegistryDump{
    "registry-dump", "print the keys and values of a registry file",
    "usage: vorureze registry-dump [--registry FILE]\n"
    "\n"
    "Prints every key of the registry file, one path a line, each followed by\n"
    "its values indented (\"(default)\" names the default value).\n"
    "\n"
    "  --registry FILE   the registry file (default: $VORUREZE_REGISTRY, else\n"
    "                    vorureze.reg beside this program)\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 FILE cannot be read or is not a\n"
    "registry file (the message names FILE and says why).\n",
    RunRegistryDump};

VZ_COMMAND(kRegister);
VZ_COMMAND(kUnregister);
VZ_COMMAND(kRegistryDump);

}  // namespace
}  // namespace tools
