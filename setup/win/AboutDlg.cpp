#include "AboutDlg.h"

#include "resource.h"

CAboutDlg::CAboutDlg() : CModalDialog(IDD_ABOUTBOX) {}

void ShowAboutDialog(HWND owner) {
  CAboutDlg dialog;
  dialog.DoModal(owner);
}
