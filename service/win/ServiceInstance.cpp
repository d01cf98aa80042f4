#include "ServiceInstance.h"

#include <string>
#include <utility>

#include "CanonicalPath.h"
#include "CodePageWin.h"
#include "NotifyIconCore.h"
#include "PathText.h"

namespace {

bool IsAnsiLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

// The folder of a program as one name however it was reached: the form the index gives a
// program's path (its real volume, long names), one letter case. Empty when it cannot be told.
std::wstring FoldedFolderOf(const std::string& programPath) {
  std::string folder = DirectoryOfPath(programPath.c_str(), IsAnsiLeadByte);
  if (folder.empty()) return {};
  // "C:\x\" names the folder; a root keeps its backslash.
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  std::string canonical;
  if (!CanonicalFilePath(folder, canonical)) canonical = folder;
  std::wstring wide;
  if (!AnsiToWideText(canonical, wide, false) || wide.empty()) return {};
  ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return wide;
}

std::string OwnPath() {
  char path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return n == 0 || n >= MAX_PATH ? std::string() : std::string(path, n);
}

std::string ProcessPath(DWORD processId) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return {};
  const UniqueKernelHandle held(process);
  char path[MAX_PATH];
  DWORD n = MAX_PATH;
  if (!::QueryFullProcessImageNameA(process, 0, path, &n)) return {};
  return std::string(path, n);
}

// The window of the service from this folder: the class every copy registers, owned by another
// process whose program lies in the same folder.
HWND FindServiceWindow(const std::wstring& folder) {
  HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, L"TavrelService", nullptr)) != nullptr) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == 0 || owner == ::GetCurrentProcessId()) continue;
    if (FoldedFolderOf(ProcessPath(owner)) == folder) return window;
  }
  return nullptr;
}

}  // namespace

UINT AlreadyRunningMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"TavrelService.AlreadyRunning");
  return message;
}

bool ServiceInstance::Claim() {
  const std::wstring folder = FoldedFolderOf(OwnPath());
  // A folder that cannot be told cannot be compared: this copy runs, as every copy once did.
  if (folder.empty()) return true;
  const std::wstring name = FolderObjectName(L"Local\\TavrelService.", folder);
  UniqueKernelHandle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex) return true;
  if (::GetLastError() != ERROR_ALREADY_EXISTS) {
    mutex_ = std::move(mutex);
    return true;
  }
  // The running copy may be starting still: its window comes within moments.
  HWND running = nullptr;
  for (int wait = 0; wait < 50 && !(running = FindServiceWindow(folder)); ++wait) ::Sleep(100);
  const UINT message = AlreadyRunningMessage();
  if (running && message != 0) ::PostMessageW(running, message, 0, 0);
  return false;
}

void ServiceInstance::AcceptFrom(HWND window) {
  const UINT message = AlreadyRunningMessage();
  if (message != 0) ::ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
}
