// The module's entry point. The runtime has run the module's static
// constructors before process attach reaches here and runs their
// destructors after process detach (server/module.cpp keeps its state that
// way on every system); what is left is the one Windows-only step.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // The component keeps no per-thread state: spare every thread start and
  // end the call into this module.
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
