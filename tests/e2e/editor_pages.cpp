// Opens every dialog and message box of the editor, and the service's About box, one after
// another in one language, and holds each open until the screenshot of it is taken: for
// tests/e2e/editor_pages.sh, which a person then looks at (texts readable, nothing cut off).
//
//   editor_pages FOLDER LANGUAGE SIGNALS
//
// FOLDER holds the programs; LANGUAGE is a tag such as zh-CN, passed as /lang:; for each page the
// program makes SIGNALS\NAME.ready and waits until the script has taken its shot and removed it.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "KeyChord.h"
#include "MappingText.h"
#include "SchemeFormat.h"
#include "service_e2e_support.h"

namespace {

std::string g_signals;

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

struct Search {
  DWORD process;
  std::vector<HWND> known;
  HWND found = nullptr;
  const wchar_t* cls;
};

BOOL CALLBACK FindNew(HWND window, LPARAM arg) {
  auto* search = reinterpret_cast<Search*>(arg);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process || !IsWindowVisible(window)) return TRUE;
  wchar_t cls[64] = {};
  GetClassNameW(window, cls, 64);
  if (std::wstring(cls) != search->cls) return TRUE;
  for (HWND k : search->known) {
    if (k == window) return TRUE;
  }
  search->found = window;
  return FALSE;
}

std::vector<HWND> g_open;  // the editor's windows shown so far and still open

// The next window of the process that was not open before; null after ten seconds.
HWND AwaitNew(DWORD process, const wchar_t* cls = L"#32770") {
  for (int i = 0; i < 200; ++i) {
    Search search{process, g_open, nullptr, cls};
    EnumWindows(FindNew, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      Sleep(300);  // drawn
      g_open.push_back(search.found);
      return search.found;
    }
    Sleep(50);
  }
  return nullptr;
}

// Real input through the X server (xdotool); Wine cannot wait for a Unix program, so a pause
// follows.
void Xdo(const std::string& arguments) {
  std::string line = "/usr/bin/xdotool " + arguments;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  Sleep(700);
}

