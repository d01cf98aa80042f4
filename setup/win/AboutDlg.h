// The About box (template 100). Win32.
#pragma once

#include <windows.h>

#include "DialogLayer.h"

class CAboutDlg : public CModalDialog {
 public:
  CAboutDlg();
};

void ShowAboutDialog(HWND owner);
