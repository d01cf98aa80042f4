// A small window program for the tracking tests: loads TavrelLib.dll, brings its window to the
// front and calls the library's shell hook as the system would.
//   tracking_probe.exe <path of TavrelLib.dll> <hook code>...
// Each code is passed as ShellProc(code, the probe's window, 0). Exit code: 0 when every call
// answered 0; 2 bad arguments; 3 the library did not load; 4 no ShellProc; 5 no window;
// 6 some call answered non-zero.
#include <windows.h>

#include <cstdlib>

namespace {

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 2;
  HMODULE lib = LoadLibraryA(__argv[1]);
  if (!lib) return 3;
  using HookProc = LRESULT(CALLBACK*)(int, WPARAM, LPARAM);
  // Through void*: a FARPROC names no real signature.
  auto shellProc =
      reinterpret_cast<HookProc>(reinterpret_cast<void*>(GetProcAddress(lib, "ShellProc")));
  if (!shellProc) return 4;

  WNDCLASSA wc{};
  wc.lpfnWndProc = ProbeWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "TavrelTrackingProbe";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "Tracking probe", WS_OVERLAPPEDWINDOW, 100,
                                100, 300, 200, nullptr, nullptr, instance, nullptr);
  if (!window) return 5;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

  int result = 0;
  for (int i = 2; i < __argc; ++i) {
    const int code = std::atoi(__argv[i]);
    if (shellProc(code, reinterpret_cast<WPARAM>(window), 0) != 0) result = 6;
  }
  DestroyWindow(window);
  FreeLibrary(lib);
  return result;
}
