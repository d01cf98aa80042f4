// keys_host: links TavrelLib.dll as the service does and runs its hooks.
//
//   keys_host.exe LOGFILE
//
// Creates the hidden window of class and title "TavrelService", calls StartHook and pumps
// messages; appends to LOGFILE (created anew, shared for reading):
//   ready S       after StartHook, S = GetHookStatus()
//   1025 | 1026   each replay-started / replay-finished message the window receives
//   stopped S     after EndHook, S = GetHookStatus(), when WM_CLOSE (posted by the test) ends it
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "TavrelLib.h"

namespace {

HANDLE g_log = INVALID_HANDLE_VALUE;

void Log(const char* text) {
  DWORD written = 0;
  WriteFile(g_log, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER + 1:
      Log("1025\n");
      return 0;
    case WM_USER + 2:
      Log("1026\n");
      return 0;
    case WM_CLOSE: {
      EndHook();
      char line[32];
      std::snprintf(line, sizeof line, "stopped %d\n", GetHookStatus());
      Log(line);
      DestroyWindow(window);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 2;
  g_log = CreateFileA(__argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (g_log == INVALID_HANDLE_VALUE) return 3;

  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = instance;
  wc.lpszClassName = "TavrelService";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("TavrelService", "TavrelService", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                              nullptr, nullptr, instance, nullptr);
  if (!window) return 4;

  StartHook();
  char line[32];
  std::snprintf(line, sizeof line, "ready %d\n", GetHookStatus());
  Log(line);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  CloseHandle(g_log);
  return 0;
}
