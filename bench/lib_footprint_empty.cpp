// A library with nothing in it, linked as TavrelLib.dll is: what loading any such library costs
// a host, the floor of the footprint benchmark.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}

extern "C" __declspec(dllexport) int FootprintNothing() {
  return 0;
}
