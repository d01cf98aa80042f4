// TavrelLib.dll: the entry point and the class export. The hooks live beside it.
#include "TavrelLib.h"

#include "KeyboardHook.h"
#include "LibState.h"

CTavrelLib& CTavrelLib::operator=(const CTavrelLib&) {
  return *this;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  // Only process attach and detach do anything; thread notifications pass.
  if (reason == DLL_PROCESS_ATTACH) {
    LoadLibState(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    // A non-null reserved argument means the host process is ending: its other threads are gone,
    // perhaps in the middle of a heap call, so nothing is released (the system takes it all
    // back). Only FreeLibrary's detach cleans up. Wine's exit shows no difference: untested here.
    if (reserved != nullptr) return TRUE;
    ReleaseKeyboardSide();
    UnloadLibState();
  }
  return TRUE;
}
