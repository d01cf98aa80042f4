#include "SchemeMessages.h"

#include "CodePageWin.h"
#include "UiMessageBox.h"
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
  UiMessageBox(nullptr, text, SchemeText(IDS_PROGRAM_NAME).c_str(), MB_OK | icon);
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

std::wstring SchemeFaultText(const SchemeCheck& check) {
  const std::wstring value = std::to_wstring(check.value);
  switch (check.fault) {
    case SchemeFault::kNone:
      return {};
    case SchemeFault::kHeaderCut:
      return FormatUiText(SchemeText(IDS_FAULT_HEADER_CUT), {value});
    case SchemeFault::kNotAScheme:
      return SchemeText(IDS_FAULT_NOT_A_SCHEME);
    case SchemeFault::kOtherVersion:
      return FormatUiText(SchemeText(IDS_FAULT_OTHER_VERSION), {value});
    case SchemeFault::kCountOutside:
      return FormatUiText(SchemeText(IDS_FAULT_COUNT_OUTSIDE), {value});
    case SchemeFault::kBodyOutside:
      return FormatUiText(SchemeText(IDS_FAULT_BODY_OUTSIDE), {value});
  }
  return {};
}

void ReportSchemeDamage(const std::string& fileName, const SchemeCheck& check) {
  if (check.Whole()) return;
  if (check.fault == SchemeFault::kOtherVersion) {
    ReportSchemeError(IDS_SCHEME_VERSION_DIFFERS);
    return;
  }
  std::wstring name;
  AnsiToWideText(fileName, name, false);
  g_reporter(
      FormatUiText(SchemeText(IDS_SCHEME_DAMAGED_FILE), {name, SchemeFaultText(check)}).c_str());
}
