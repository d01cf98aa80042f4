// Asks the services started from one folder to end, as "E&xit" does: scripts/run's way to stop
// what it started, with the tray icon removed. Usage: tavrel_close_service FOLDER
#include <windows.h>

#include <cstdio>
#include <string>

#include "NotifyIconCore.h"

namespace {

bool IsAnsiLeadByte(unsigned char c) {
  return IsDBCSLeadByte(c) != FALSE;
}

bool SameFolder(const std::string& program, const std::string& folder) {
  const std::string dir = DirectoryOfPath(program.c_str(), IsAnsiLeadByte);
  return lstrcmpiA(dir.c_str(), folder.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavrel_close_service FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  int closed = 0;
  HWND window = nullptr;
  while ((window = FindWindowExA(nullptr, window, "TavrelService", nullptr)) != nullptr) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (!process) continue;
    char path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameA(process, 0, path, &size) && SameFolder(path, folder)) {
      PostMessageA(window, WM_CLOSE, 0, 0);
      WaitForSingleObject(process, 5000);
      ++closed;
    }
    CloseHandle(process);
  }
  std::printf("%d\n", closed);
  return 0;
}
