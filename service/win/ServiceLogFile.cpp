#include "ServiceLogFile.h"

#include <windows.h>

#include <cwchar>

#include "NotifyIconCore.h"
#include "ServiceLog.h"

namespace {

bool IsAnsiLeadByte(unsigned char c) {
  return IsDBCSLeadByte(c) != FALSE;
}

}  // namespace

std::string GetModuleDirectory() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A path that fills the buffer was cut short: its last backslash may then belong to a parent
  // folder, and the editor found there would be somebody else's program.
  if (length == 0 || length >= MAX_PATH) return {};
  return DirectoryOfPath(path, IsAnsiLeadByte);
}

std::wstring LocalTimeText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t text[32];
  std::swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  return text;
}

void WriteLogLine(const std::wstring& line) {
  const std::string dir = GetModuleDirectory();
  if (dir.empty()) return;
  const std::string path = dir + "Schemes\\" + kServiceLogName;
  std::string log;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart < (1 << 20)) {
      log.resize(static_cast<std::size_t>(size.QuadPart));
      DWORD read = 0;
      if (!log.empty() && !ReadFile(file, log.data(), static_cast<DWORD>(log.size()), &read, nullptr)) read = 0;
      log.resize(read);
    }
    CloseHandle(file);
  }
  const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), n,
                        nullptr, nullptr);
  }
  const std::string bytes = AppendLogLine(log, utf8);
  file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}
