#include "SchemeMessages.h"

#include "UiTexts.h"

namespace {
SchemeErrorReporter g_reporter = ShowSchemeErrorBox;
}

std::wstring SchemeText(UINT id) {
  return LoadUiText(ModuleOfAddress(reinterpret_cast<const void*>(&SchemeText)), id);
}

namespace {

// A file that cannot be read is a failure; a name already taken only stops the command.
void ShowSchemeBox(const wchar_t* text, UINT icon) {
  ::MessageBoxW(nullptr, text, SchemeText(IDS_PROGRAM_NAME).c_str(), MB_OK | icon);
}

}  // namespace

void ShowSchemeErrorBox(const wchar_t* text) {
  ShowSchemeBox(text, MB_ICONERROR);
}

SchemeErrorReporter SetSchemeErrorReporter(SchemeErrorReporter reporter) {
  const SchemeErrorReporter previous = g_reporter;
  g_reporter = reporter ? reporter : ShowSchemeErrorBox;
  return previous;
}

void ReportSchemeError(UINT id) {
  const std::wstring text = SchemeText(id);
  if (g_reporter == ShowSchemeErrorBox && id == IDS_SCHEME_EXISTS) {
    ShowSchemeBox(text.c_str(), MB_ICONWARNING);
    return;
  }
  g_reporter(text.c_str());
}
