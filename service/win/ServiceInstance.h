// One running service per program folder: a second start from the same folder asks the running
// one to show itself and ends, so that one folder never has two icons, two Stops and two sets of
// hooks. Copies in other folders are other services. Win32.
#pragma once

#include <windows.h>

#include "WinHandle.h"

// The message that a second start from the same folder posts to the running service's window.
UINT AlreadyRunningMessage();

class ServiceInstance {
 public:
  // Claims this program's folder. False when a service from the same folder already runs: it
  // has been asked to show itself, and this one is to end.
  bool Claim();
  // Lets the message through to window from a copy of lower integrity (a start from the Start
  // menu while the running one was started elevated).
  static void AcceptFrom(HWND window);

 private:
  UniqueKernelHandle mutex_;
};
