// The exports of TavrelLib.dll. Win32.
#pragma once

#include <windows.h>

#ifdef TAVREL_BUILDING_LIB
#define TAVREL_API __declspec(dllexport)
#else
#define TAVREL_API __declspec(dllimport)
#endif

// The library's one exported class; it holds nothing.
class TAVREL_API CTavrelLib {
 public:
  CTavrelLib& operator=(const CTavrelLib& other);
};

extern "C" {
// The shell hook: follows the application in front.
TAVREL_API LRESULT CALLBACK ShellProc(int code, WPARAM wParam, LPARAM lParam);
}

// StartHook, EndHook, GetHookStatus and KeyboardProc.
#include "HookControl.h"
