// The scheme document's messages to the user: a box without owner window, captioned with the
// program's name, its texts from the tables of scheme/SchemeTexts.rc. Win32.
#pragma once

#include <windows.h>

#include <string>

#include "SchemeFormat.h"
#include "SchemeTextIds.h"

// A text of the scheme code's table, from the module that carries the scheme code, in the
// process's language.
std::wstring SchemeText(UINT id);

using SchemeErrorReporter = void (*)(const wchar_t* text);

// The real box: UiMessageBox without owner, the program's name as caption, a single OK button,
// the error icon (the warning icon for a name already taken).
void ShowSchemeErrorBox(const wchar_t* text);

// Replaces the reporter (tests record the texts instead of showing modal boxes); null restores
// the real box. Answers the previous one.
SchemeErrorReporter SetSchemeErrorReporter(SchemeErrorReporter reporter);

// Reports the text of a string id of the scheme table.
void ReportSchemeError(UINT id);

// Why a scheme file does not read whole, in the process's language: "the body of mapping 2
// lies outside the file".
std::wstring SchemeFaultText(const SchemeCheck& check);
// Reports a file that does not read whole: another version in the version box, anything else
// in the damaged-file box, which names the file and why.
void ReportSchemeDamage(const std::string& fileName, const SchemeCheck& check);
