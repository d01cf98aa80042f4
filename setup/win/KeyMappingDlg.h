// The mapping dialog (template 129): a source chord, with an optional second step for chords
// replayed, and what it becomes: ordered target chords captured in hot-key controls, a key that
// the source key acts as while held, a text, a chord tapped and a key held, or a program run or
// an address opened. Win32.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "DialogLayer.h"
#include "EditorRules.h"
#include "KeyChord.h"

class CKeyMappingDlg : public CModalDialog {
 public:
  CKeyMappingDlg();

  KeyMapping mapping;  // filled by the caller; after OK the edited mapping
  // Asked with the dialog and the edited mapping before OK ends the dialog; false keeps it open
  // with everything as typed.
  std::function<bool(HWND dialog, const KeyMapping& edited)> mayAccept;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool PreTranslateMessage(MSG& msg) override;

 private:
  void AddTargetToList(std::uint16_t vk, std::uint16_t modifiers);
  void MoveListItem(int from, int to);
  void OnAddTarget();
  void OnRemoveTarget();
  void OnMoveTarget(bool up);
  TargetKind CheckedKind() const;
  // Shows the controls of the kind checked, and only those.
  void ShowKindControls();
  // A key chosen in a key list goes into the hot-key control beside it.
  void TakeListedKey(int listId, int hotKeyId);
  // Before Tab or Shift+Tab moves the focus out of a hot-key control.
  static void LeaveHotKey(HWND control, WORD& kept);
  // The edited mapping, its description and the caller's consent; ends the dialog.
  void Accept(KeyMapping edited, std::string description);

  // A program run or an address opened (KeyMappingLaunch.cpp): the controls set from the
  // mapping, shown with the label of the verb chosen, and what OK makes of them; false, with
  // the reason said and the focus on the field, when OK is refused or the user keeps editing.
  void InitLaunch();
  void ShowLaunchControls(bool shown);
  bool TakeLaunch(KeyChord source, KeyMapping& edited);

  // The source control's value as set from the caller's mapping: while the control still
  // holds it, OK keeps the stored chord exactly (bits beyond Shift, Ctrl and Alt included).
  WORD initialSourceValue_ = 0;
  // The target control's value when "+" last added it (0: not yet): OK adds a chord typed
  // after it, which would otherwise be dropped and leave the mapping without that target.
  WORD lastAddedTargetValue_ = 0;
  // The last value of each hot-key control that held a key (0: none yet).
  WORD keptSourceValue_ = 0;
  WORD keptTargetValue_ = 0;
  WORD keptSecondValue_ = 0;
};

// The text of a refusal of the dialog's OK.
unsigned VerdictText(MappingEditVerdict verdict);

// Runs the dialog on a copy of mapping; true after OK, with mapping replaced by the edit.
bool ShowKeyMappingDialog(HWND owner, KeyMapping& mapping,
                          std::function<bool(HWND dialog, const KeyMapping& edited)> mayAccept = {});
