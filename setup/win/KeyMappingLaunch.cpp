// The mapping dialog's fifth kind: a program run or an address opened.
#include <string>

#include "DialogLayer.h"
#include "KeyMappingDlg.h"
#include "LaunchRules.h"
#include "MappingText.h"
#include "ProgramSearch.h"
#include "resource.h"

void CKeyMappingDlg::InitLaunch() {
  // Room for more than the longest command, so that a longer one is refused with the reason
  // rather than cut without a word.
  ::SendMessageW(Item(IDC_LAUNCH_COMMAND), EM_SETLIMITTEXT, 2 * kMaxCommandLength + 2, 0);
  const bool launch = IsLaunchMapping(mapping);
  const bool open = launch && MappingVerb(mapping) == LaunchVerb::kOpen;
  ::CheckDlgButton(Hwnd(), IDC_LAUNCH_RUN, open ? BST_UNCHECKED : BST_CHECKED);
  ::CheckDlgButton(Hwnd(), IDC_LAUNCH_OPEN, open ? BST_CHECKED : BST_UNCHECKED);
  if (!launch) return;
  const std::u16string command = LaunchCommand(mapping);
  ::SetWindowTextW(Item(IDC_LAUNCH_COMMAND), std::wstring(command.begin(), command.end()).c_str());
}

void CKeyMappingDlg::ShowLaunchControls(bool shown) {
  for (const int id : {IDC_LAUNCH_RUN, IDC_LAUNCH_OPEN, IDC_LAUNCH_LABEL, IDC_LAUNCH_COMMAND,
                       IDC_LAUNCH_NOTE}) {
    ::ShowWindow(Item(id), shown ? SW_SHOW : SW_HIDE);
  }
  const bool open = ::IsDlgButtonChecked(Hwnd(), IDC_LAUNCH_OPEN) == BST_CHECKED;
  ::SetWindowTextW(Item(IDC_LAUNCH_LABEL),
                   UiText(open ? IDS_LAUNCH_ADDRESS_LABEL : IDS_LAUNCH_COMMAND_LABEL).c_str());
}

bool CKeyMappingDlg::TakeLaunch(KeyChord source, KeyMapping& edited) {
  const LaunchVerb verb = ::IsDlgButtonChecked(Hwnd(), IDC_LAUNCH_OPEN) == BST_CHECKED
                              ? LaunchVerb::kOpen
                              : LaunchVerb::kRun;
  const std::wstring typed = GetItemText(Hwnd(), IDC_LAUNCH_COMMAND);
  const std::u16string command(typed.begin(), typed.end());
  const MappingEditVerdict verdict = BuildLaunchMapping(source, verb, command, edited);
  if (verdict != MappingEditVerdict::kAccepted) {
    AppMessageBox(ResourceText(VerdictText(verdict)).c_str());
    FocusItem(IDC_LAUNCH_COMMAND);
    return false;
  }
  // PATH can change before the press, so a program not found now is only a warning, which OK
  // of its box accepts and Cancel takes back to the field.
  FoundCommand found;
  if (verb == LaunchVerb::kRun && !FindCommandProgram(typed, found) &&
      !ConfirmBox(Hwnd(), FillText(UiText(IDS_PROGRAM_NOT_FOUND), {found.named}).c_str())) {
    FocusItem(IDC_LAUNCH_COMMAND);
    return false;
  }
  return true;
}
