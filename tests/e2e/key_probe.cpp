// key_probe: a window that records every key message it receives, for tests that type into it.
//
//   key_probe.exe LOGFILE [--menu] [--time] [--extended] [--state] [--quiet] [--pos X Y]
//                 [--title TEXT] [--class NAME] [--child-of HWND] [--shell-hook LIBRARY]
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
// --state ends every key line with " s=HHH", the modifier keys down as this thread saw them with
// the message (GetKeyState): bits 1 Shift, 2 Ctrl, 4 Alt, 8 left Shift, 10 right Shift, 20 left
// Ctrl, 40 right Ctrl, 80 left Alt, 100 right Alt.
// --quiet keeps system keys from the default handling: no Alt menu, no Alt+F4, no system menu.
// --pos places the window's top-left corner at X, Y. With --state, "focus HWND" is logged
// whenever the window gets the keyboard focus.
// --class registers the window under NAME instead (a stand-in for another program's frame).
// --child-of HWND (hex) makes the window a child of HWND, which may belong to another process,
// of class "Windows.UI.Core.CoreWindow" unless --class says otherwise, as a packaged
// application's own window sits in its frame; it logs "ready HWND" and does not take the front.
// --shell-hook loads LIBRARY and calls its ShellProc with HSHELL_WINDOWACTIVATED whenever the
// window is activated, on this thread, as Windows calls a global shell hook (Wine does not):
// "shellhook" is logged before the call, "shellhook returned" after it.
// A posted WM_APP + 1 brings it to the front again and logs "front HWND" (or "notfront HWND").
// WM_CLOSE (posted by the test) ends the program. A menu loop is cancelled at once so that the
// keys after it still reach the window, and are recorded.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "program_log.h"

namespace {

using program_log::Log;
bool g_time = false;
bool g_extended = false;
bool g_state = false;
bool g_quiet = false;
using HookProc = LRESULT(CALLBACK*)(int, WPARAM, LPARAM);
HookProc g_shellProc = nullptr;

unsigned KeyStateBits() {
  static const int keys[] = {VK_SHIFT,    VK_CONTROL,  VK_MENU,  VK_LSHIFT, VK_RSHIFT,
                             VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU};
  unsigned bits = 0;
  for (int i = 0; i < 9; ++i) {
    if (GetKeyState(keys[i]) < 0) bits |= 1u << i;
  }
  return bits;
}

long long NowMicroseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<long long>(now.QuadPart * 1000000.0 / frequency.QuadPart);
}

void LogKey(const char* kind, WPARAM vk, LPARAM lParam) {
  const char* ext = g_extended && (lParam & (1 << 24)) ? " ext" : "";
  char line[64];
  if (g_state) {
    std::snprintf(line, sizeof line, "%s %02X%s s=%03X\n", kind, static_cast<unsigned>(vk & 0xFF),
                  ext, KeyStateBits());
  } else if (g_time) {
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
      if (g_quiet) return 0;
      break;
    case WM_SYSKEYUP:
      LogKey("sysup", wParam, lParam);
      if (g_quiet) return 0;
      break;
    case WM_SYSCHAR:
      if (g_quiet) return 0;
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_KEYMENU) {
        Log("keymenu\n");
        if (g_quiet) return 0;
      }
      break;
    case WM_KILLFOCUS: {
      if (!g_state) break;
      // Who took the focus, for a run that lost keys to it.
      char line[160], name[64] = "none", title[64] = "";
      HWND to = reinterpret_cast<HWND>(wParam);
      if (to == nullptr) to = GetForegroundWindow();
      if (to) {
        GetClassNameA(to, name, sizeof name);
        GetWindowTextA(to, title, sizeof title);
      }
      DWORD pid = 0;
      if (to) GetWindowThreadProcessId(to, &pid);
      std::snprintf(line, sizeof line, "blur %s \"%s\" pid %lu\n", name, title, pid);
      Log(line);
      break;
    }
    case WM_SETFOCUS: {
      if (!g_state) break;
      char line[64];
      std::snprintf(line, sizeof line, "focus %llX\n",
                    static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
      Log(line);
      break;
    }
    case WM_ENTERMENULOOP:
      Log("menuloop\n");
      PostMessageA(window, WM_CANCELMODE, 0, 0);
      break;
    case WM_ACTIVATE:
      if (g_shellProc != nullptr && LOWORD(wParam) != WA_INACTIVE) {
        Log("shellhook\n");
        g_shellProc(HSHELL_WINDOWACTIVATED, reinterpret_cast<WPARAM>(window), 0);
        Log("shellhook returned\n");
      }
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
  const char* className = nullptr;
  HWND parent = nullptr;
  bool menu = false;
  int x = 100, y = 100;
  for (int i = 2; i < __argc; ++i) {
    if (std::strcmp(__argv[i], "--menu") == 0) menu = true;
    if (std::strcmp(__argv[i], "--time") == 0) g_time = true;
    if (std::strcmp(__argv[i], "--extended") == 0) g_extended = true;
    if (std::strcmp(__argv[i], "--state") == 0) g_state = true;
    if (std::strcmp(__argv[i], "--quiet") == 0) g_quiet = true;
    if (std::strcmp(__argv[i], "--pos") == 0 && i + 2 < __argc) {
      x = std::atoi(__argv[++i]);
      y = std::atoi(__argv[++i]);
    }
    if (std::strcmp(__argv[i], "--title") == 0 && i + 1 < __argc) title = __argv[++i];
    if (std::strcmp(__argv[i], "--class") == 0 && i + 1 < __argc) className = __argv[++i];
    if (std::strcmp(__argv[i], "--shell-hook") == 0 && i + 1 < __argc) {
      // Through void*: a FARPROC names no real signature.
      if (HMODULE lib = LoadLibraryA(__argv[++i])) {
        g_shellProc =
            reinterpret_cast<HookProc>(reinterpret_cast<void*>(GetProcAddress(lib, "ShellProc")));
      }
      if (g_shellProc == nullptr) return 5;
    }
    if (std::strcmp(__argv[i], "--child-of") == 0 && i + 1 < __argc) {
      parent = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(__argv[++i], nullptr, 16)));
    }
  }
  if (className == nullptr) className = parent ? "Windows.UI.Core.CoreWindow" : "TavrelKeyProbe";
  if (!program_log::Open(__argv[1])) return 3;

  WNDCLASSA wc = {};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = className;
  RegisterClassA(&wc);

  HMENU bar = nullptr;
  if (menu) {
    bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 1, "E&xit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  }
  if (parent) {
    RECT area{};
    GetClientRect(parent, &area);
    HWND child = CreateWindowA(className, title, WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                               area.bottom, parent, nullptr, instance, nullptr);
    if (!child) return 4;
    char line[64];
    std::snprintf(line, sizeof line, "ready %llX\n",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(child)));
    Log(line);
    return program_log::RunUntilQuit();
  }
  HWND window = CreateWindowA(className, title, WS_OVERLAPPEDWINDOW, x, y, 320, 200,
                              nullptr, bar, instance, nullptr);
  if (!window) return 4;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  BringToFront(window, "ready");

  return program_log::RunUntilQuit();
}
