// The service's files: the folder it runs from, its log, and the editor it starts. Win32.
#include "ServiceFiles.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>

#include "NotifyIconCore.h"
#include "ProgramFolder.h"
#include "ServiceLog.h"
#include "UiTexts.h"

namespace {

const char kEditorFileName[] = "TavrelSetup.exe";

bool IsAnsiLeadByte(unsigned char c) {
  return IsDBCSLeadByte(c) != FALSE;
}

struct EditorLaunch {
  std::string path;
  std::string parameters;
  HWND owner;
};

DWORD WINAPI LaunchEditorThread(void* param) {
  std::unique_ptr<EditorLaunch> launch(static_cast<EditorLaunch*>(param));
  // A missing editor does nothing visible; the shell would say it cannot find the file.
  const DWORD attributes = GetFileAttributesA(launch->path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  // The shell may hand the launch to its extensions over COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // The shell may have to ask first: an editor unpacked from a downloaded archive that was not
  // unblocked carries the mark of the web, and the security prompt is the shell's own UI. The
  // launch has this thread to itself, so the prompt blocks nothing; without it the launch would
  // fail without a word. The shell's error box for an editor that cannot run comes by the same
  // way (a missing one was ruled out before).
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.hwnd = launch->owner;
  info.lpFile = launch->path.c_str();
  if (!launch->parameters.empty()) info.lpParameters = launch->parameters.c_str();
  info.nShow = SW_SHOWDEFAULT;
  ShellExecuteExA(&info);
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

}  // namespace

// The service's own folder, with its backslash; empty when it cannot be told for certain.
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

// ShellExecuteEx can take seconds (the shell checks a downloaded program, asks its extensions),
// and this thread serves the keyboard hook: the launch runs on a thread of its own. Wine's shell
// answers at once, so that it does not block cannot be shown here.
void LaunchEditor(HWND owner) {
  std::string dir = GetModuleDirectory();
  if (dir.empty()) return;
  // A language given to the service on its command line is the editor's too.
  std::string parameters;
  if (ProcessUiLanguage().source == UiLanguageSource::kCommandLine) {
    parameters = "/lang:";
    for (const wchar_t* c = UiLanguageTag(ProcessUiLanguage().language); *c; ++c) {
      parameters += static_cast<char>(*c);  // the tags are plain ASCII
    }
  }
  auto launch = std::make_unique<EditorLaunch>(
      EditorLaunch{dir + kEditorFileName, parameters, owner});
  HANDLE thread = CreateThread(nullptr, 0, LaunchEditorThread, launch.get(), 0, nullptr);
  if (thread == nullptr) return;  // a failed launch shows nothing
  launch.release();
  CloseHandle(thread);
}
