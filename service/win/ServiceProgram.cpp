#include "ServiceProgram.h"

#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "CodePageWin.h"
#include "HookControl.h"
#include "NotifyIconCore.h"
#include "ProgramFolder.h"
#include "SetAsideCopies.h"
#include "ShellNotifyIcon.h"
#include "UiTexts.h"
#include "resource.h"

namespace {

const char kEditorFileName[] = "TavrelSetup.exe";

std::wstring Text(UINT id) {
  return LoadUiText(GetModuleHandleW(nullptr), id);
}

// The notification area takes the tooltip in the ANSI code page: a Chinese tooltip on a system
// whose code page has no Chinese (the /lang: switch or the setting chose it) would show as
// question marks, so there the English one stands in.
std::string TooltipText(UINT id) {
  std::string ansi;
  if (WideToAnsiText(Text(id), ansi)) return ansi;
  ansi.clear();
  WideToAnsiText(LoadUiText(GetModuleHandleW(nullptr), id, UiLanguage::kEnglish), ansi);
  return ansi;
}

void ShowTrayMenu();

// Opens the tray menu when the right button is released over the icon.
class CServiceIconHandler : public CNotifyIconHandler {
 public:
  CServiceIconHandler() { eventMask = kEventRButtonUp; }
  void OnEvent(int) override { ShowTrayMenu(); }
};

// Constructed in this order before the entry point, destroyed in reverse after it: the icon
// leaves the notification area when g_notifyIcon goes.
CShellNotifyIcon g_notifyIcon;
CServiceIconHandler g_iconHandler;
HWND g_serviceWindow = nullptr;

// The picture between replays: the T in green while the hooks run, greyed while they do not,
// as the library reports them (so a start that failed shows).
WORD RestingPicture() {
  return static_cast<WORD>(GetHookStatus() != 0 ? IDI_IDLE : IDI_STOPPED);
}

// The tooltip names the command given, whatever the library then manages.
void ServiceStart() {
  g_notifyIcon.SetTooltip(TooltipText(IDS_TOOLTIP_RUNNING).c_str());
  StartHook();
  g_notifyIcon.SetIcon(RestingPicture());
}

void ServiceStop() {
  g_notifyIcon.SetTooltip(TooltipText(IDS_TOOLTIP_STOPPED).c_str());
  EndHook();
  g_notifyIcon.SetIcon(RestingPicture());
}

void ShowTrayMenu() {
  DWORD pos = GetMessagePos();
  int x = static_cast<short>(LOWORD(pos));
  int y = static_cast<short>(HIWORD(pos));
  HMENU menu = GetSubMenu(GetMenu(g_serviceWindow), 0);
  if (!menu) return;
  bool running = GetHookStatus() != 0;
  const UINT off = MF_BYCOMMAND | MF_GRAYED | MF_DISABLED;
  const UINT on = MF_BYCOMMAND | MF_ENABLED;
  EnableMenuItem(menu, ID_SERVICE_START, running ? off : on);
  EnableMenuItem(menu, ID_SERVICE_STOP, running ? on : off);
  SetMenuDefaultItem(menu, running ? ID_SERVICE_STOP : ID_SERVICE_START, FALSE);
  TrackPopupMenu(menu, TPM_RIGHTALIGN | TPM_RIGHTBUTTON, x, y, 0, g_serviceWindow, nullptr);
}

bool IsAnsiLeadByte(unsigned char c) {
  return IsDBCSLeadByte(c) != FALSE;
}

// The service's own folder, with its backslash; empty when it cannot be told for certain.
std::string GetModuleDirectory() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A path that fills the buffer was cut short: its last backslash may then belong to a parent
  // folder, and the editor found there would be somebody else's program.
  if (length == 0 || length >= MAX_PATH) return {};
  return DirectoryOfPath(path, IsAnsiLeadByte);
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

// ShellExecuteEx can take seconds (the shell checks a downloaded program, asks its extensions),
// and this thread serves the keyboard hook: the launch runs on a thread of its own. Wine's shell
// answers at once, so that it does not block cannot be shown here.
void LaunchEditor() {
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
      EditorLaunch{dir + kEditorFileName, parameters, g_serviceWindow});
  HANDLE thread = CreateThread(nullptr, 0, LaunchEditorThread, launch.get(), 0, nullptr);
  if (thread == nullptr) return;  // a failed launch shows nothing
  launch.release();
  CloseHandle(thread);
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
      LaunchEditor();
      break;
    case ServiceCommand::kAbout:
      MessageBoxW(g_serviceWindow,
                  FormatUiText(Text(IDS_ABOUT_TEXT), {LanguageInForceText()}).c_str(),
                  Text(IDS_ABOUT_CAPTION).c_str(), MB_ICONINFORMATION | MB_OK);
      break;
    case ServiceCommand::kNone:
      break;
  }
}

LRESULT CALLBACK ServiceWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
      case WM_CREATE:
        g_notifyIcon.SetIcon(static_cast<WORD>(IDI_IDLE));
        g_notifyIcon.Attach(window, &g_iconHandler);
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
      case WM_CLOSE:
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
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
  MessageBoxW(nullptr, text.c_str(), L"TavrelService", MB_OK | MB_ICONERROR);
  return false;
}

int RunService(HINSTANCE instance) {
  if (!ProgramFolderUsable()) return 1;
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
