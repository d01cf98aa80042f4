// TavrelService.exe: the entry point. It shows no window; its one option, /lang:zh-CN or
// /lang:en-US, is read where the language is chosen (scheme/UiTexts.h).
#include "ServiceProgram.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return RunService(instance);
}
