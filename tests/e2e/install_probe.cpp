// What the installer's test asks of Windows itself, one command a run; output in UTF-8:
//
//   install_probe services FOLDER   the number of running services whose program lies in FOLDER
//   install_probe hold FILE         loads the library FILE, prints "held" and keeps it loaded
//                                   until killed, as a program that the shell hook entered does
//   install_probe lock FILE         opens FILE without letting others delete or rename it, prints
//                                   "held" and keeps it open until killed
//   install_probe scan FILE MS MARKER
//                                   as a virus scanner takes a just-written program: waits for
//                                   the file MARKER, opens FILE without letting others delete
//                                   or rename it, deletes MARKER, prints "held", keeps FILE open
//                                   for MS milliseconds, then prints "released"
//   install_probe short PATH        the short (8.3) form of PATH
//   install_probe link FILE.lnk     the program a shortcut starts
//   install_probe page CAPTION TEXT waits until the top-level window CAPTION shows a control
//                                   with TEXT (the page has come), then prints the texts of its
//                                   visible controls, one a line; a check box as "[x] text" or
//                                   "[ ] text"; exit 1 when the page does not come
//   install_probe next CAPTION      presses the Next button (id 1) of the window CAPTION
//   install_probe values SUBKEY     every value of HKEY_CURRENT_USER\SUBKEY as name=value, one a
//                                   line (texts as they are, numbers in decimal); exit 1 when
//                                   the key does not exist
//   install_probe parent FOLDER     for each running service whose program lies in FOLDER, the
//                                   program file name of the process that started it
//   install_probe suspend FOLDER    suspends every thread of the services whose program lies in
//                                   FOLDER, so that they answer nothing, as a hung program
//   install_probe message CAPTION [BUTTON]
//                                   waits for a message box CAPTION, prints its text and, with a
//                                   BUTTON id (1 OK, 6 Yes, 7 No), presses that button; exit 1
//                                   when none comes
//   install_probe folder CAPTION TEXT
//                                   types TEXT into the folder field of the wizard CAPTION
//   install_probe elevated -        1 when the token of a program started here is elevated
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The processes of the services (windows of class TavrelService) whose program lies in FOLDER.
std::vector<DWORD> Services(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  const std::wstring program = folder + L"TavrelService.exe";
  std::vector<DWORD> found;
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, L"TavrelService", nullptr)) != nullptr) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) continue;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, path, &size) &&
        lstrcmpiW(path, program.c_str()) == 0)
      found.push_back(pid);
    CloseHandle(process);
  }
  return found;
}

int CountServices(const std::wstring& folder) {
  std::printf("%d\n", static_cast<int>(Services(folder).size()));
  return 0;
}

int Parents(const std::wstring& folder) {
  const std::vector<DWORD> services = Services(folder);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  std::vector<PROCESSENTRY32W> processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    processes.push_back(entry);
  CloseHandle(snapshot);
  for (DWORD service : services) {
    std::wstring parent = L"(none)";
    for (const PROCESSENTRY32W& p : processes) {
      if (p.th32ProcessID != service) continue;
      for (const PROCESSENTRY32W& q : processes)
        if (q.th32ProcessID == p.th32ParentProcessID) parent = q.szExeFile;
    }
    std::printf("%s\n", Utf8(parent).c_str());
  }
  return 0;
}

int Suspend(const std::wstring& folder) {
  const std::vector<DWORD> services = Services(folder);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  int suspended = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    bool ours = false;
    for (DWORD service : services) ours = ours || entry.th32OwnerProcessID == service;
    if (!ours) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (thread && SuspendThread(thread) != static_cast<DWORD>(-1)) ++suspended;
    if (thread) CloseHandle(thread);
  }
  CloseHandle(snapshot);
  std::printf("%d threads\n", suspended);
  return suspended > 0 ? 0 : 1;
}

