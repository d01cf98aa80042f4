// The About box (template 100): the program, and the language in force with how it was chosen.
// Win32.
#pragma once

#include <windows.h>

#include "DialogLayer.h"

class CAboutDlg : public CModalDialog {
 public:
  CAboutDlg();

 protected:
  BOOL OnInitDialog() override;  // the version line, from the program's own version
};

void ShowAboutDialog(HWND owner);
