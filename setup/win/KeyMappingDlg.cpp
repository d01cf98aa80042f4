#include "KeyMappingDlg.h"

#include <commctrl.h>
#include <imm.h>

#include <string>
#include <utility>

#include "EditorRules.h"
#include "KeyLayoutWin.h"
#include "MappingText.h"
#include "resource.h"

namespace {

// The low byte is the virtual key and the high byte the HOTKEYF_ flags, so Ctrl+A reads as 0x0241.
// An empty control reads as 0.
WORD HotKeyValue(HWND control) {
  return LOWORD(::SendMessageW(control, HKM_GETHOTKEY, 0, 0));
}

// GetKeyState follows the messages taken from the queue, so it gives the modifiers as they stood
// when the key now being handled was pressed. A negative value means the key is down.
ModifierFlags HeldModifiers() {
  ModifierFlags modifiers = 0;
  if (::GetKeyState(VK_CONTROL) < 0) modifiers |= kModCtrl;
  if (::GetKeyState(VK_SHIFT) < 0) modifiers |= kModShift;
  if (::GetKeyState(VK_MENU) < 0) modifiers |= kModAlt;
  return modifiers;
}

}  // namespace

// The text of a refusal of OK's.
unsigned VerdictText(MappingEditVerdict verdict) {
  switch (verdict) {
    case MappingEditVerdict::kHeldSourceModifiers: return IDS_HELD_SOURCE_MODIFIERS;
    case MappingEditVerdict::kHeldSourceToggles: return IDS_HELD_SOURCE_TOGGLES;
    case MappingEditVerdict::kNoHeldKey: return IDS_NO_HELD_KEY;
    case MappingEditVerdict::kTextEmpty: return IDS_TEXT_EMPTY;
    case MappingEditVerdict::kTextTooLong: return IDS_TEXT_TOO_LONG;
    case MappingEditVerdict::kNoTapChord: return IDS_NO_TAP_CHORD;
    case MappingEditVerdict::kTapTimeOutOfRange: return IDS_TAP_TIME_RANGE;
    case MappingEditVerdict::kStepKey: return IDS_STEP_KEY;
    case MappingEditVerdict::kCommandEmpty: return IDS_COMMAND_EMPTY;
    case MappingEditVerdict::kAddressEmpty: return IDS_ADDRESS_EMPTY;
    case MappingEditVerdict::kCommandTooLong: return IDS_COMMAND_TOO_LONG;
    default: return 0;
  }
}

namespace {

// The index CB_ADDSTRING answers is where the entry landed, so the key code stays with its name
// even if the combo sorts.
void FillKeyList(HWND combo) {
  for (const ListedKey& key : KeyListEntries()) {
    const LRESULT index = ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key.name));
    if (index >= 0) ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), key.vk);
  }
}

