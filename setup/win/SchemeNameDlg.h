// The scheme name dialog (template 130). Win32.
#pragma once

#include <windows.h>

#include <string>

#include "DialogLayer.h"

class CSchemeNameDlg : public CModalDialog {
 public:
  CSchemeNameDlg();

  std::wstring name;  // the edit's text; after OK non-empty and usable as a file name

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// Asks for a scheme name, starting from an empty one. True after OK, with the name in ANSI.
bool ShowSchemeNameDialog(HWND owner, std::string& name);
