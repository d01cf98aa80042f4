// The log of a small program that a test starts on the Wine desktop (key_probe, keys_host): a
// file created anew, shared for reading, every line written through at once.
#pragma once

#include <windows.h>

#include <cstring>

namespace program_log {

inline HANDLE g_log = INVALID_HANDLE_VALUE;

inline bool Open(const char* path) {
  g_log = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  return g_log != INVALID_HANDLE_VALUE;
}

inline void Log(const char* text) {
  DWORD written = 0;
  WriteFile(g_log, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// Dispatches this thread's messages until WM_QUIT, then closes the log; the program's exit code.
// Unicode windows (wide) take their messages through the W functions.
inline int RunUntilQuit(bool wide = false) {
  MSG msg;
  while ((wide ? GetMessageW(&msg, nullptr, 0, 0) : GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    if (wide) {
      DispatchMessageW(&msg);
    } else {
      DispatchMessageA(&msg);
    }
  }
  CloseHandle(g_log);
  return 0;
}

}  // namespace program_log
