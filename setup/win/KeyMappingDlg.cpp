#include "KeyMappingDlg.h"

#include <commctrl.h>
#include <imm.h>

#include <string>
#include <utility>

#include "EditorRules.h"
#include "KeyLayoutWin.h"
#include "resource.h"

namespace {

WORD HotKeyValue(HWND control) {
  return LOWORD(::SendMessageW(control, HKM_GETHOTKEY, 0, 0));
}

ModifierFlags HeldModifiers() {
  ModifierFlags modifiers = 0;
  if (::GetKeyState(VK_CONTROL) < 0) modifiers |= kModCtrl;
  if (::GetKeyState(VK_SHIFT) < 0) modifiers |= kModShift;
  if (::GetKeyState(VK_MENU) < 0) modifiers |= kModAlt;
  return modifiers;
}

}  // namespace

CKeyMappingDlg::CKeyMappingDlg() : CModalDialog(IDD_KEY_MAPPING) {}

BOOL CKeyMappingDlg::OnInitDialog() {
  // With a Chinese input method on, letters typed into a hot-key control would arrive as
  // VK_PROCESSKEY; the two controls take keys, never text, so they get no input context.
  // The description keeps the input method.
  ::ImmAssociateContextEx(Item(IDC_SOURCE_HOTKEY), nullptr, 0);
  ::ImmAssociateContextEx(Item(IDC_TARGET_HOTKEY), nullptr, 0);
  const KeyChord source = UnpackChord(mapping.source);
  if (source.vk == 0) return TRUE;
  initialSourceValue_ = HotKeyValueToShow(source);
  ::SendMessageW(Item(IDC_SOURCE_HOTKEY), HKM_SETHOTKEY, initialSourceValue_, 0);
  SetItemAnsi(Hwnd(), IDC_DESCRIPTION, mapping.description);
  for (const std::uint32_t target : mapping.targets) {
    const KeyChord chord = UnpackChord(target);
    AddTargetToList(chord.vk, chord.modifiers);
  }
  return TRUE;
}

void CKeyMappingDlg::AddTargetToList(std::uint16_t vk, std::uint16_t modifiers) {
  const HWND list = Item(IDC_TARGET_LIST);
  const LRESULT index = ::SendMessageW(list, LB_ADDSTRING, 0,
                                       reinterpret_cast<LPARAM>(ChordDisplayText(vk, modifiers, KeyboardLayoutChar).c_str()));
  if (index < 0) return;
  ::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index),
                 static_cast<LPARAM>(ChordToItemData({vk, modifiers})));
}

void CKeyMappingDlg::MoveListItem(int from, int to) {
  const HWND list = Item(IDC_TARGET_LIST);
  const LRESULT data = ::SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(from), 0);
  const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(from), 0);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
  ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(text.data()));
  ::SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(from), 0);
  ::SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(to), reinterpret_cast<LPARAM>(text.c_str()));
  ::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(to), data);
}

bool CKeyMappingDlg::OnCommand(int id, int code, HWND /*control*/) {
  if (code != BN_CLICKED) return false;
  switch (id) {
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
  if (to < 0) return;
  MoveListItem(selected, to);
  ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
}

void CKeyMappingDlg::OnOK() {
  // A target typed but not yet added with "+" is what the user means to map to.
  const WORD targetValue = HotKeyValue(Item(IDC_TARGET_HOTKEY));
  if (TargetChordPending(targetValue, lastAddedTargetValue_)) {
    const KeyChord target = ChordFromHotKeyControl(targetValue);
    AddTargetToList(target.vk, target.modifiers);
    lastAddedTargetValue_ = targetValue;
  }

  const WORD value = HotKeyValue(Item(IDC_SOURCE_HOTKEY));
  const KeyChord source = ChordFromHotKeyControl(value);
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

  const bool unchanged = initialSourceValue_ != 0 && value == initialSourceValue_;
  if (!unchanged) mapping.source = PackChord(source);

  const HWND list = Item(IDC_TARGET_LIST);
  const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  mapping.targets.clear();
  for (int i = 0; i < count; ++i) {
    const auto data = static_cast<std::uint32_t>(::SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    mapping.targets.push_back(PackChord(ChordFromItemData(data)));
  }
  mapping.description = std::move(description);
  EndDialog(IDOK);
}

bool CKeyMappingDlg::PreTranslateMessage(MSG& msg) {
  if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
      (msg.hwnd == Item(IDC_SOURCE_HOTKEY) || msg.hwnd == Item(IDC_TARGET_HOTKEY))) {
    const auto vk = static_cast<std::uint16_t>(msg.wParam);
    const ModifierFlags modifiers = HeldModifiers();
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

bool ShowKeyMappingDialog(HWND owner, KeyMapping& mapping) {
  CKeyMappingDlg dialog;
  dialog.mapping = mapping;
  if (dialog.DoModal(owner) != IDOK) return false;
  mapping = dialog.mapping;
  return true;
}