void Shot(const char* name) {
  const std::string ready = g_signals + "\\" + name + ".ready";
  WriteFileBytes(ready, {});
  for (int i = 0; i < 600 && GetFileAttributesA(ready.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(50);
  }
}

void Close(HWND window) {
  PostMessageW(window, WM_CLOSE, 0, 0);
  for (int i = 0; i < 200 && IsWindow(window); ++i) Sleep(50);
  std::erase(g_open, window);
}

void Click(HWND dialog, int id) {
  PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// A page opened by `open`: shot and, unless kept, closed.
HWND Page(const char* name, DWORD process, const std::function<void()>& open, bool keep = false) {
  open();
  const HWND window = AwaitNew(process);
  if (!window) {
    std::fprintf(stderr, "editor_pages: no window for %s\n", name);
    return nullptr;
  }
  Shot(name);
  if (!keep) Close(window);
  return window;
}

PROCESS_INFORMATION Start(const std::string& folder, const std::string& program,
                          const std::string& language) {
  std::string line = "\"" + folder + "\\" + program + "\" /lang:" + language;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
    std::fprintf(stderr, "editor_pages: cannot start %s\n", line.c_str());
  }
  return pi;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: editor_pages FOLDER LANGUAGE SIGNALS\n");
    return 2;
  }
  const std::string folder = argv[1], language = argv[2];
  g_signals = argv[3];
  const std::string schemes = folder + "\\Schemes\\";
  CreateDirectoryA(schemes.c_str(), nullptr);
  const std::vector<KeyMapping> mappings = {
      {PackChord({'D', kModCtrl}), {PackChord({0x24, 0}), PackChord({0x23, kModShift}), PackChord({0x2E, 0})},
       "Delete the current line"},
      {PackChord({0x71, 0}), {PackChord({0x24, kModCtrl})}, "Go to the top"},
      {PackChord({'K', kModCtrl | kModShift}),
       {PackChord({0x24, 0}), PackChord({0x23, kModShift}), PackChord({'C', kModCtrl}),
        PackChord({0x23, 0}), PackChord({0x24, kModShift}), PackChord({'V', kModCtrl})},
       ""},
      {TextSource({'M', kModCtrl | kModShift}), TextTargets(u"Kind regards,\nA. Person"), ""},
      {PackChord({0x72, 0}), {}, ""},
      {LaunchSource({'T', kModCtrl | kModAlt}),
       LaunchTargets(LaunchVerb::kRun, u"wt.exe -d %USERPROFILE%"), "Terminal"}};
  WriteFileBytes(schemes + "Notepad.kbs", EncodeSchemeBytes("notepad.exe", mappings));
  WriteFileBytes(schemes + "Z damaged.kbs", {1, 2, 3});

  const PROCESS_INFORMATION editor = Start(folder, "TavrelSetup.exe", language);
  const DWORD id = editor.dwProcessId;
  const HWND main = AwaitNew(id);
  if (!main) return 1;
  Shot("1-main");
  Page("2-about", id, [&] { PostMessageW(main, WM_SYSCOMMAND, 0x0010, 0); });
  if (HWND name = Page("3-name", id, [&] { Click(main, 1007); }, true)) {
    Page("4-name-empty", id, [&] { Click(name, IDOK); });
    SendMessageW(GetDlgItem(name, 1017), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Notepad"));
    Page("5-scheme-exists", id, [&] { Click(name, IDOK); });
    std::erase(g_open, name);
  }
  if (HWND mapping = Page("6-mapping", id, [&] { Click(main, 1012); }, true)) {
    Page("7-mapping-no-key", id, [&] { Click(mapping, IDOK); });
    Close(mapping);
  }
  if (HWND mapping = Page("6a-run", id, [&] { Click(main, 1012); }, true)) {
    // The fifth kind: a run whose program is not here and its question, then an open.
    SendMessageW(GetDlgItem(mapping, 1009), HKM_SETHOTKEY,
                 MAKEWORD('T', HOTKEYF_CONTROL | HOTKEYF_ALT), 0);
    SendMessageW(GetDlgItem(mapping, 1180), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(mapping, 1184), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"wt.exe -d %USERPROFILE%"));
    Sleep(300);
    Shot("6b-run-filled");
    Page("6c-program-not-found", id, [&] { Click(mapping, IDOK); });
    SendMessageW(GetDlgItem(mapping, 1182), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(mapping, 1184), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"https://example.org/help"));
    Sleep(300);
    Shot("6d-open");
    SendMessageW(GetDlgItem(mapping, 1184), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    Page("6e-address-empty", id, [&] { Click(mapping, IDOK); });
    Close(mapping);
  }
  Page("8-select-mapping", id, [&] { Click(main, 1013); });
  {
    // The list's third row, then the dialog that edits it, the question before a mapping to
    // nothing and the one before a delete.
    const HWND list = GetDlgItem(main, 1015);
    for (int i = 0; i < 2; ++i) SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    if (HWND mapping = Page("8a-modify", id, [&] { Click(main, 1013); }, true)) {
      for (int i = 0; i < 6; ++i) {
        SendMessageW(GetDlgItem(mapping, 1015), LB_SETCURSEL, 0, 0);
        SendMessageW(mapping, WM_COMMAND, MAKEWPARAM(1019, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(mapping, 1019)));
      }
      Page("8b-no-targets", id, [&] { Click(mapping, IDOK); });
      Close(mapping);
    }
    Page("8c-delete-mapping", id, [&] { Click(main, 1014); });
  }
  Page("9-delete-scheme", id, [&] { Click(main, 1011); });
  {
    // The index held by another program: the save goes through, its rebuild cannot.
    const std::string index = schemes + "Schemes.lst";
    const HANDLE held = CreateFileA(index.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    SendMessageW(GetDlgItem(main, 1001), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"notepad2.exe"));
    Page("10-file-error", id, [&] { Click(main, IDOK); });
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  }
  SendMessageW(GetDlgItem(main, 1001), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"notepad3.exe"));
  Page("11-save-changes", id, [&] { Click(main, IDCANCEL); });
  SendMessageW(GetDlgItem(main, 1001), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"notepad2.exe"));
  Page("12-damaged", id, [&] {
    const HWND combo = GetDlgItem(main, 1002);
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(1002, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  });
  TerminateProcess(editor.hProcess, 0);
  CloseHandle(editor.hProcess);
  CloseHandle(editor.hThread);

  g_open.clear();
  const PROCESS_INFORMATION service = Start(folder, "TavrelService.exe", language);
  HWND serviceWindow = nullptr;
  for (int i = 0; i < 200 && !serviceWindow; ++i) {
    HWND w = nullptr;
    while ((w = FindWindowExW(nullptr, w, L"TavrelService", nullptr)) != nullptr) {
      DWORD p = 0;
      GetWindowThreadProcessId(w, &p);
      if (p == service.dwProcessId) serviceWindow = w;
    }
    if (!serviceWindow) Sleep(50);
  }
  if (serviceWindow) {
    Page("13-service-about", service.dwProcessId,
         [&] { PostMessageW(serviceWindow, WM_COMMAND, 40005, 0); });
    // The tray menu opens only on a real right-click on the icon; a click that opens nothing (as
    // the first on a fresh desktop was seen to) is made again.
    const std::vector<POINT> icons = e2e::TrayIcons(e2e::IsAnyPicture);
    for (int attempt = 0; attempt < 4 && !icons.empty(); ++attempt) {
      Xdo("mousemove " + std::to_string(icons.front().x) + " " + std::to_string(icons.front().y) +
          " click 3");
      if (e2e::FindMenu(service.dwProcessId)) {
        Sleep(500);
        Shot("14-tray-menu");
        Xdo("key Escape");
        break;
      }
    }
    PostMessageW(serviceWindow, WM_CLOSE, 0, 0);
    WaitForSingleObject(service.hProcess, 5000);
  }
  CloseHandle(service.hProcess);
  CloseHandle(service.hThread);
  return 0;
}
