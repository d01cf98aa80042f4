// TavrelService.exe: the entry point. It takes no command line and shows no window.
#include "ServiceProgram.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return RunService(instance);
}