int Hold(const std::wstring& file) {
  if (!LoadLibraryW(file.c_str())) {
    std::printf("cannot load %s: error %lu\n", Utf8(file).c_str(), GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

int Lock(const std::wstring& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    std::printf("cannot open %s: error %lu\n", Utf8(file).c_str(), GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

int Scan(const std::wstring& file, DWORD ms, const std::wstring& marker) {
  for (int i = 0; GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
    if (i == 1200) {
      std::printf("no %s\n", Utf8(marker).c_str());
      return 1;
    }
    Sleep(50);
  }
  // The scanner's open: reads, and lets others read and write, not delete or rename.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    std::printf("cannot open %s: error %lu\n", Utf8(file).c_str(), GetLastError());
    DeleteFileW(marker.c_str());
    return 1;
  }
  DeleteFileW(marker.c_str());
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(ms);
  CloseHandle(handle);
  std::printf("released\n");
  return 0;
}

int ShortPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  std::printf("%s\n", Utf8(buffer).c_str());
  return 0;
}

int LinkTarget(const std::wstring& file) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int status = 1;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
      wchar_t target[MAX_PATH] = {};
      if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ)) &&
          SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0))) {
        std::printf("%s\n", Utf8(target).c_str());
        status = 0;
      }
      persist->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return status;
}

struct WizardSearch {
  std::wstring caption;
  HWND found = nullptr;
};

// NSIS ends its captions with a space: the caption is compared without trailing spaces.
BOOL CALLBACK MatchWizard(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WizardSearch*>(param);
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  std::wstring caption = text;
  while (!caption.empty() && caption.back() == L' ') caption.pop_back();
  if (caption != search->caption) return TRUE;
  search->found = window;
  return FALSE;
}

// The wizard's window by its caption, waited for: the installer takes a moment to show it.
HWND FindWizard(const std::wstring& caption) {
  for (int i = 0; i < 200; ++i) {
    WizardSearch search;
    search.caption = caption;
    EnumWindows(MatchWizard, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(100);
  }
  return nullptr;
}

// GetWindowText does not ask another process's edit control for its text: WM_GETTEXT does.
void ControlText(HWND control, wchar_t (&text)[1024]) {
  text[0] = 0;
  DWORD_PTR length = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, &length);
  text[1023] = 0;
}

std::string ControlLine(HWND control) {
  wchar_t text[1024];
  ControlText(control, text);
  wchar_t cls[64] = {};
  GetClassNameW(control, cls, 64);
  std::string line = Utf8(text);
  const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  if (lstrcmpiW(cls, L"Button") == 0 && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)) {
    const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    line = (checked ? "[x] " : "[ ] ") + line;
  }
  return line;
}

struct PageTexts {
  std::wstring awaited;
  bool seen = false;
  std::vector<std::string> lines;
};

BOOL CALLBACK CollectControl(HWND control, LPARAM param) {
  auto* page = reinterpret_cast<PageTexts*>(param);
  if (!IsWindowVisible(control)) return TRUE;
  wchar_t text[1024];
  ControlText(control, text);
  if (text[0] == 0) return TRUE;
  if (page->awaited == text) page->seen = true;
  page->lines.push_back(ControlLine(control));
  return TRUE;
}

int Page(const std::wstring& caption, const std::wstring& awaited) {
  HWND window = FindWizard(caption);
  if (!window) return 1;
  for (int i = 0; i < 200; ++i) {
    PageTexts page;
    page.awaited = awaited;
    EnumChildWindows(window, CollectControl, reinterpret_cast<LPARAM>(&page));
    if (page.seen) {
      for (const std::string& line : page.lines) std::printf("%s\n", line.c_str());
      return 0;
    }
    Sleep(100);
  }
  return 1;
}

int Next(const std::wstring& caption) {
  HWND window = FindWizard(caption);
  HWND button = window ? GetDlgItem(window, IDOK) : nullptr;
  if (!button) return 1;
  PostMessageW(button, BM_CLICK, 0, 0);
  return 0;
}

struct MessageSearch {
  std::wstring caption;
  HWND found = nullptr;
};

