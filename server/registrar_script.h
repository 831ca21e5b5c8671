// Registration scripts: the registrar's text format that says which registry
// keys and values a server writes at registration and removes at
// unregistration, and the interpreter that applies one to a Registry.
//
//   HKCR                                   a root: HKCR, HKCU, HKLM, HKU, HKCC
//   {                                      or the full HKEY_... name
//     NoRemove CLSID                       a key, kept at unregistration
//     {
//       ForceRemove {GUID} = s 'Text'      deleted with its subkeys before it
//       {                                  is written, and at unregistration
//         InprocServer32 = s '%MODULE%'    a key with its default value
//         {
//           val ThreadingModel = s 'Both'  a named value
//         }
//         'TypeLib' = s '{GUID}'           a quoted name is never a keyword
//       }
//     }
//   }
//
// Tokens are separated by white space; '{', '}' and '=' are tokens only when
// they stand alone, so "{GUID}" is a name. Inside single quotes '' stands
// for one quote. "%NAME%" in any token is replaced
// by the caller's text for NAME (compared without regard to case) and "%%"
// by "%". Replacement happens after the script is split into tokens, so a
// replacement text may hold quotes, braces or spaces. Only string values
// ("s") exist here; the other value types and the Delete keyword are
// rejected rather than ignored.
//
// Unregistration walks the same tree: subkeys first; a NoRemove key is kept
// with whatever it holds; the named values a key declares are deleted; a
// ForceRemove key is deleted with everything under it; any other key is
// deleted only when no subkey is left in it, so keys that other servers
// share survive.
//
// Thread safety: the functions are reentrant; the Registry they are given
// is not shared.
#ifndef VORUREZE_SERVER_REGISTRAR_SCRIPT_H_
#define VORUREZE_SERVER_REGISTRAR_SCRIPT_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/registry.h"
#include "server/status.h"

namespace server {

struct ScriptValue {
  std::string name;
  std::string data;
};

struct ScriptKey {
  enum class Removal { kNormal, kNoRemove, kForceRemove };
  Removal removal = Removal::kNormal;
  std::string name;
  bool has_default = false;
  std::string default_value;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
  std::string root;  // the full name, for example "HKEY_CLASSES_ROOT"
  std::vector<ScriptKey> keys;
};

using Script = std::vector<ScriptRoot>;
// Replacement name (without the percent signs) and its text.
using Replacements = std::vector<std::pair<std::string, std::string>>;

// Parses `text`; on failure returns kInvalidData with the line and reason.
Status ParseScript(std::string_view text, const Replacements& replacements, Script* script);

// Writes every key and value of `script`. Stops at the first failure and
// returns it; what was written before stays.
Status RegisterScript(const Script& script, Registry* registry);

// Removes what RegisterScript wrote (see the header comment). Keys and
// values that are already gone are not an error, so this cannot fail.
void UnregisterScript(const Script& script, Registry* registry);

}  // namespace server

#endif  // VORUREZE_SERVER_REGISTRAR_SCRIPT_H_
