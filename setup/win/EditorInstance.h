// One running editor per scheme folder: a second start on the same folder brings the running
// editor to the front and ends, so that two editors never overwrite each other's saves. Win32.
#pragma once

#include <windows.h>

#include <string>

#include "WinHandle.h"

class EditorInstance {
 public:
  // Claims the scheme folder for this editor. False when another editor already holds it: that
  // one has then been brought to the front, and this one is to end.
  bool Claim(const std::string& schemeFolder);
  // The main dialog of this editor, which a later start brings to the front.
  void Publish(HWND mainDialog);

 private:
  UniqueKernelHandle mapping_;
  UniqueMappedView view_;
};
