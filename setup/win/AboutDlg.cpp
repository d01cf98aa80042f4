#include "AboutDlg.h"

#include "EditorRules.h"
#include "UiTexts.h"
#include "resource.h"

CAboutDlg::CAboutDlg() : CModalDialog(IDD_ABOUTBOX) {}

// The programs ship together with one version, the one the version resource also carries: a
// user reporting a problem reads it here. Below it, the language in force and what chose it.
BOOL CAboutDlg::OnInitDialog() {
  const std::wstring line =
      FillText(ResourceText(IDS_ABOUT_VERSION), {ResourceText(IDS_VERSION)});
  ::SetDlgItemTextW(Hwnd(), IDC_ABOUT_VERSION, line.c_str());
  ::SetDlgItemTextW(Hwnd(), IDC_ABOUT_LANGUAGE, LanguageInForceText().c_str());
  return TRUE;
}

void ShowAboutDialog(HWND owner) {
  CAboutDlg dialog;
  dialog.DoModal(owner);
}
