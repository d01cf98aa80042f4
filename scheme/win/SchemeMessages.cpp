#include "SchemeMessages.h"

#include "UiTexts.h"

namespace {
SchemeErrorReporter g_reporter = ShowSchemeErrorBox;
}

std::wstring SchemeText(UINT id) {
  return LoadUiText(ModuleOfAddress(reinterpret_cast<const void*>(&SchemeText)), id);
}

void ShowSchemeErrorBox(const wchar_t* text) {
  ::MessageBoxW(nullptr, text, SchemeText(IDS_SCHEME_ERROR_CAPTION).c_str(), MB_OK);
}

SchemeErrorReporter SetSchemeErrorReporter(SchemeErrorReporter reporter) {
  const SchemeErrorReporter previous = g_reporter;
  g_reporter = reporter ? reporter : ShowSchemeErrorBox;
  return previous;
}

void ReportSchemeError(UINT id) {
  g_reporter(SchemeText(id).c_str());
}
