#include "DialogLayer.h"

#include <commctrl.h>

#include <exception>
#include <utility>

#include "CodePageWin.h"
#include "FileError.h"
#include "SchemeTextIds.h"
#include "UiMessageBox.h"
#include "UiTexts.h"
#include "resource.h"

CApplication* CApplication::current_ = nullptr;
CModalDialog* CModalDialog::active_ = nullptr;

namespace {

// The editor's one name, the caption of all its boxes; the program's base name only when its
// table has none.
std::wstring ProgramName() {
  std::wstring name = UiText(IDS_PROGRAM_NAME);
  if (!name.empty()) return name;
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  name.assign(path, length < MAX_PATH ? length : 0);
  const std::size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name.empty() ? std::wstring(L"TavrelSetup") : name;
}

HWND BoxOwner() {
  if (CModalDialog* dialog = CModalDialog::Active(); dialog && dialog->Hwnd()) return dialog->Hwnd();
  return ::GetActiveWindow();
}

HINSTANCE ProgramInstance() {
  CApplication* app = CApplication::Current();
  return app && app->Instance() ? app->Instance() : ::GetModuleHandleW(nullptr);
}

// The verb of a FileError operation in the box's language.
std::wstring OperationText(const std::string& operation) {
  if (operation == "create") return UiText(IDS_OPERATION_CREATE);
  if (operation == "write") return UiText(IDS_OPERATION_WRITE);
  if (operation == "replace") return UiText(IDS_OPERATION_REPLACE);
  if (operation == "save") return UiText(IDS_OPERATION_SAVE);
  return AnsiToWide(operation);
}

std::wstring SystemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, SystemMessageLanguage(ProcessUiLanguage().language),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length && buffer) text.assign(buffer, length);
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) text = FormatUiText(UiText(IDS_SYSTEM_ERROR), {std::to_wstring(code)});
  return text;
}

// The scheme code's reasons for failures that are not system errors, in the box's language.
std::wstring ReasonText(const std::string& reason) {
  struct Known {
    const char* start;
    UINT text;
  };
  static constexpr Known kKnown[] = {
      {"the application path is longer than 254 bytes", IDS_REASON_PATH_TOO_LONG},
      {"the scheme is too large", IDS_REASON_SCHEME_TOO_LARGE},
  };
  for (const Known& known : kKnown) {
    if (reason.rfind(known.start, 0) == 0) return UiText(known.text);
  }
  return AnsiToWide(reason);
}

// Before it is first shown, a dialog goes to the middle of its owner, or of the work area of
// its monitor when it has none, and stays inside that work area.
void CenterOverOwner(HWND dialog) {
  const HWND owner = ::GetWindow(dialog, GW_OWNER);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (!::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTOPRIMARY),
                         &monitor)) {
    return;
  }
  const RECT area = monitor.rcWork;
  RECT around = area;
  if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &around);
  RECT own;
  ::GetWindowRect(dialog, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  int x = around.left + (around.right - around.left - width) / 2;
  int y = around.top + (around.bottom - around.top - height) / 2;
  if (x + width > area.right) x = area.right - width;
  if (y + height > area.bottom) y = area.bottom - height;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

CApplication::CApplication() { current_ = this; }

std::wstring CApplication::Title() const { return ProgramName(); }

CApplication::~CApplication() {
  if (current_ == this) current_ = nullptr;
}

int CApplication::Run(HINSTANCE instance) {
  instance_ = instance;
  InitInstance();
  return ExitInstance();
}

CModalDialog::~CModalDialog() {
  if (hwnd_) {
    // The window must not reach a half-destroyed object.
    ::SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    ::DestroyWindow(hwnd_);
  }
  if (active_ == this) active_ = outer_;
}

INT_PTR CModalDialog::DoModal(HWND owner) {
  const HINSTANCE instance = ProgramInstance();
  ended_ = false;
  result_ = IDCANCEL;
  outer_ = active_;
  active_ = this;  // boxes shown during WM_INITDIALOG already belong to this dialog

  const bool disableOwner = owner && ::IsWindowEnabled(owner);
  if (disableOwner) ::EnableWindow(owner, FALSE);
  const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(
      FindUiTemplate(instance, UiTemplate::kDialog, static_cast<UINT>(templateId_), ProcessUiLanguage().language));
  const HWND created =
      dialogTemplate ? ::CreateDialogIndirectParamW(instance, dialogTemplate, owner, DialogProc,
                                                    reinterpret_cast<LPARAM>(this))
                     : nullptr;
  if (!created) {
    if (disableOwner) ::EnableWindow(owner, TRUE);
    active_ = outer_;
    return -1;
  }
  if (!ended_ && !::IsWindowVisible(hwnd_)) ::ShowWindow(hwnd_, SW_SHOWNORMAL);

  MSG msg;
  while (!ended_) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // WM_QUIT ends this loop and every outer one.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (PreTranslateMessage(msg)) continue;
    if (::IsDialogMessageW(hwnd_, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }

  // The owner is enabled before the dialog goes, so that the activation returns to it.
  if (disableOwner) ::EnableWindow(owner, TRUE);
  if (owner && ::GetActiveWindow() == hwnd_) ::SetActiveWindow(owner);
  ::SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
  ::DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  active_ = outer_;
  return result_;
}

void CModalDialog::EndDialog(INT_PTR result) {
  ended_ = true;
  result_ = result;
  // Wakes the loop when the request came in a sent message, which GetMessage handles inside.
  if (hwnd_) ::PostMessageW(hwnd_, WM_NULL, 0, 0);
}

void CModalDialog::FocusItem(int id) const {
  ::SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
}

bool CModalDialog::PreTranslateMessage(MSG& msg) {
  return msg.message == WM_HELP;
}

INT_PTR CALLBACK CModalDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CModalDialog* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<CModalDialog*>(lParam);
    ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  } else {
    self = reinterpret_cast<CModalDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  if (!self) return FALSE;
  // Nothing may leave a dialog procedure: a command that fails ends, the dialog goes on.
  try {
    return self->Dispatch(message, wParam, lParam);
  } catch (const FileError& error) {
    ShowFileErrorBox(IDS_DOING_FILE, error);
  } catch (const std::exception&) {
    AppErrorBox(IDS_COMMAND_FAILED);
  }
  return TRUE;
}

INT_PTR CModalDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CenterOverOwner(hwnd_);
      return OnInitDialog();
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK) {
        OnOK();
        return TRUE;
      }
      if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
      }
      return OnCommand(id, HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    }
    case WM_HELP:
      return TRUE;  // there is no help to open
    default: {
      INT_PTR result = FALSE;
      return OnMessage(message, wParam, lParam, result) ? result : FALSE;
    }
  }
}

