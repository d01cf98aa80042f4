// TavrelService.exe: the entry point. It shows no window; its one option, /lang:TAG (en-US,
// zh-CN, zh-TW, ja-JP), is read where the language is chosen (scheme/UiTexts.h).
#include "ServiceProgram.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return RunService(instance);
}
