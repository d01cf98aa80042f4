// shell_watch.dll: a second program's shell hook, for tests that watch what reaches the hooks
// after the library's in the chain. Counts the window-created codes it is called with in this
// process.
#include <windows.h>

namespace {

HINSTANCE g_instance = nullptr;
HHOOK g_hook = nullptr;
LONG g_created = 0;

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WatchProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HSHELL_WINDOWCREATED) InterlockedIncrement(&g_created);
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Installs the hook for all threads; false when it could not be installed.
extern "C" __declspec(dllexport) BOOL WatchStart() {
  if (g_hook == nullptr) g_hook = SetWindowsHookExA(WH_SHELL, WatchProc, g_instance, 0);
  return g_hook != nullptr;
}

extern "C" __declspec(dllexport) void WatchStop() {
  if (g_hook != nullptr) UnhookWindowsHookEx(g_hook);
  g_hook = nullptr;
}

extern "C" __declspec(dllexport) LONG WatchCreated() {
  return InterlockedCompareExchange(&g_created, 0, 0);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}