// Selects a key's entry in a key list, or none when the key is not listed.
void SelectListedKey(HWND combo, std::uint16_t vk) {
  const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  // Stays -1 when no entry matches, which CB_SETCURSEL takes as "select nothing". With several
  // matches the first one wins.
  int found = -1;
  for (int i = 0; i < count && found < 0; ++i) {
    if (::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == vk) found = i;
  }
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

// The kinds' buttons, in the order of TargetKind.
constexpr int kKindButtons[] = {IDC_KIND_CHORDS, IDC_KIND_HELD, IDC_KIND_TEXT, IDC_KIND_TAPHOLD,
                                IDC_KIND_LAUNCH};

// The key a key list has selected, 0 for none.
std::uint16_t SelectedListedKey(HWND combo) {
  const LRESULT selected = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  return static_cast<std::uint16_t>(
      ::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

}  // namespace

CKeyMappingDlg::CKeyMappingDlg() : CModalDialog(IDD_KEY_MAPPING) {}

BOOL CKeyMappingDlg::OnInitDialog() {
  // With a Chinese input method on, letters typed into a hot-key control would arrive as
  // VK_PROCESSKEY; the two controls take keys, never text, so they get no input context.
  // The description keeps the input method.
  ::ImmAssociateContextEx(Item(IDC_SOURCE_HOTKEY), nullptr, 0);
  ::ImmAssociateContextEx(Item(IDC_TARGET_HOTKEY), nullptr, 0);
  ::ImmAssociateContextEx(Item(IDC_SECOND_STEP_HOTKEY), nullptr, 0);
  FillKeyList(Item(IDC_SOURCE_KEYLIST));
  FillKeyList(Item(IDC_TARGET_KEYLIST));
  FillKeyList(Item(IDC_TAP_HELD_KEYLIST));
  const HWND tips = CreateToolTips(Hwnd());
  const struct {
    int control;
    UINT text;
  } kTips[] = {
      {IDC_SOURCE_HOTKEY, IDS_TIP_SOURCE_HOTKEY}, {IDC_SOURCE_KEYLIST, IDS_TIP_KEYLIST},
      {IDC_TARGET_HOTKEY, IDS_TIP_TARGET_HOTKEY}, {IDC_TARGET_KEYLIST, IDS_TIP_KEYLIST},
      {IDC_TARGET_ADD, IDS_TIP_ADD},              {IDC_TARGET_UP, IDS_TIP_UP},
      {IDC_TARGET_DOWN, IDS_TIP_DOWN},            {IDC_TARGET_REMOVE, IDS_TIP_REMOVE},
      {IDC_TAP_HELD_KEYLIST, IDS_TIP_KEYLIST},
      {IDC_LAUNCH_COMMAND, IDS_TIP_LAUNCH_COMMAND},
  };
  for (const auto& tip : kTips) AddToolTip(tips, Item(tip.control), UiText(tip.text));
  ::SendMessageW(Item(IDC_TEXT), EM_SETLIMITTEXT, 2 * kMaxTextLength + 2, 0);
  ::SendMessageW(Item(IDC_TAP_TIME), EM_SETLIMITTEXT, 4, 0);
  const TargetKind kind = MappingTargetKind(mapping);
  const std::uint16_t tapMs = kind == TargetKind::kTapHold ? TapHoldOf(mapping).tapMs : 0;
  ::SetDlgItemInt(Hwnd(), IDC_TAP_TIME, tapMs != 0 ? tapMs : kDefaultTapMs, FALSE);
  for (const int button : kKindButtons) {
    ::CheckDlgButton(Hwnd(), button,
                     button == kKindButtons[static_cast<int>(kind)] ? BST_CHECKED : BST_UNCHECKED);
  }
  InitLaunch();
  ShowKindControls();
  const bool twoSteps = IsTwoStepMapping(mapping);
  const KeyChord source = twoSteps                      ? TwoStepOf(mapping).first
                          : kind == TargetKind::kChords ? UnpackChord(mapping.source)
                                                        : PressedChord(mapping.source);
  if (source.vk == 0) return TRUE;
  if (twoSteps) {
    ::SendMessageW(Item(IDC_SECOND_STEP_HOTKEY), HKM_SETHOTKEY,
                   HotKeyValueToShow(TwoStepOf(mapping).second), 0);
  }
  initialSourceValue_ = HotKeyValueToShow(source);
  ::SendMessageW(Item(IDC_SOURCE_HOTKEY), HKM_SETHOTKEY, initialSourceValue_, 0);
  if (source.modifiers == 0) SelectListedKey(Item(IDC_SOURCE_KEYLIST), source.vk);
  SetItemAnsi(Hwnd(), IDC_DESCRIPTION, mapping.description);
  if (kind == TargetKind::kHeld) {
    const std::uint16_t vk = UnpackChord(mapping.targets[0]).vk;
    ::SendMessageW(Item(IDC_TARGET_HOTKEY), HKM_SETHOTKEY, HotKeyValueToShow({vk, 0}), 0);
    SelectListedKey(Item(IDC_TARGET_KEYLIST), vk);
  } else if (kind == TargetKind::kTapHold) {
    const TapHold t = TapHoldOf(mapping);
    ::SendMessageW(Item(IDC_TARGET_HOTKEY), HKM_SETHOTKEY, HotKeyValueToShow(t.tap), 0);
    if (t.tap.modifiers == 0) SelectListedKey(Item(IDC_TARGET_KEYLIST), t.tap.vk);
    SelectListedKey(Item(IDC_TAP_HELD_KEYLIST), t.held);
  } else if (kind == TargetKind::kText) {
    ::SetWindowTextW(Item(IDC_TEXT), TextForEdit(TargetUnits(mapping.targets)).c_str());
  } else {
    // Of two steps, the first target is the second step, in its own control.
    for (std::size_t i = twoSteps ? 1 : 0; i < mapping.targets.size(); ++i) {
      const KeyChord chord = UnpackChord(mapping.targets[i]);
      AddTargetToList(chord.vk, chord.modifiers);
    }
  }
  return TRUE;
}

TargetKind CKeyMappingDlg::CheckedKind() const {
  if (::IsDlgButtonChecked(Hwnd(), IDC_KIND_HELD) == BST_CHECKED) return TargetKind::kHeld;
  if (::IsDlgButtonChecked(Hwnd(), IDC_KIND_TEXT) == BST_CHECKED) return TargetKind::kText;
  if (::IsDlgButtonChecked(Hwnd(), IDC_KIND_TAPHOLD) == BST_CHECKED) return TargetKind::kTapHold;
  if (::IsDlgButtonChecked(Hwnd(), IDC_KIND_LAUNCH) == BST_CHECKED) return TargetKind::kLaunch;
  return TargetKind::kChords;
}

void CKeyMappingDlg::ShowKindControls() {
  const TargetKind kind = CheckedKind();
  const bool chords = kind == TargetKind::kChords, text = kind == TargetKind::kText,
             launch = kind == TargetKind::kLaunch;
  for (const int id : {IDC_TARGET_ADD, IDC_TARGET_LIST, IDC_TARGET_UP, IDC_TARGET_DOWN,
                       IDC_TARGET_REMOVE}) {
    ::ShowWindow(Item(id), chords ? SW_SHOW : SW_HIDE);
  }
  for (const int id : {IDC_TARGET_HOTKEY, IDC_TARGET_KEYLIST_LABEL, IDC_TARGET_KEYLIST}) {
    ::ShowWindow(Item(id), text || launch ? SW_HIDE : SW_SHOW);
  }
  ::ShowWindow(Item(IDC_TEXT), text ? SW_SHOW : SW_HIDE);
  // A second step only for chords replayed.
  for (const int id : {IDC_SECOND_STEP_LABEL, IDC_SECOND_STEP_HOTKEY, IDC_SECOND_STEP_NOTE}) {
    ::ShowWindow(Item(id), chords ? SW_SHOW : SW_HIDE);
  }
  // Tapped or held: the chord tapped in the target's controls, then the key held and the time.
  for (const int id : {IDC_TAP_HELD_LABEL, IDC_TAP_HELD_KEYLIST, IDC_TAP_TIME_LABEL, IDC_TAP_TIME,
                       IDC_TAP_MS_LABEL, IDC_TAP_NOTE}) {
    ::ShowWindow(Item(id), kind == TargetKind::kTapHold ? SW_SHOW : SW_HIDE);
  }
  ShowLaunchControls(launch);
}

// The chosen key replaces the whole value of the hot-key control, modifiers included: picking a
// key over Ctrl+A leaves no Ctrl behind.
void CKeyMappingDlg::TakeListedKey(int listId, int hotKeyId) {
  const HWND combo = Item(listId);
  const LRESULT selected = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (selected < 0) return;
  const auto vk = static_cast<std::uint16_t>(
      ::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
  ::SendMessageW(Item(hotKeyId), HKM_SETHOTKEY, HotKeyValueToShow({vk, 0}), 0);
}

void CKeyMappingDlg::AddTargetToList(std::uint16_t vk, std::uint16_t modifiers) {
  const HWND list = Item(IDC_TARGET_LIST);
  // The text is only for display, and its temporary string lives until SendMessageW returns. The
  // chord itself goes into the item data, at the index the list answers.
  const LRESULT index = ::SendMessageW(list, LB_ADDSTRING, 0,
                                       reinterpret_cast<LPARAM>(ChordDisplayText(vk, modifiers, KeyboardLayoutChar).c_str()));
  if (index < 0) return;
  ::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index),
                 static_cast<LPARAM>(ChordToItemData({vk, modifiers})));
}

// The row is deleted before it is inserted, so the destination counts rows without it: in A B C,
// moving 0 to 1 leaves B C and then gives B A C. Text and data are fetched first because the
// deletion discards both.
void CKeyMappingDlg::MoveListItem(int from, int to) {
  const HWND list = Item(IDC_TARGET_LIST);
  const LRESULT data = ::SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(from), 0);
  const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(from), 0);
  // One more character than the length, for the terminating null that LB_GETTEXT writes.
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
  ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(text.data()));
  ::SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(from), 0);
  ::SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(to), reinterpret_cast<LPARAM>(text.c_str()));
  ::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(to), data);
}

