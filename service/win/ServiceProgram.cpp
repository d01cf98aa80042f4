#include "ServiceProgram.h"

#include <objbase.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <set>
#include <string>

#include "CodePageWin.h"
#include "HookControl.h"
#include "NotifyIconCore.h"
#include "ProgramLauncher.h"
#include "ProgramFolder.h"
#include "ServiceFiles.h"
#include "ServiceInstance.h"
#include "ServiceLog.h"
#include "SchemeTextIds.h"
#include "ServicePause.h"
#include "SetAsideCopies.h"
#include "ShellNotifyIcon.h"
#include "TavrelVersion.h"
#include "UiMessageBox.h"
#include "UiTexts.h"
#include "resource.h"

namespace {

// How often the index is checked for programs that moved behind a junction or a drive mapping.
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 60 * 1000;

std::wstring Text(UINT id) {
  return LoadUiText(GetModuleHandleW(nullptr), id);
}

// The notification area takes the tooltip in the ANSI code page. A tooltip that the code page
// cannot hold (a Japanese one on a Chinese system, chosen by /lang: or the setting) would show as
// question marks, so there the English one stands in; a sign that the code page lacks (the ×
// of a count) becomes a plain x. count fills a %u of the text.
std::string TooltipText(UINT id, unsigned count = 0) {
  std::wstring english;
  for (const UiLanguage language : {ProcessUiLanguage().language, UiLanguage::kEnglish}) {
    wchar_t text[128] = {};
    std::swprintf(text, 128, LoadUiText(GetModuleHandleW(nullptr), id, language).c_str(), count);
    std::string ansi;
    if (WideToAnsiText(text, ansi)) return ansi;
    english = text;
  }
  char narrow[kNotifyTipSize] = {};
  const int n = WideCharToMultiByte(CP_ACP, 0, english.c_str(), -1, narrow, sizeof narrow - 1, "x",
                                    nullptr);
  return n > 0 ? std::string(narrow) : std::string();
}

// How many times the watchdog had to put the keyboard hook in again since the service started.
unsigned g_hookRestores = 0;

void ShowTrayMenu(int x, int y);

// Opens the tray menu where the shell says the icon is: on the menu request of a shell of
// version 4 (the right button's release, the context-menu key, Enter on the icon chosen with
// Win+B), else on the right button's release, at the place of that message.
class CServiceIconHandler : public CNotifyIconHandler {
 public:
  CServiceIconHandler() { eventMask = kEventRButtonUp | kEventMenu; }
  void OnEvent(int) override {
    const DWORD pos = GetMessagePos();
    ShowTrayMenu(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
  }
  void OnMenu(int x, int y) override { ShowTrayMenu(x, y); }
};

// Constructed in this order before the entry point, destroyed in reverse after it: the icon
// leaves the notification area when g_notifyIcon goes.
CShellNotifyIcon g_notifyIcon;
CServiceIconHandler g_iconHandler;
HWND g_serviceWindow = nullptr;

// The picture between replays: the T in green while the hooks run, greyed while they do not,
// as the library reports them (so a start that failed shows), with a pause sign while paused.
WORD RestingPicture() {
  if (GetHookStatus() == 0) return IDI_STOPPED;
  return static_cast<WORD>(RemapPaused() ? IDI_PAUSED : IDI_IDLE);
}

std::wstring Widen(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

std::string RunningTooltip() {
  if (RemapPaused()) return TooltipText(IDS_TOOLTIP_PAUSED);
  if (g_hookRestores == 0) return TooltipText(IDS_TOOLTIP_RUNNING);
  return TooltipText(IDS_TIP_RUNNING_RESTORED, g_hookRestores);
}


void OnHookRestored(WPARAM unseenMs, LPARAM quietMs) {
  ++g_hookRestores;
  if (GetHookStatus() != 0) g_notifyIcon.SetTooltip(RunningTooltip().c_str());
  wchar_t line[512];
  std::swprintf(line, 512, Text(IDS_LOG_RESTORED).c_str(), LocalTimeText().c_str(),
                g_hookRestores, Widen(Seconds(static_cast<std::uint32_t>(unseenMs))).c_str(),
                Widen(Seconds(static_cast<std::uint32_t>(quietMs))).c_str());
  WriteLogLine(line);
}

// The library let go of what a replay that went in only in part had pressed.
void OnReplayCut(WPARAM inserted, LPARAM total) {
  wchar_t line[512];
  std::swprintf(line, 512, Text(IDS_LOG_REPLAY_CUT).c_str(), LocalTimeText().c_str(),
                static_cast<unsigned>(inserted), static_cast<unsigned>(total));
  WriteLogLine(line);
}

// A launch that failed: a line each time, a balloon the first time for each command (a chord
// pressed again and again must not bring one balloon after another).
void OnLaunchFailed() {
  static std::set<std::wstring> told;
  for (const LaunchFailure& f : TakeLaunchFailures()) {
    const UINT id = f.verb == 0 ? IDS_LOG_LAUNCH_DROPPED
                                : f.verb == 1 ? IDS_LOG_RUN_FAILED : IDS_LOG_OPEN_FAILED;
    WriteLogLine(FormatUiText(Text(id), {LocalTimeText(), f.command, f.reason}));
    if (!told.insert(f.command).second) continue;
    const std::wstring shown = f.command.size() > 120 ? f.command.substr(0, 120) + L"…" : f.command;
    g_notifyIcon.ShowBalloon(Text(IDS_BALLOON_LAUNCH_TITLE).c_str(),
                             FormatUiText(Text(IDS_BALLOON_LAUNCH_TEXT), {shown}).c_str(),
                             NIIF_WARNING);
  }
}

void ServiceStop();

void OnHookLost() {
  wchar_t line[512];
  std::swprintf(line, 512, Text(IDS_LOG_LOST).c_str(), LocalTimeText().c_str());
  WriteLogLine(line);
  ServiceStop();
}

// The library's word that all remapping went off or on again; a word from before a stop is
// passed over.
void OnRemapPaused(bool paused) {
  if (GetHookStatus() == 0) return;
  NoteRemapPaused(paused);
  g_notifyIcon.SetTooltip(RunningTooltip().c_str());
  g_notifyIcon.SetIcon(RestingPicture());
}

// The tooltip names the command given, whatever the library then manages. Every start reads
// the pause chord again and is unpaused.
void ServiceStart() {
  const std::wstring refused = ApplyPauseKey(LocalTimeText());
  if (!refused.empty()) WriteLogLine(refused);
  g_notifyIcon.SetTooltip(RunningTooltip().c_str());
  StartHook();
  g_notifyIcon.SetIcon(RestingPicture());
}

void ServiceStop() {
  NoteRemapPaused(false);
  g_notifyIcon.SetTooltip(TooltipText(IDS_TOOLTIP_STOPPED).c_str());
  EndHook();
  g_notifyIcon.SetIcon(RestingPicture());
}

// The shell's notifications are sent messages, which the menu's own loop also dispatches: a
// second request while the menu is open (Enter is reported twice by some shells) must not
// start a menu inside the menu.
bool g_menuOpen = false;

void ShowTrayMenu(int x, int y) {
  if (g_menuOpen) return;
  HMENU menu = GetSubMenu(GetMenu(g_serviceWindow), 0);
  if (!menu) return;
  bool running = GetHookStatus() != 0;
  const UINT off = MF_BYCOMMAND | MF_GRAYED | MF_DISABLED;
  const UINT on = MF_BYCOMMAND | MF_ENABLED;
  EnableMenuItem(menu, ID_SERVICE_START, running ? off : on);
  EnableMenuItem(menu, ID_SERVICE_STOP, running ? on : off);
  SetMenuDefaultItem(menu, running ? ID_SERVICE_STOP : ID_SERVICE_START, FALSE);
  ShowPauseInMenu(menu, running);
  g_menuOpen = true;
  TrackPopupMenu(menu, TPM_RIGHTALIGN | TPM_RIGHTBUTTON, x, y, 0, g_serviceWindow, nullptr);
  g_menuOpen = false;
}






void OnServiceCommand(WPARAM wParam) {
  switch (ServiceCommandFor(wParam)) {
    case ServiceCommand::kStart:
      ServiceStart();
      break;
    case ServiceCommand::kStop:
      ServiceStop();
      break;
    case ServiceCommand::kExit:
      PostMessageW(g_serviceWindow, WM_CLOSE, 0, 0);
      break;
    case ServiceCommand::kSetup:
      LaunchEditor(g_serviceWindow);
      break;
    case ServiceCommand::kPause:
      TogglePause();
      break;
    case ServiceCommand::kAbout: {
      wchar_t restored[128];
      std::swprintf(restored, 128, Text(IDS_ABOUT_RESTORED).c_str(), g_hookRestores);
      const std::wstring text =
          FormatUiText(Text(IDS_ABOUT_TEXT), {LanguageInForceText(), L"" TAVREL_VERSION_TEXT}) +
          L"\r\n" + restored + L"\r\n" + PauseAboutText();
      UiMessageBox(g_serviceWindow, text.c_str(), Text(IDS_ABOUT_CAPTION).c_str(),
                   MB_ICONINFORMATION | MB_OK);
      break;
    }
    case ServiceCommand::kNone:
      break;
  }
}

LRESULT CALLBACK ServiceWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == AlreadyRunningMessage() && message != 0) {
      g_notifyIcon.ShowBalloon(L"", Text(IDS_ALREADY_RUNNING).c_str(), NIIF_INFO);
      return 0;
    }
    switch (message) {
      case WM_CREATE:
        g_notifyIcon.SetIcon(static_cast<WORD>(IDI_IDLE));
        g_notifyIcon.Attach(window, &g_iconHandler);
        // While the lock screen or the secure desktop is in front, or another session has the
        // console, the hook sees no keys: a modifier let go there is missed.
        WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
        SetTimer(window, kRefreshTimer, kRefreshMs, nullptr);
        return 0;
      case WM_TIMER:
        if (wParam == kRefreshTimer) RefreshSchemeIndex();
        return 0;
      case WM_WTSSESSION_CHANGE:
        if (wParam == WTS_SESSION_UNLOCK || wParam == WTS_CONSOLE_CONNECT ||
            wParam == WTS_REMOTE_CONNECT) {
          ResyncHook();
        } else if (wParam == WTS_SESSION_LOCK) {
          // A key held as another would stay down behind the lock screen, whose keys the hook
          // does not hear. A release that no longer goes in is sent again at the unlock.
          ReleaseHeldKeys();
        }
        return 0;
      case WM_POWERBROADCAST:
        // Windows may have dropped the hook while the machine went to sleep or woke up.
        if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) ResyncHook();
        return TRUE;
      case kHookRestored:
        OnHookRestored(wParam, lParam);
        return 0;
      case kHookLost:
        OnHookLost();
        return 0;
      case kHookHung:  // the stop gives the hung thread up; Start makes new threads
        WriteLogLine(FormatUiText(Text(IDS_LOG_HUNG), {LocalTimeText()}));
        ServiceStop();
        return 0;
      case WM_COMMAND:
        OnServiceCommand(wParam);
        return 0;
      case WM_USER + 1:
        g_notifyIcon.SetIcon(static_cast<WORD>(IDI_REPLAY));
        return 0;
      case WM_USER + 2:
        g_notifyIcon.SetIcon(RestingPicture());
        return 0;
      case WM_USER + 5:  // a replay went in only in part
        OnReplayCut(wParam, lParam);
        return 0;
      case WM_USER + 6:  // all remapping paused
      case WM_USER + 7:  // and on again
        OnRemapPaused(message == WM_USER + 6);
        return 0;
      case WM_USER + 8:  // a launch waits (whoever posted this, only the hook's are started)
        StartWaitingLaunches(window);
        return 0;
      case kLaunchFailed:
        OnLaunchFailed();
        return 0;
      case WM_CLOSE:
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        WTSUnRegisterSessionNotification(window);
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
  } catch (...) {
    // Nothing may leave a window procedure; the message simply has no effect.
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}


}  // namespace

