#include "ReplayCutLog.h"

#include <windows.h>

#include <cwchar>

#include "resource.h"

void RecordReplayCut(unsigned inserted, unsigned total) {
  wchar_t format[256];
  if (LoadStringW(GetModuleHandleW(nullptr), IDS_REPLAY_CUT, format, 256) <= 0) {
    // A program without the service's resources (a test host) still records the figures.
    std::wcscpy(format, L"replay cut: %u of %u key events");
  }
  wchar_t line[512];
  std::swprintf(line, 512, format, inserted, total);
  WriteServiceLog(line);
}

// Until the service keeps a log file of its own, the line goes to the debugger output, where
// DebugView and Wine's +debugstr channel show it.
void WriteServiceLog(const wchar_t* line) {
  OutputDebugStringW(line);
  OutputDebugStringW(L"\n");
}
