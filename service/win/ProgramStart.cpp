// How one launch is started: a program run or an address opened by this process (never inside
// the program in front), as the signed-in user and never elevated: when this process's token is
// elevated (the service started from an elevated prompt), the program gets the token of the
// user's own desktop shell instead. With no shell to take it from, the launch is refused.
// Its working folder is the user's profile folder. Win32.
#include "ProgramStart.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "MappingText.h"
#include "ProgramSearch.h"
#include "UiTexts.h"
#include "resource.h"

namespace {

std::wstring Text(UINT id) {
  return LoadUiText(GetModuleHandleW(nullptr), id);
}

bool ProcessIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation,
                                            &size) &&
                        elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

// A primary token of the user's desktop shell, or null with the reason. The shell is the
// process of the shell's desktop window, or of the taskbar where no desktop window is set (a
// shell that is still starting, Wine's desktop), which Explorer owns as well.
HANDLE ShellUserToken(std::wstring& reason) {
  DWORD pid = 0;
  for (const HWND shell : {GetShellWindow(), FindWindowW(L"Shell_TrayWnd", nullptr)}) {
    if (shell != nullptr && pid == 0) GetWindowThreadProcessId(shell, &pid);
  }
  if (pid == 0) {
    reason = Text(IDS_REASON_NO_SHELL);
    return nullptr;
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) {
    reason = SystemReason(GetLastError());
    return nullptr;
  }
  HANDLE token = nullptr, primary = nullptr;
  if (!OpenProcessToken(process, TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, &token) ||
      !DuplicateTokenEx(token,
                        TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                            TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
                        nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
    reason = SystemReason(GetLastError());
    primary = nullptr;
  }
  if (token) CloseHandle(token);
  CloseHandle(process);
  return primary;
}

// The profile folder of the token's user (this process's when token is null).
std::wstring ProfileFolder(HANDLE token) {
  wchar_t* path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, token, &path)) && path) folder = path;
  CoTaskMemFree(path);
  return folder;
}

// Starts program with its command line as the user whose token is given (null: this process's
// own, which is not elevated).
bool StartProcess(HANDLE token, const std::wstring& program, const std::wstring& arguments,
                  std::wstring& reason) {
  std::wstring line = L"\"" + program + L"\"";
  if (!arguments.empty()) line += L" " + arguments;
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');
  const std::wstring folder = ProfileFolder(token);
  const wchar_t* directory = folder.empty() ? nullptr : folder.c_str();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  BOOL started = FALSE;
  if (token == nullptr) {
    started = CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE,
                             CREATE_UNICODE_ENVIRONMENT, nullptr, directory, &startup, &process);
  } else {
    // No environment given: the system makes the one of the token's user, not the elevated
    // process's.
    started = CreateProcessWithTokenW(token, 0, program.c_str(), buffer.data(),
                                      CREATE_UNICODE_ENVIRONMENT, nullptr, directory, &startup,
                                      &process);
  }
  if (!started) {
    reason = SystemReason(GetLastError());
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool Run(const std::wstring& command, HANDLE token, std::wstring& reason) {
  FoundCommand found;
  if (!FindCommandProgram(command, found)) {
    reason = found.named.empty() ? Text(IDS_REASON_EMPTY)
                                 : FormatUiText(Text(IDS_REASON_NOT_FOUND), {found.named});
    return false;
  }
  return StartProcess(token, found.program, found.arguments, reason);
}

// A URL's scheme (two letters or more, then a colon: C: is a drive) keeps its % signs, which
// are the URL's own escapes.
bool IsUrl(const std::wstring& address) {
  const std::size_t colon = address.find(L':');
  if (colon == std::wstring::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const wchar_t c = address[i];
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'+' || c == L'-' ||
          c == L'.')) {
      return false;
    }
  }
  return true;
}

bool Open(const std::wstring& command, HANDLE token, std::wstring& reason) {
  const std::wstring address = IsUrl(command) ? command : ExpandVariables(command);
  if (address.find_first_not_of(L" \t") == std::wstring::npos) {
    reason = Text(IDS_REASON_EMPTY);
    return false;
  }
  if (token != nullptr) {
    // The shell would open it as this elevated process; the user's own Explorer opens it as
    // the user. The address goes to it as its one argument.
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      reason = SystemReason(GetLastError());
      return false;
    }
    return StartProcess(token, std::wstring(windows) + L"\\explorer.exe",
                        L"\"" + address + L"\"", reason);
  }
  // The shell may hand the address to its extensions over COM, on a thread of one apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring folder = ProfileFolder(nullptr);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No box of the shell's: a failure is the log's and the balloon's, never a window in the
  // middle of typing.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpFile = address.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool opened = ShellExecuteExW(&info) != FALSE;
  if (!opened) reason = SystemReason(GetLastError());
  if (SUCCEEDED(com)) CoUninitialize();
  return opened;
}

}  // namespace

std::wstring SystemReason(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  for (wchar_t& c : text) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  while (!text.empty() && (text.back() == L' ' || text.back() == L'.')) text.pop_back();
  return text + L" (" + std::to_wstring(code) + L")";
}

bool StartLaunch(int verb, const std::wstring& command, std::wstring& reason) {
  reason.clear();
  HANDLE token = nullptr;
  if (ProcessIsElevated()) {
    token = ShellUserToken(reason);
    if (token == nullptr) return false;
  }
  const bool done = verb == static_cast<int>(LaunchVerb::kRun) ? Run(command, token, reason)
                                                               : Open(command, token, reason);
  if (token) CloseHandle(token);
  return done;
}
