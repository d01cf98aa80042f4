#include "AboutDlg.h"

#include "UiTexts.h"
#include "resource.h"

CAboutDlg::CAboutDlg() : CModalDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog() {
  ::SetDlgItemTextW(Hwnd(), IDC_ABOUT_LANGUAGE, LanguageInForceText().c_str());
  return TRUE;
}

void ShowAboutDialog(HWND owner) {
  CAboutDlg dialog;
  dialog.DoModal(owner);
}
