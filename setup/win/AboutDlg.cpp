#include "AboutDlg.h"

#include "EditorRules.h"
#include "resource.h"

CAboutDlg::CAboutDlg() : CModalDialog(IDD_ABOUTBOX) {}

// The programs ship together with one version, the one the version resource also carries: a
// user reporting a problem reads it here.
BOOL CAboutDlg::OnInitDialog() {
  const std::wstring line =
      FillText(ResourceText(IDS_ABOUT_VERSION), {ResourceText(IDS_VERSION)});
  ::SetDlgItemTextW(Hwnd(), IDC_ABOUT_VERSION, line.c_str());
  return TRUE;
}

void ShowAboutDialog(HWND owner) {
  CAboutDlg dialog;
  dialog.DoModal(owner);
}
