#include "UiMessageBox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "SchemeTextIds.h"
#include "UiTexts.h"

namespace {

constexpr WORD kTextId = 0xFFFF;  // as the system's boxes, which tools and tests read
constexpr WORD kIconId = 20;

struct Button {
  int id;
  UINT textId;
};

std::vector<Button> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, IDS_BOX_OK}, {IDCANCEL, IDS_BOX_CANCEL}};
    case MB_YESNO:
      return {{IDYES, IDS_BOX_YES}, {IDNO, IDS_BOX_NO}};
    case MB_YESNOCANCEL:
      return {{IDYES, IDS_BOX_YES}, {IDNO, IDS_BOX_NO}, {IDCANCEL, IDS_BOX_CANCEL}};
    default:
      return {{IDOK, IDS_BOX_OK}};
  }
}

// The system's icons of the box (IDI_HAND to IDI_ASTERISK).
LPCWSTR IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return MAKEINTRESOURCEW(32513);
    case MB_ICONQUESTION:
      return MAKEINTRESOURCEW(32514);
    case MB_ICONEXCLAMATION:
      return MAKEINTRESOURCEW(32515);
    case MB_ICONASTERISK:
      return MAKEINTRESOURCEW(32516);
    default:
      return nullptr;
  }
}

// A DLGTEMPLATEEX built word by word.
class TemplateWriter {
 public:
  void Word(WORD w) { words_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const std::wstring& s) {
    for (const wchar_t c : s) Word(static_cast<WORD>(c));
    Word(0);
  }
  void AlignDword() {
    if (words_.size() % 2) Word(0);
  }
  void Item(DWORD style, WORD id, WORD classAtom, const std::wstring& text) {
    AlignDword();
    Dword(0);  // help id
    Dword(0);  // extended style
    Dword(style | WS_CHILD | WS_VISIBLE);
    for (int i = 0; i < 4; ++i) Word(1);  // placed by WM_INITDIALOG
    Dword(id);
    Word(0xFFFF);
    Word(classAtom);
    Text(text);
    Word(0);  // no creation data
  }
  const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<WORD> words_;
};

struct BoxState {
  const wchar_t* text;
  UINT type;
  std::vector<Button> buttons;
  int defaultId;
};

int Scaled(HWND dialog, int dialogUnits, bool vertical) {
  RECT r = {0, 0, dialogUnits, dialogUnits};
  ::MapDialogRect(dialog, &r);
  return vertical ? r.bottom : r.right;
}

