#include "AppWindows.h"

#include <dwmapi.h>

namespace {

// DWMWA_CLOAKED, from Windows 8 on; Windows 7 refuses the attribute, and its windows are never
// cloaked.
constexpr DWORD kCloakedAttribute = 14;

}  // namespace

bool IsShownWindow(HWND window) {
  if (!IsWindowVisible(window)) return false;
  DWORD cloaked = 0;
  if (FAILED(DwmGetWindowAttribute(window, kCloakedAttribute, &cloaked, sizeof cloaked))) {
    return true;
  }
  return cloaked == 0;
}
