// The registration script of the component's one class, built into the
// module. The text is server/vorureze.rgs byte for byte (in a build of
// another version, VZ_VERSION, with that version in the ProgID): the build
// generates its definition from the build's copy of that file
// (server/embed_text.cmake), so the Windows resource and the built-in copy
// are one text. "%MODULE%" stands for the
// full path of the module file.
#ifndef VORUREZE_SERVER_REGISTRATION_SCRIPT_H_
#define VORUREZE_SERVER_REGISTRATION_SCRIPT_H_

namespace server {

// Zero-terminated; lives for the life of the program.
extern const char kRegistrationScript[];

}  // namespace server

#endif  // VORUREZE_SERVER_REGISTRATION_SCRIPT_H_
