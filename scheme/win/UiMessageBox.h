// Message boxes whose buttons speak the program's language. MessageBoxW labels its buttons in
// Windows' own user interface language, so a program that speaks another shows a box of its
// own: a dialog laid out like the system's (class #32770, the text in static 0xFFFF, the icon,
// the buttons with the IDOK to IDNO ids), its button texts and font from the table of the
// module that carries this code (scheme/SchemeTexts.rc). Win32.
#pragma once

#include <windows.h>

#include "UiLanguage.h"

// True when MessageBoxW's buttons would not speak the program's language.
bool NeedsOwnMessageBox(UiLanguage program, LANGID windowsLanguage);

// MessageBoxW's contract for the types the programs use: MB_OK, MB_OKCANCEL, MB_YESNO and
// MB_YESNOCANCEL, the icons, MB_DEFBUTTON1 to 3, MB_SETFOREGROUND and MB_TOPMOST. The system's
// box where its buttons speak the process's language, the own box elsewhere.
int UiMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// The own box, whatever the languages; 0 when it cannot be made (as MessageBoxW).
int OwnMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
