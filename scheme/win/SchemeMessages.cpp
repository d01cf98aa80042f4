#include "SchemeMessages.h"

#include <windows.h>

namespace {
SchemeErrorReporter g_reporter = ShowSchemeErrorBox;
}

void ShowSchemeErrorBox(const wchar_t* text) {
  ::MessageBoxW(nullptr, text, kSchemeErrorCaption, MB_OK);
}

SchemeErrorReporter SetSchemeErrorReporter(SchemeErrorReporter reporter) {
  const SchemeErrorReporter previous = g_reporter;
  g_reporter = reporter ? reporter : ShowSchemeErrorBox;
  return previous;
}

void ReportSchemeError(const wchar_t* text) {
  g_reporter(text);
}