HWND CreateServiceWindow(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ServiceWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_IDLE));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_IDLE), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"TavrelService";
  RegisterClassExW(&wc);

  // The menu of the language in force, taken by language explicitly (the class menu would be
  // whichever language the system's look-up prefers).
  const auto* menuTemplate =
      FindUiTemplate(instance, UiTemplate::kMenu, IDM_SERVICE, ProcessUiLanguage().language);
  HMENU menu = menuTemplate ? LoadMenuIndirectW(menuTemplate) : nullptr;
  HWND window =
      CreateWindowExW(0, L"TavrelService", L"TavrelService", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 200, 200, nullptr, menu, instance, nullptr);
  if (window) {
    g_serviceWindow = window;
    ServiceInstance::AcceptFrom(window);
  } else if (menu) {
    DestroyMenu(menu);
  }
  return window;
}

// A folder that the ANSI code page cannot spell holds no Schemes folder that the library could
// open: rather than run with no schemes, the service names the folder and ends.
bool ProgramFolderUsable() {
  const std::wstring folder = UnspellableProgramFolder();
  if (folder.empty()) return true;
  const std::wstring text =
      FormatUiText(Text(IDS_FOLDER_UNSPELLABLE), {folder, std::to_wstring(GetACP())});
  UiMessageBox(nullptr, text.c_str(), Text(IDS_PROGRAM_NAME).c_str(), MB_OK | MB_ICONERROR);
  return false;
}

int RunService(HINSTANCE instance) {
  if (!ProgramFolderUsable()) return 1;
  ServiceInstance folderClaim;
  if (!folderClaim.Claim()) return 0;
  // Copies of the programs that an upgrade or uninstall had to move aside while other programs
  // still held them; by now most holders have ended.
  RemoveSetAsideCopies(GetModuleDirectory());
  // No window: no hooks, no icon, no message.
  if (!CreateServiceWindow(instance)) return 0;
  ServiceStart();

  MSG msg{};
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) {
      ServiceStop();
      return 0;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (GetHookStatus() != 0) ServiceStop();
  return static_cast<int>(msg.wParam);
}