// Through the scheme code's own conversion, so that the editor stores exactly what the scheme
// tool and the library read back, whatever code page the system runs.
std::wstring AnsiToWide(const std::string& text) {
  std::wstring wide;
  AnsiToWideText(text, wide, false);
  return wide;
}

std::string WideToAnsi(const std::wstring& text, bool* lossy) {
  std::string ansi;
  const bool exact = WideToAnsiText(text, ansi);
  if (lossy) *lossy = !exact;
  return ansi;
}

std::wstring GetItemText(HWND dialog, int id) {
  const HWND item = ::GetDlgItem(dialog, id);
  const int length = item ? ::GetWindowTextLengthW(item) : 0;
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = item ? ::GetWindowTextW(item, text.data(), length + 1) : 0;
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

bool GetItemAnsi(HWND dialog, int id, std::string& out) {
  bool lossy = false;
  std::string text = WideToAnsi(GetItemText(dialog, id), &lossy);
  if (lossy) return false;
  out = std::move(text);
  return true;
}

void SetItemAnsi(HWND dialog, int id, const std::string& text) {
  ::SetDlgItemTextW(dialog, id, AnsiToWide(text).c_str());
}

std::wstring UiText(UINT id) {
  return LoadUiText(ProgramInstance(), id);
}

// The mapping dialog's and list's texts, as the rest: the table of the language in force.
std::wstring ResourceText(UINT id) {
  return UiText(id);
}

void AppMessageBox(const wchar_t* text) {
  UiMessageBox(BoxOwner(), text, ProgramName().c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void AppMessageBox(UINT textId) {
  AppMessageBox(UiText(textId).c_str());
}

void AppErrorBox(UINT textId) {
  UiMessageBox(BoxOwner(), UiText(textId).c_str(), ProgramName().c_str(), MB_OK | MB_ICONERROR);
}

int AppQuestionBox(const wchar_t* text) {
  return UiMessageBox(BoxOwner(), text, ProgramName().c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
}

int AppQuestionBox(UINT textId) {
  return AppQuestionBox(UiText(textId).c_str());
}

bool ConfirmBox(HWND owner, const wchar_t* text) {
  return UiMessageBox(owner, text, ProgramName().c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

bool ConfirmBox(HWND owner, UINT textId) {
  return ConfirmBox(owner, UiText(textId).c_str());
}

int ChoiceBox(HWND owner, const wchar_t* text, bool withCancel) {
  return UiMessageBox(owner, text, ProgramName().c_str(),
                      (withCancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION);
}

std::wstring FileErrorText(const wchar_t* doing, const FileError& error) {
  const std::wstring why = error.SystemError() != 0 ? SystemMessage(error.SystemError())
                                                    : ReasonText(error.Reason());
  return FormatUiText(UiText(IDS_FILE_ERROR),
                      {doing, OperationText(error.Operation()), AnsiToWide(error.Path()), why});
}

void ShowFileErrorBox(const wchar_t* doing, const FileError& error) {
  UiMessageBox(BoxOwner(), FileErrorText(doing, error).c_str(), ProgramName().c_str(),
               MB_OK | MB_ICONERROR);
}

void ShowFileErrorBox(UINT doingId, const FileError& error) {
  ShowFileErrorBox(UiText(doingId).c_str(), error);
}

HWND CreateToolTips(HWND dialog) {
  const HWND tips = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                      dialog, nullptr, ProgramInstance(), nullptr);
  // Long tips wrap instead of running across the screen.
  if (!tips) return nullptr;
  const HDC dc = ::GetDC(dialog);
  const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ::ReleaseDC(dialog, dc);
  ::SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, ::MulDiv(360, dpi > 0 ? dpi : 96, 96));
  return tips;
}

void AddToolTip(HWND tips, HWND control, const std::wstring& text) {
  if (!tips || !control) return;
  TOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void SetToolTipText(HWND tips, HWND control, const std::wstring& text) {
  if (!tips || !control) return;
  TOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}
