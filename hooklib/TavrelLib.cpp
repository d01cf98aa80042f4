// TavrelLib.dll: the entry point and the class export. The hooks live beside it.
#include "TavrelLib.h"

#include "LibState.h"

CTavrelLib& CTavrelLib::operator=(const CTavrelLib&) {
  return *this;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // Only process attach and detach do anything; thread notifications pass.
  if (reason == DLL_PROCESS_ATTACH) {
    LoadLibState(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    UnloadLibState();
  }
  return TRUE;
}