bool CKeyMappingDlg::OnCommand(int id, int code, HWND /*control*/) {
  if (code == CBN_SELCHANGE && (id == IDC_SOURCE_KEYLIST || id == IDC_TARGET_KEYLIST)) {
    TakeListedKey(id, id == IDC_SOURCE_KEYLIST ? IDC_SOURCE_HOTKEY : IDC_TARGET_HOTKEY);
    return true;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_KIND_CHORDS:
    case IDC_KIND_HELD:
    case IDC_KIND_TEXT:
    case IDC_KIND_TAPHOLD:
    case IDC_KIND_LAUNCH:
    case IDC_LAUNCH_RUN:
    case IDC_LAUNCH_OPEN:
      ShowKindControls();
      return true;
    case IDC_TARGET_ADD:
      OnAddTarget();
      return true;
    case IDC_TARGET_REMOVE:
      OnRemoveTarget();
      return true;
    case IDC_TARGET_UP:
      OnMoveTarget(true);
      return true;
    case IDC_TARGET_DOWN:
      OnMoveTarget(false);
      return true;
    default:
      return false;
  }
}

void CKeyMappingDlg::OnAddTarget() {
  const WORD value = HotKeyValue(Item(IDC_TARGET_HOTKEY));
  const KeyChord chord = ChordFromHotKeyControl(value);
  if (chord.vk == 0) {
    AppMessageBox(IDS_INVALID_KEY);
    return;
  }
  AddTargetToList(chord.vk, chord.modifiers);
  // Remembers the raw value, so that OnOK does not take the chord still standing in the control
  // for one not yet added.
  lastAddedTargetValue_ = value;
}