// A message box: a dialog with the caption whose text is the static control 0xFFFF. The
// wizard has the caption too, and statics of that id, but its pages are dialogs inside it.
BOOL CALLBACK MatchMessage(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<MessageSearch*>(param);
  if (!IsWindowVisible(window) || !GetDlgItem(window, 0xFFFF)) return TRUE;
  if (FindWindowExW(window, nullptr, L"#32770", nullptr)) return TRUE;
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  std::wstring caption = text;
  while (!caption.empty() && caption.back() == L' ') caption.pop_back();
  if (caption != search->caption) return TRUE;
  search->found = window;
  return FALSE;
}

int Message(const std::wstring& caption, int button) {
  for (int i = 0; i < 300; ++i) {
    MessageSearch search;
    search.caption = caption;
    EnumWindows(MatchMessage, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      wchar_t text[1024];
      ControlText(GetDlgItem(search.found, 0xFFFF), text);
      std::printf("%s\n", Utf8(text).c_str());
      std::fflush(stdout);
      if (button != 0) {
        HWND control = GetDlgItem(search.found, button);
        if (!control) return 1;
        PostMessageW(control, BM_CLICK, 0, 0);
      }
      return 0;
    }
    Sleep(100);
  }
  return 1;
}

BOOL CALLBACK FindEdit(HWND control, LPARAM param) {
  wchar_t cls[64] = {};
  GetClassNameW(control, cls, 64);
  if (!IsWindowVisible(control) || lstrcmpiW(cls, L"Edit") != 0) return TRUE;
  *reinterpret_cast<HWND*>(param) = control;
  return FALSE;
}

int SetFolder(const std::wstring& caption, const std::wstring& text) {
  HWND window = FindWizard(caption);
  if (!window) return 1;
  for (int i = 0; i < 100; ++i) {
    HWND edit = nullptr;
    EnumChildWindows(window, FindEdit, reinterpret_cast<LPARAM>(&edit));
    if (edit) {
      DWORD_PTR result = 0;
      SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                          SMTO_ABORTIFHUNG, 2000, &result);
      return 0;
    }
    Sleep(100);
  }
  return 1;
}

int Elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 1;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL read =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  if (!read) return 1;
  std::printf("%d\n", elevation.TokenIsElevated ? 1 : 0);
  return 0;
}

int Values(const std::wstring& subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return 1;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameSize = 256;
    BYTE data[4096];
    DWORD dataSize = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
      break;
    std::string value;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      data[dataSize] = 0;
      data[dataSize + 1] = 0;
      value = Utf8(reinterpret_cast<const wchar_t*>(data));
    } else if (type == REG_DWORD && dataSize == 4) {
      DWORD number = 0;
      CopyMemory(&number, data, 4);
      value = std::to_string(number);
    } else {
      value = "(type " + std::to_string(type) + ")";
    }
    std::printf("%s=%s\n", Utf8(name).c_str(), value.c_str());
  }
  RegCloseKey(key);
  return 0;
}

}  // namespace

int main() {
  // The wide command line: folders need not be spelt in the ANSI code page.
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3) {
    std::fprintf(stderr, "usage: install_probe COMMAND ARGUMENT...\n");
    return 2;
  }
  const std::string command = Utf8(argv[1]);
  const std::wstring argument = argv[2];
  if (command == "page" && argc == 4) return Page(argument, argv[3]);
  if (command == "services") return CountServices(argument);
  if (command == "hold") return Hold(argument);
  if (command == "lock") return Lock(argument);
  if (command == "link") return LinkTarget(argument);
  if (command == "short") return ShortPath(argument);
  if (command == "scan" && argc == 5)
    return Scan(argument, static_cast<DWORD>(_wtoi(argv[3])), argv[4]);
  if (command == "next") return Next(argument);
  if (command == "values") return Values(argument);
  if (command == "parent") return Parents(argument);
  if (command == "elevated") return Elevated();
  if (command == "suspend") return Suspend(argument);
  if (command == "message") return Message(argument, argc > 3 ? _wtoi(argv[3]) : 0);
  if (command == "folder" && argc == 4) return SetFolder(argument, argv[3]);
  std::fprintf(stderr, "install_probe: unknown command %s\n", command.c_str());
  return 2;
}
