// A small window program for the tracking tests: loads TavrelLib.dll, brings its window to the
// front and calls the library's shell hook as the system would.
//   tracking_probe.exe [--hold NAME] <path of TavrelLib.dll> <hook code>...
// Each code is passed as ShellProc(code, the probe's window, 0). The shell hook only hands the
// window to the library in the service, which looks it up afterwards, and a window gone by then
// has no program: with --hold the probe sets the event "NAME-called" after its calls and keeps
// its window until the event "NAME-done" is set (at most 30 s). Exit code: 0 when every call
// answered 0; 2 bad arguments; 3 the library did not load; 4 no ShellProc; 5 no window;
// 6 some call answered non-zero.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

void Drain() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int next = 1;
  const char* hold = nullptr;
  if (__argc > 2 && std::strcmp(__argv[1], "--hold") == 0) {
    hold = __argv[2];
    next = 3;
  }
  if (__argc <= next) return 2;
  HMODULE lib = LoadLibraryA(__argv[next]);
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
  Drain();

  int result = 0;
  for (int i = next + 1; i < __argc; ++i) {
    const int code = std::atoi(__argv[i]);
    if (shellProc(code, reinterpret_cast<WPARAM>(window), 0) != 0) result = 6;
  }
  if (hold != nullptr) {
    HANDLE called = CreateEventA(nullptr, TRUE, FALSE, (std::string(hold) + "-called").c_str());
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, (std::string(hold) + "-done").c_str());
    if (called) SetEvent(called);
    const DWORD start = GetTickCount();
    while (done && GetTickCount() - start < 30000 &&
           MsgWaitForMultipleObjects(1, &done, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
      Drain();
    }
    if (called) CloseHandle(called);
    if (done) CloseHandle(done);
  }
  DestroyWindow(window);
  FreeLibrary(lib);
  return result;
}