void LayOut(HWND dialog, const BoxState& state) {
  const int margin = Scaled(dialog, 7, false), gap = Scaled(dialog, 4, false);
  const int buttonHeight = Scaled(dialog, 14, true);
  const HWND icon = ::GetDlgItem(dialog, kIconId);
  const int iconSize = icon ? ::GetSystemMetrics(SM_CXICON) : 0;

  const HDC dc = ::GetDC(dialog);
  const HGDIOBJ previous =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)));
  RECT text = {0, 0, Scaled(dialog, 250, false), 0};
  ::DrawTextW(dc, state.text, -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  int buttonWidth = Scaled(dialog, 50, false);
  for (const Button& b : state.buttons) {
    wchar_t label[64] = {};
    ::GetDlgItemTextW(dialog, b.id, label, 64);
    RECT r = {};
    ::DrawTextW(dc, label, -1, &r, DT_CALCRECT | DT_SINGLELINE);
    buttonWidth = std::max<int>(buttonWidth, r.right + 2 * margin);
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(dialog, dc);

  const int textLeft = margin + (icon ? iconSize + 2 * gap : 0);
  const int textHeight = std::max<int>(text.bottom, iconSize);
  const int row = static_cast<int>(state.buttons.size());
  const int buttonsWidth = row * buttonWidth + (row - 1) * gap;
  const int width = std::max<int>(textLeft + text.right, buttonsWidth) + margin;
  const int height = margin + textHeight + margin + buttonHeight + margin;
  if (icon) ::MoveWindow(icon, margin, margin, iconSize, iconSize, FALSE);
  ::MoveWindow(::GetDlgItem(dialog, kTextId), textLeft,
               margin + std::max<int>(0, (iconSize - static_cast<int>(text.bottom)) / 2),
               text.right, text.bottom, FALSE);
  for (int i = 0; i < row; ++i) {
    ::MoveWindow(::GetDlgItem(dialog, state.buttons[static_cast<std::size_t>(i)].id),
                 width - margin - buttonsWidth + i * (buttonWidth + gap),
                 height - margin - buttonHeight, buttonWidth, buttonHeight, FALSE);
  }

  // The frame around that client area, centred on the owner (or the screen).
  RECT frame = {0, 0, width, height};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const HWND owner = ::GetWindow(dialog, GW_OWNER);
  MONITORINFO monitor = {sizeof monitor, {}, {}, 0};
  ::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
  RECT around = monitor.rcWork;
  if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &around);
  const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
  int x = (around.left + around.right - frameWidth) / 2;
  int y = (around.top + around.bottom - frameHeight) / 2;
  x = std::max<int>(monitor.rcWork.left, std::min<int>(x, monitor.rcWork.right - frameWidth));
  y = std::max<int>(monitor.rcWork.top, std::min<int>(y, monitor.rcWork.bottom - frameHeight));
  ::SetWindowPos(dialog, nullptr, x, y, frameWidth, frameHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<BoxState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<BoxState*>(lParam);
      ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (const LPCWSTR icon = IconOf(state->type)) {
        ::SendDlgItemMessageW(dialog, kIconId, STM_SETICON,
                              reinterpret_cast<WPARAM>(::LoadIconW(nullptr, icon)), 0);
      }
      const bool canCancel = std::any_of(state->buttons.begin(), state->buttons.end(),
                                         [](const Button& b) { return b.id == IDCANCEL; });
      // As the system's box: no close box where no button means "cancel" (Yes and No).
      if (!canCancel && state->buttons.size() > 1) {
        ::EnableMenuItem(::GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      }
      LayOut(dialog, *state);
      if (state->type & MB_SETFOREGROUND) ::SetForegroundWindow(dialog);
      ::SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(state->defaultId), 0);
      ::SetFocus(::GetDlgItem(dialog, state->defaultId));
      ::MessageBeep(state->type & MB_ICONMASK);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      if (HIWORD(wParam) != BN_CLICKED || !state) return FALSE;
      int id = LOWORD(wParam);
      // Escape and the close box: Cancel where there is one, OK in a box of OK alone.
      if (id == IDCANCEL && !::GetDlgItem(dialog, IDCANCEL)) {
        if (state->buttons.size() != 1) return TRUE;
        id = IDOK;
      }
      if (!::GetDlgItem(dialog, id)) return FALSE;
      ::EndDialog(dialog, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool NeedsOwnMessageBox(UiLanguage program, LANGID windowsLanguage) {
  return program != UiLanguageOfDisplayLanguage(windowsLanguage);
}

int OwnMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  const HMODULE module = ModuleOfAddress(reinterpret_cast<const void*>(&OwnMessageBox));
  BoxState state{text ? text : L"", type, ButtonsOf(type), 0};
  const std::size_t preferred = (type & MB_DEFMASK) / MB_DEFBUTTON2;
  state.defaultId = state.buttons[std::min(preferred, state.buttons.size() - 1)].id;
  const bool icon = IconOf(type) != nullptr;

  TemplateWriter t;
  t.Word(1);  // DLGTEMPLATEEX
  t.Word(0xFFFF);
  t.Dword(0);  // help id
  t.Dword(WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0));
  t.Dword(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.Word(static_cast<WORD>(state.buttons.size() + 1 + (icon ? 1 : 0)));
  for (int i = 0; i < 4; ++i) t.Word(10);  // placed by WM_INITDIALOG
  t.Word(0);                               // no menu
  t.Word(0);                               // the dialog class
  t.Text(caption ? caption : L"");
  t.Word(9);    // points
  t.Word(400);  // weight
  t.Word(MAKEWORD(FALSE, DEFAULT_CHARSET));
  t.Text(LoadUiText(module, IDS_BOX_FONT));
  if (icon) t.Item(SS_ICON, kIconId, 0x0082, L"");
  t.Item(SS_LEFT | SS_NOPREFIX, kTextId, 0x0082, state.text);
  for (const Button& b : state.buttons) {
    t.Item(WS_TABSTOP | (b.id == state.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
               (&b == &state.buttons.front() ? WS_GROUP : 0),
           static_cast<WORD>(b.id), 0x0080, LoadUiText(module, b.textId));
  }
  const INT_PTR result =
      ::DialogBoxIndirectParamW(module, t.Data(), owner, BoxProc, reinterpret_cast<LPARAM>(&state));
  return result > 0 ? static_cast<int>(result) : 0;
}

int UiMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  if (NeedsOwnMessageBox(ProcessUiLanguage().language, ::GetUserDefaultUILanguage())) {
    if (const int answer = OwnMessageBox(owner, text, caption, type)) return answer;
    // A box without the language's buttons rather than none.
  }
  return ::MessageBoxW(owner, text, caption, type);
}