void CKeyMappingDlg::OnRemoveTarget() {
  const HWND list = Item(IDC_TARGET_LIST);
  const int selected = static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
  if (selected < 0) {
    AppMessageBox(IDS_SELECT_KEY);
    return;
  }
  ::SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
  // Counted after the deletion, so the new selection is chosen among the rows that remain.
  const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(SelectionAfterRemoval(selected, count)), 0);
}

void CKeyMappingDlg::OnMoveTarget(bool up) {
  const HWND list = Item(IDC_TARGET_LIST);
  const int selected = static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
  if (selected < 0) {
    AppMessageBox(IDS_SELECT_KEY);
    return;
  }
  const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  const int to = MoveDestination(selected, count, up);
  // A negative destination means the row has nowhere to go, and the list stays as it is.
  if (to < 0) return;
  MoveListItem(selected, to);
  ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
}

void CKeyMappingDlg::OnOK() {
  const TargetKind kind = CheckedKind();
  // A target typed but not yet added with "+" is what the user means to map to.
  const WORD targetValue = HotKeyValue(Item(IDC_TARGET_HOTKEY));
  if (kind == TargetKind::kChords && TargetChordPending(targetValue, lastAddedTargetValue_)) {
    const KeyChord target = ChordFromHotKeyControl(targetValue);
    AddTargetToList(target.vk, target.modifiers);
    lastAddedTargetValue_ = targetValue;
  }

  const WORD value = HotKeyValue(Item(IDC_SOURCE_HOTKEY));
  KeyChord source = ChordFromHotKeyControl(value);
  if (source.vk == 0) {
    AppMessageBox(IDS_INVALID_KEY);
    return;
  }
  std::string description;
  if (!GetItemAnsi(Hwnd(), IDC_DESCRIPTION, description)) {
    AppMessageBox(IDS_DESCRIPTION_NOT_ANSI);
    FocusItem(IDC_DESCRIPTION);
    return;
  }

  // A chord mapping whose source the user left as it was keeps its stored bits exactly (a
  // mapping of two steps is made again from its steps).
  const bool unchanged = initialSourceValue_ != 0 && value == initialSourceValue_;
  if (unchanged && kind == TargetKind::kChords &&
      MappingTargetKind(mapping) == TargetKind::kChords && !IsTwoStepMapping(mapping)) {
    source = UnpackChord(mapping.source);
  }
  if (kind == TargetKind::kLaunch) {
    KeyMapping edited = mapping;
    if (TakeLaunch(source, edited)) Accept(std::move(edited), std::move(description));
    return;
  }
  const KeyChord second = kind == TargetKind::kChords
                              ? ChordFromHotKeyControl(HotKeyValue(Item(IDC_SECOND_STEP_HOTKEY)))
                              : KeyChord{};

  const HWND list = Item(IDC_TARGET_LIST);
  const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  std::vector<std::uint32_t> chords;
  for (int i = 0; i < count; ++i) {
    const auto data = static_cast<std::uint32_t>(::SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    chords.push_back(PackChord(ChordFromItemData(data)));
  }
  const KeyChord held = ChordFromHotKeyControl(targetValue);
  const int length = ::GetWindowTextLengthW(Item(IDC_TEXT));
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(Item(IDC_TEXT), text.data(), length + 1)));

  // Tapped or held: the target's chord is the one tapped, the key held comes from its list, and
  // the default time stays the default unless the mapping named it.
  const bool tapHold = kind == TargetKind::kTapHold;
  BOOL timeRead = FALSE;
  UINT tapMs = ::GetDlgItemInt(Hwnd(), IDC_TAP_TIME, &timeRead, FALSE);
  if (!timeRead || tapMs == 0 || tapMs > 0xFFFF) tapMs = 0xFFFF;
  const bool namedDefault = MappingTargetKind(mapping) == TargetKind::kTapHold &&
                            TapHoldOf(mapping).tapMs == kDefaultTapMs;
  if (tapMs == kDefaultTapMs && !namedDefault) tapMs = 0;
  const std::uint16_t heldVk = tapHold ? SelectedListedKey(Item(IDC_TAP_HELD_KEYLIST))
                                       : (held.modifiers == 0 ? held.vk : 0);

  KeyMapping edited = mapping;
  const MappingEditVerdict verdict =
      BuildEditedMapping(kind, source, chords, heldVk, TextFromEdit(text), edited,
                         tapHold ? held : KeyChord{}, static_cast<std::uint16_t>(tapMs), second);
  if (verdict != MappingEditVerdict::kAccepted) {
    AppMessageBox(ResourceText(VerdictText(verdict)).c_str());
    int focus = IDC_SOURCE_HOTKEY;
    if (kind == TargetKind::kText) {
      focus = IDC_TEXT;
    } else if (verdict == MappingEditVerdict::kNoHeldKey) {
      focus = tapHold ? IDC_TAP_HELD_KEYLIST : IDC_TARGET_KEYLIST;
    } else if (verdict == MappingEditVerdict::kNoTapChord) {
      focus = IDC_TARGET_KEYLIST;
    } else if (verdict == MappingEditVerdict::kTapTimeOutOfRange) {
      focus = IDC_TAP_TIME;
    } else if (verdict == MappingEditVerdict::kStepKey && TwoStepKey(source.vk)) {
      focus = IDC_SECOND_STEP_HOTKEY;
    }
    FocusItem(focus);
    return;
  }
  // A chord mapped to nothing passes through as if it were not mapped: rarely what is meant.
  if (MappingPassesThrough(edited) &&
      !ConfirmBox(Hwnd(), FillText(UiText(IDS_CONFIRM_NO_TARGETS),
                                   {SourceText(edited, KeyboardLayoutChar)}).c_str())) {
    FocusItem(IDC_TARGET_HOTKEY);
    return;
  }
  Accept(std::move(edited), std::move(description));
}

