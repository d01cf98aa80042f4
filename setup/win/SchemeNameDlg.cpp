#include "SchemeNameDlg.h"

#include "EditorRules.h"
#include "resource.h"

CSchemeNameDlg::CSchemeNameDlg() : CModalDialog(IDD_SCHEME_NAME) {}

BOOL CSchemeNameDlg::OnInitDialog() {
  ::SetDlgItemTextW(Hwnd(), IDC_SCHEME_NAME, name.c_str());
  return TRUE;
}

void CSchemeNameDlg::OnOK() {
  name = GetItemText(Hwnd(), IDC_SCHEME_NAME);
  const NameVerdict verdict = CheckSchemeName(name);
  // A character without an ANSI form would reach the file system as '?': that is the code
  // page's limit, not a character that file names refuse, and the box says so.
  bool lossy = false;
  if (verdict == NameVerdict::kAccepted) WideToAnsi(name, &lossy);
  if (verdict != NameVerdict::kAccepted || lossy) {
    AppMessageBox(verdict == NameVerdict::kEmpty         ? IDS_NAME_EMPTY
                  : verdict == NameVerdict::kNotFileName ? IDS_NAME_NOT_FILE_NAME
                  : verdict == NameVerdict::kReserved    ? IDS_NAME_RESERVED
                                                         : IDS_NAME_NOT_ANSI);
    FocusItem(IDC_SCHEME_NAME);
    return;
  }
  EndDialog(IDOK);
}

bool ShowSchemeNameDialog(HWND owner, std::string& name) {
  CSchemeNameDlg dialog;
  if (dialog.DoModal(owner) != IDOK) return false;
  name = WideToAnsi(dialog.name);
  return true;
}
