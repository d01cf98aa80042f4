// The texts and templates of the user interface, taken from a module's resources in the
// language in force. Each program keeps every text in its resource script, one STRINGTABLE and
// one set of DIALOGEX/MENU templates per language; nothing here holds a text. Win32.
#pragma once

#include <windows.h>

#include <string>

#include "UiLanguage.h"

// The language of this process, chosen once: /lang: on the command line, else the value
// Language (REG_SZ) under HKCU\Software\Tavrel, else Windows' display language.
const UiLanguageChoice& ProcessUiLanguage();
// For tests and tools that take several languages in one process: replaces the choice.
void SetProcessUiLanguage(const UiLanguageChoice& choice);

// The module that holds the calling code: a program's texts for its own code, the library's
// for its code inside a host.
HMODULE ModuleOfAddress(const void* address);

// String id of a module's STRINGTABLE in a language. The table is looked up explicitly by
// language (FindResourceExW), never through the thread's UI language, which Wine does not
// follow. A text missing from the table is named as such, so that a gap shows where it is.
std::wstring LoadUiText(HMODULE module, UINT id, UiLanguage language);
std::wstring LoadUiText(HMODULE module, UINT id);  // in ProcessUiLanguage()

// A dialog or menu template of a language, or null when the module has none of that language.
enum class UiTemplate : WORD { kMenu = 4, kDialog = 5 };  // RT_MENU, RT_DIALOG
const void* FindUiTemplate(HMODULE module, UiTemplate type, UINT id, UiLanguage language);

// The language of FormatMessage's system texts for a language: its LANGID when the system has
// its messages, else 0 (the system's own).
DWORD SystemMessageLanguage(UiLanguage language);

// The About boxes' line on the language in force and how it was chosen, and a second line for a
// switch or setting that was passed over (texts of scheme/SchemeTexts.rc).
std::wstring LanguageInForceText();