void CKeyMappingDlg::Accept(KeyMapping edited, std::string description) {
  edited.description = std::move(description);
  if (mayAccept && !mayAccept(Hwnd(), edited)) return;
  mapping = std::move(edited);
  EndDialog(IDOK);
}

// A hot-key control forgets its chord at the press of a modifier, before it knows whether a key
// follows; Shift+Tab would so leave it empty, showing "Shift + ". Tab and Shift+Tab leave it
// with the last chord it held.
void CKeyMappingDlg::LeaveHotKey(HWND control, WORD& kept) {
  const WORD value = HotKeyValue(control);
  if (LOBYTE(value) != 0) {
    kept = value;
    return;
  }
  if (::GetKeyState(VK_SHIFT) < 0) {
    // The control's own record of the held Shift; the real release goes to the next control.
    const UINT scan = ::MapVirtualKeyW(VK_SHIFT, MAPVK_VK_TO_VSC);
    ::SendMessageW(control, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u | (scan << 16)));
  }
  ::SendMessageW(control, HKM_SETHOTKEY, kept, 0);
}

bool CKeyMappingDlg::PreTranslateMessage(MSG& msg) {
  if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
      (msg.hwnd == Item(IDC_SOURCE_HOTKEY) || msg.hwnd == Item(IDC_TARGET_HOTKEY) ||
       msg.hwnd == Item(IDC_SECOND_STEP_HOTKEY))) {
    const auto vk = static_cast<std::uint16_t>(msg.wParam);
    const ModifierFlags modifiers = HeldModifiers();
    WORD& kept = msg.hwnd == Item(IDC_SOURCE_HOTKEY)        ? keptSourceValue_
                 : msg.hwnd == Item(IDC_SECOND_STEP_HOTKEY) ? keptSecondValue_
                                                            : keptTargetValue_;
    if (vk == VK_TAB && !PreFilterEntersKey(vk, modifiers)) {
      LeaveHotKey(msg.hwnd, kept);
      return CModalDialog::PreTranslateMessage(msg);  // the dialog moves the focus
    }
    if (const WORD value = HotKeyValue(msg.hwnd); LOBYTE(value) != 0) kept = value;
    if (PreFilterEntersKey(vk, modifiers)) {
      // The extended flag only makes the control name the key as pressed (the keypad's Enter,
      // Delete beside Insert); reading the control drops it again.
      const BYTE flags = static_cast<BYTE>(modifiers | ((msg.lParam & (1L << 24)) ? HOTKEYF_EXT : 0));
      ::SendMessageW(msg.hwnd, HKM_SETHOTKEY, MAKEWORD(static_cast<BYTE>(vk), flags), 0);
      return true;
    }
  }
  return CModalDialog::PreTranslateMessage(msg);
}

bool ShowKeyMappingDialog(HWND owner, KeyMapping& mapping,
                          std::function<bool(HWND dialog, const KeyMapping& edited)> mayAccept) {
  CKeyMappingDlg dialog;
  dialog.mapping = mapping;
  dialog.mayAccept = std::move(mayAccept);
  if (dialog.DoModal(owner) != IDOK) return false;
  mapping = dialog.mapping;
  return true;
}
