// Every text of every dialog of the editor fits its control, in every language: each static
// text, button, check box and group box measured with the dialog's own font on the dialog's DC
// against the control's width (and, for a static that wraps, its height). The dialogs are made
// from the language's template, hidden; the About box's language line gets its longest texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "UiTexts.h"
#include "resource.h"

namespace {

INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The dialog of a language, created from its template with WS_VISIBLE taken off.
HWND CreateHidden(int id, UiLanguage language) {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  const HRSRC found = ::FindResourceExW(self, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(id),
                                        UiLanguageResourceId(language));
  const auto* data = static_cast<const BYTE*>(
      FindUiTemplate(self, UiTemplate::kDialog, static_cast<UINT>(id), language));
  if (!found || !data) return nullptr;
  std::vector<BYTE> copy(data, data + ::SizeofResource(self, found));
  DWORD style = 0;
  std::memcpy(&style, copy.data() + 12, sizeof style);  // DIALOGEX: after version, help id, ex style
  style &= ~static_cast<DWORD>(WS_VISIBLE);
  std::memcpy(copy.data() + 12, &style, sizeof style);
  return ::CreateDialogIndirectParamW(self, reinterpret_cast<const DLGTEMPLATE*>(copy.data()),
                                      nullptr, QuietDialogProc, 0);
}

std::wstring WithoutPrefix(const std::wstring& text) {
  std::wstring shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

struct Misfit {
  std::wstring text;
  int needed;
  int available;
};

// The controls of a dialog whose text does not fit, measured as the controls draw them.
std::vector<Misfit> Misfits(HWND dialog) {
  std::vector<Misfit> misfits;
  const HDC dc = ::GetDC(dialog);
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
  const HGDIOBJ previous = ::SelectObject(dc, font);
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    ::GetClassNameW(child, cls, 32);
    const std::wstring kind = cls;
    const LONG style = static_cast<LONG>(::GetWindowLongPtrW(child, GWL_STYLE));
    wchar_t buffer[512] = {};
    ::GetWindowTextW(child, buffer, 512);
    std::wstring text = buffer;
    if (text.empty()) continue;
    RECT client;
    ::GetClientRect(child, &client);
    int available = client.right - client.left;
    int margin = 0;
    bool wraps = false;
    if (kind == L"Static") {
      const LONG type = style & SS_TYPEMASK;
      if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP) continue;
      if (!(style & SS_NOPREFIX)) text = WithoutPrefix(text);
      wraps = type != SS_LEFTNOWORDWRAP;
    } else if (kind == L"Button") {
      text = WithoutPrefix(text);
      const LONG type = style & BS_TYPEMASK;
      if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
          type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE) {
        // The box and the gap after it.
        margin = ::GetSystemMetrics(SM_CXMENUCHECK) + ::GetSystemMetrics(SM_CXEDGE) * 2;
      } else if (type == BS_GROUPBOX) {
        margin = 2 * 8;  // the frame's inset on each side of the caption
      } else {
        margin = 2 * (::GetSystemMetrics(SM_CXEDGE) * 2);  // the button's edge and focus inset
      }
    } else {
      continue;
    }
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    const int needed = size.cx + margin;
    if (needed <= available) continue;
    if (wraps) {
      // A static that wraps may take more lines, as long as they all show.
      RECT box = {0, 0, available, 0};
      ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      if (box.right <= available && box.bottom <= client.bottom - client.top) continue;
    }
    misfits.push_back({text, needed, available});
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(dialog, dc);
  return misfits;
}

std::string Utf8(const std::wstring& text) {
  std::string out(text.size() * 3 + 1, '\0');
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                      out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

TEST(DialogTexts, EveryTextFitsItsControlInEveryLanguage) {
  struct Dialog {
    int id;
    const char* name;
  };
  const Dialog dialogs[] = {{IDD_SCHEME_EDITOR, "main"},
                            {IDD_KEY_MAPPING, "mapping"},
                            {IDD_SCHEME_NAME, "name"},
                            {IDD_ABOUTBOX, "About"}};
  for (const UiLanguage language : UiLanguages()) {
    for (const Dialog& d : dialogs) {
      SCOPED_TRACE(std::string(d.name) + " in " + Utf8(UiLanguageTag(language)));
      const HWND dialog = CreateHidden(d.id, language);
      ASSERT_NE(dialog, nullptr);
      // The About box's language line in each of its forms, the longest with a passed-over
      // setting beside it.
      std::vector<UiLanguageChoice> lines = {{language, UiLanguageSource::kSystem, {}}};
      if (d.id == IDD_ABOUTBOX) {
        lines = {{language, UiLanguageSource::kSystem, {}},
                 {language, UiLanguageSource::kCommandLine, L"zh-TW"},
                 {language, UiLanguageSource::kSetting, L"de-DE"},
                 {language, UiLanguageSource::kSystem, L"Deutsch (Deutschland)"}};
      }
      for (const UiLanguageChoice& line : lines) {
        if (d.id == IDD_ABOUTBOX) {
          SetProcessUiLanguage(line);
          ::SetDlgItemTextW(dialog, IDC_ABOUT_LANGUAGE, LanguageInForceText().c_str());
        }
        for (const Misfit& m : Misfits(dialog)) {
          ADD_FAILURE() << '"' << Utf8(m.text) << "\" needs " << m.needed << " pixels, has "
                        << m.available;
        }
      }
      ::DestroyWindow(dialog);
    }
  }
}

}  // namespace
