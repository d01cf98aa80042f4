// key_probe: a window that records every key message it receives, for tests that type into it.
//
//   key_probe.exe LOGFILE [--menu] [--time] [--extended] [--title TEXT]
//
// Opens a 320x200 window (class "TavrelKeyProbe", title TEXT or "key_probe"), brings it to the
// front and appends one line per event to LOGFILE (created anew, shared for reading, every line
// written through at once):
//   ready HWND          the window is shown and in front (HWND in hex); "notfront HWND"
//                       when it could not take the foreground within 2 s
//   down VK | up VK     WM_KEYDOWN | WM_KEYUP, VK two hex digits (e.g. "down 42")
//   sysdown VK | sysup VK   WM_SYSKEYDOWN | WM_SYSKEYUP
//   keymenu             WM_SYSCOMMAND SC_KEYMENU (Alt tapped: the menu bar would take the focus)
//   menuloop            WM_ENTERMENULOOP
// --menu gives the window a menu bar ("&File" > "E&xit"), so an Alt tap activates it.
// --time ends every key line with " @T", T the QueryPerformanceCounter time in microseconds.
// --extended ends the key line of an extended key (bit 24 of lParam) with " ext".
// A posted WM_APP + 1 brings it to the front again and logs "front HWND" (or "notfront HWND").
// WM_CLOSE (posted by the test) ends the program. A menu loop is cancelled at once so that the
// keys after it still reach the window, and are recorded.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "program_log.h"

namespace {

using program_log::Log;
bool g_time = false;
bool g_extended = false;

long long NowMicroseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<long long>(now.QuadPart * 1000000.0 / frequency.QuadPart);
}

void LogKey(const char* kind, WPARAM vk, LPARAM lParam) {
  const char* ext = g_extended && (lParam & (1 << 24)) ? " ext" : "";
  char line[64];
  if (g_time) {
    std::snprintf(line, sizeof line, "%s %02X%s @%lld\n", kind, static_cast<unsigned>(vk & 0xFF),
                  ext, NowMicroseconds());
  } else {
    std::snprintf(line, sizeof line, "%s %02X%s\n", kind, static_cast<unsigned>(vk & 0xFF), ext);
  }
  Log(line);
}

// Another program is in front: joining its input queue for a moment lets this window take the
// foreground and the keyboard focus from it.
void BringToFront(HWND window, const char* word) {
  for (int i = 0; i < 100 && GetForegroundWindow() != window; ++i) {
    const DWORD front = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD self = GetCurrentThreadId();
    const bool joined = front != 0 && front != self && AttachThreadInput(self, front, TRUE);
    SetForegroundWindow(window);
    SetFocus(window);
    if (joined) AttachThreadInput(self, front, FALSE);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(20);
  }
  SetFocus(window);
  char line[64];
  std::snprintf(line, sizeof line, "%s %llX\n", GetForegroundWindow() == window ? word : "notfront",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  Log(line);
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Every key message goes on to the default handling too: that is what opens the menu bar
    // when Alt is pressed and released alone.
    case WM_KEYDOWN:
      LogKey("down", wParam, lParam);
      break;
    case WM_KEYUP:
      LogKey("up", wParam, lParam);
      break;
    case WM_SYSKEYDOWN:
      LogKey("sysdown", wParam, lParam);
      break;
    case WM_SYSKEYUP:
      LogKey("sysup", wParam, lParam);
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_KEYMENU) Log("keymenu\n");
      break;
    case WM_ENTERMENULOOP:
      Log("menuloop\n");
      PostMessageA(window, WM_CANCELMODE, 0, 0);
      break;
    case WM_APP + 1:
      BringToFront(window, "front");
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 2;
  const char* title = "key_probe";
  bool menu = false;
  for (int i = 2; i < __argc; ++i) {
    if (std::strcmp(__argv[i], "--menu") == 0) menu = true;
    if (std::strcmp(__argv[i], "--time") == 0) g_time = true;
    if (std::strcmp(__argv[i], "--extended") == 0) g_extended = true;
    if (std::strcmp(__argv[i], "--title") == 0 && i + 1 < __argc) title = __argv[++i];
  }
  if (!program_log::Open(__argv[1])) return 3;

  WNDCLASSA wc = {};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "TavrelKeyProbe";
  RegisterClassA(&wc);

  HMENU bar = nullptr;
  if (menu) {
    bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 1, "E&xit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  }
  HWND window = CreateWindowA("TavrelKeyProbe", title, WS_OVERLAPPEDWINDOW, 100, 100, 320, 200,
                              nullptr, bar, instance, nullptr);
  if (!window) return 4;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  BringToFront(window, "ready");

  return program_log::RunUntilQuit();
}
