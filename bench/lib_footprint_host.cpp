// A small window program, the host of the footprint benchmark:
//   lib_footprint_host.exe RESULTFILE [LIBRARY]
// Shows a window (class "TavrelFootprintHost"), lets its first messages run, counts the bytes
// in use in every heap of the process, loads LIBRARY when one is named (as the system does for
// a global hook), counts again, and writes "heap BEFORE AFTER" and then "ready" to RESULTFILE.
// It then runs until its window is closed. Without a library it is the baseline: the same
// program, the same counts.
#include <windows.h>

#include <cstdio>

namespace {

// Bytes in busy blocks of all heaps of the process: what has been allocated and not freed.
unsigned long long BusyHeapBytes() {
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  unsigned long long busy = 0;
  for (DWORD i = 0; i < count && i < 64; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return busy;
}

void Drain() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TavrelFootprintHost";
  if (!RegisterClassA(&wc)) return 1;
  HWND window = CreateWindowA(wc.lpszClassName, "footprint host", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                              100, nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  Drain();

  const unsigned long long before = BusyHeapBytes();
  if (argc > 2 && LoadLibraryA(argv[2]) == nullptr) return 1;
  const unsigned long long after = BusyHeapBytes();

  HANDLE out = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 1;
  char text[96];
  const int length = std::snprintf(text, sizeof text, "heap %llu %llu\nready\n", before, after);
  DWORD written = 0;
  WriteFile(out, text, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(out);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
