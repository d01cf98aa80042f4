// The main dialog's application path and its notes: the Browse button, the question before a
// save that no program would get, and the line beside the path. Win32.
#include <windows.h>
// After windows.h:
#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EditorRules.h"
#include "KeyLayoutWin.h"
#include "MappingEdits.h"
#include "SchemeEditorDlg.h"
#include "SchemeIndex.h"
#include "SchemeProblems.h"
#include "resource.h"

namespace {

// The reason, as check gives it, that no program gets a scheme.
UINT PathProblemText(PathProblem problem) {
  switch (problem) {
    case PathProblem::kEmpty: return IDS_PATH_EMPTY;
    case PathProblem::kUndefinedVariable: return IDS_PATH_UNDEFINED_VARIABLE;
    case PathProblem::kExpandedTooLong: return IDS_PATH_EXPANDED_TOO_LONG;
    case PathProblem::kWildcard: return IDS_PATH_WILDCARD;
    default: return IDS_PATH_NOT_PROGRAM;
  }
}

}  // namespace

// A file written elsewhere may hold two mappings for one chord: both rows stay editable, and
// this says which of them acts.
void CSchemeEditorDlg::ShowNotes() {
  std::vector<std::wstring> notes{inForceNote_};
  if (current_) {
    const std::vector<std::wstring> clashes =
        ClashNotes(current_->mappings, KeyboardLayoutChar, UiText(IDS_TWO_MAPPINGS_FIRST_ACTS),
                   UiText(IDS_MAPPINGS_ROW_ACTS));
    notes.insert(notes.end(), clashes.begin(), clashes.end());
  }
  ::SetDlgItemTextW(Hwnd(), IDC_IN_FORCE_NOTE,
                    JoinNotes(notes, UiText(IDS_NOTE_SEPARATOR)).c_str());
}

bool CSchemeEditorDlg::MayNameNoProgram(const std::string& applicationPath) {
  const LeadBytePredicate isLeadByte = [](unsigned char c) { return ::IsDBCSLeadByte(c) != FALSE; };
  const PathVerdict verdict = JudgeApplicationPath(applicationPath, ReadEnvironment, isLeadByte);
  if (!NoProgramGets(verdict.problem)) return true;
  const std::wstring why =
      FillText(UiText(PathProblemText(verdict.problem)), {AnsiToWide(verdict.variable)});
  if (ChoiceBox(Hwnd(), FillText(UiText(IDS_SAVE_NO_PROGRAM), {why}).c_str()) == IDYES) {
    return true;
  }
  FocusItem(IDC_APPLICATION_PATH);
  return false;
}

void CSchemeEditorDlg::OnBrowseProgram() {
  std::wstring filter = UiText(IDS_BROWSE_FILTER);
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  const std::wstring title = UiText(IDS_BROWSE_TITLE);
  std::vector<wchar_t> file(32768, L'\0');  // a long path fits too
  OPENFILENAMEW open = {};
  open.lStructSize = sizeof open;
  open.hwndOwner = Hwnd();
  open.lpstrFilter = filter.c_str();
  open.nFilterIndex = 1;
  open.lpstrFile = file.data();
  open.nMaxFile = static_cast<DWORD>(file.size());
  open.lpstrTitle = title.c_str();
  open.lpstrDefExt = L"exe";
  open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
               OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
  if (!::GetOpenFileNameW(&open)) {
    // Cancel is no error; anything else is said.
    if (const DWORD error = ::CommDlgExtendedError()) {
      AppMessageBox(FillText(UiText(IDS_BROWSE_FAILED), {std::to_wstring(error)}).c_str());
    }
    return;
  }
  const std::wstring path(file.data());
  const std::wstring name = PathFileName(path);
  const int choice =
      ChoiceBox(Hwnd(), FillText(UiText(IDS_BROWSE_BY_NAME), {name, path}).c_str(), true);
  if (choice == IDCANCEL) return;
  const std::wstring chosen = choice == IDYES ? name : path;
  // A path stored as '?' for a character the code page lacks would match no program.
  bool lossy = false;
  WideToAnsi(chosen, &lossy);
  if (lossy) {
    AppMessageBox(FillText(UiText(IDS_BROWSE_NOT_ANSI), {chosen}).c_str());
    return;
  }
  ::SetDlgItemTextW(Hwnd(), IDC_APPLICATION_PATH, chosen.c_str());
  FocusItem(IDC_APPLICATION_PATH);
}
