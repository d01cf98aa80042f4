// The editor's mapping list: its columns and their DPI, its rows from the current scheme, and
// the commands that add, modify and delete a mapping. Win32.
#include "SchemeEditorDlg.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "EditorRules.h"
#include "KeyLayoutWin.h"
#include "KeyMappingDlg.h"
#include "MappingEdits.h"
#include "resource.h"

namespace {

// Column widths are given for 96 dots per inch and grow with the window's DPI.
int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow) {
    if (const UINT dpi = getDpiForWindow(hwnd)) return static_cast<int>(dpi);
  }
  const HDC dc = ::GetDC(hwnd);
  const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ::ReleaseDC(hwnd, dc);
  return dpi > 0 ? dpi : 96;
}

void InsertColumn(HWND list, int index, const wchar_t* header, int width) {
  LVCOLUMNW column = {};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = const_cast<wchar_t*>(header);
  column.iSubItem = index;
  ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

void SetSubItemText(HWND list, int row, int column, const std::wstring& text) {
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::wstring CellText(HWND list, int row, int column) {
  wchar_t text[1024] = {};
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = static_cast<int>(std::size(text));
  ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

void SetRowState(HWND list, int row, UINT state) {
  LVITEMW item = {};
  item.stateMask = state;
  item.state = state;
  ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

void CSchemeEditorDlg::SetUpMappingList() {
  const HWND list = Item(IDC_MAPPING_LIST);
  const LONG_PTR style = ::GetWindowLongPtrW(list, GWL_STYLE);
  ::SetWindowLongPtrW(list, GWL_STYLE, (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | LVS_REPORT);
  const int dpi = WindowDpi(Hwnd());
  columnDpi_ = dpi;
  // The targets are the longest texts of a row: they get three fifths of what the chord
  // leaves, the description (often empty) the rest.
  RECT client = {};
  ::GetClientRect(list, &client);
  const int from = ::MulDiv(100, dpi, 96);
  const int rest = client.right - from - ::GetSystemMetrics(SM_CXVSCROLL);
  InsertColumn(list, 0, UiText(IDS_COLUMN_FROM).c_str(), from);
  InsertColumn(list, 1, UiText(IDS_COLUMN_TO).c_str(), std::max(::MulDiv(150, dpi, 96), rest * 3 / 5));
  InsertColumn(list, 2, UiText(IDS_COLUMN_DESCRIPTION).c_str(), ::MulDiv(100, dpi, 96));
  ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  FitLastColumn();
  listTips_ = CreateToolTips(Hwnd());
  AddToolTip(listTips_, list, L"");
}

// The tooltip of the list shows the whole text of the cell under the mouse, where the column
// cuts it short (a text target: where the list shows it cut).
void CSchemeEditorDlg::TrackListTip(const MSG& msg) {
  const HWND list = Item(IDC_MAPPING_LIST);
  if (msg.message != WM_MOUSEMOVE || msg.hwnd != list || !listTips_) return;
  LVHITTESTINFO hit = {};
  hit.pt = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
  ::SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  const int row = (hit.flags & LVHT_ONITEM) ? hit.iItem : -1;
  const int cell = row < 0 ? -1 : row * 3 + hit.iSubItem;
  if (cell == tipCell_) return;
  tipCell_ = cell;
  std::wstring tip;
  if (row >= 0) {
    const std::wstring shown = CellText(list, row, hit.iSubItem);
    const bool whole = hit.iSubItem == 1 && static_cast<std::size_t>(row) < wholeTargets_.size();
    tip = whole ? wholeTargets_[static_cast<std::size_t>(row)] : shown;
    const int width = static_cast<int>(::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(shown.c_str())));
    const int column = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(hit.iSubItem), 0));
    // A cell keeps about 12 pixels for its margins.
    if (tip == shown && width + ::MulDiv(12, columnDpi_, 96) <= column) tip.clear();
  }
  ::SendMessageW(listTips_, TTM_POP, 0, 0);
  SetToolTipText(listTips_, list, tip);
}

bool CSchemeEditorDlg::PreTranslateMessage(MSG& msg) {
  TrackListTip(msg);
  return CModalDialog::PreTranslateMessage(msg);
}

// The description column reaches the list's right edge, whether the vertical scroll bar shows
// or not: a gap there would read as a fourth, empty column.
void CSchemeEditorDlg::FitLastColumn() {
  ::SendMessageW(Item(IDC_MAPPING_LIST), LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
}

void CSchemeEditorDlg::FillMappingList(SchemeRef scheme) {
  const HWND list = Item(IDC_MAPPING_LIST);
  ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  if (!scheme) return;
  const int count = scheme->GetMappingCount();
  const std::wstring heldSuffix = ResourceText(IDS_HELD_SUFFIX);
  wholeTargets_.clear();
  tipCell_ = -1;
  for (int i = 0; i < count; ++i) {
    const KeyMapping& mapping = scheme->mappings[static_cast<std::size_t>(i)];
    const KeyChord source = UnpackChord(mapping.source);
    const std::wstring sourceText = SourceText(mapping, KeyboardLayoutChar);
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = const_cast<wchar_t*>(sourceText.c_str());
    item.lParam = static_cast<LPARAM>(ChordToItemData(source));
    const int row = static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0) continue;
    const std::wstring targets = MappingPassesThrough(mapping)
                                     ? UiText(IDS_PASSES_THROUGH)
                                     : MappingTargetsText(mapping, KeyboardLayoutChar, heldSuffix);
    SetSubItemText(list, row, 1, targets);
    wholeTargets_.push_back(MappingPassesThrough(mapping)
                                ? targets
                                : MappingTargetsWholeText(mapping, KeyboardLayoutChar, heldSuffix));
    SetSubItemText(list, row, 2, AnsiToWide(mapping.description));
  }
  FitLastColumn();
}

int CSchemeEditorDlg::FirstSelectedRow() const {
  return static_cast<int>(::SendMessageW(Item(IDC_MAPPING_LIST), LVM_GETNEXTITEM,
                                         static_cast<WPARAM>(-1), LVNI_SELECTED));
}

bool CSchemeEditorDlg::MayReplace(HWND mappingDialog, const KeyMapping& edited,
                                  int editedIndex) const {
  const SchemeRef scheme = current_;
  if (!scheme) return true;
  // A chord is a first step of two or a mapping of its own, never both: refused, with why.
  if (const KeyChord step = FirstStepClashOf(scheme->mappings, edited, editedIndex); step.vk) {
    AppMessageBox(FillText(UiText(IDS_FIRST_STEP_OWN),
                           {SourceText({PackChord(step), {}, {}}, KeyboardLayoutChar)})
                      .c_str());
    return false;
  }
  const int other = MappingToReplace(scheme->mappings, edited, editedIndex);
  if (other < 0) return true;
  const KeyMapping& mapping = scheme->mappings[static_cast<std::size_t>(other)];
  const std::wstring text = FillText(
      UiText(IDS_REPLACE_MAPPING),
      {SourceText(mapping, KeyboardLayoutChar),
       BriefTargetsText(mapping, KeyboardLayoutChar, ResourceText(IDS_HELD_SUFFIX),
                        UiText(IDS_NO_TARGETS))});
  return ChoiceBox(mappingDialog, text.c_str()) == IDYES;
}

void CSchemeEditorDlg::OnAddMapping() {
  const SchemeRef scheme = current_;
  if (!scheme) {
    AppMessageBox(IDS_INVALID_SCHEME);
    return;
  }
  KeyMapping mapping;
  if (!ShowKeyMappingDialog(Hwnd(), mapping, [this](HWND dialog, const KeyMapping& edited) {
        return MayReplace(dialog, edited, -1);
      })) {
    return;
  }
  ApplyMappingEdit(scheme->mappings, -1, mapping);
  FillMappingList(scheme);
  ShowNotes();
}

// The rows are the scheme's mappings in order, so the row selected is the mapping edited, even
// where two mappings have one chord.
void CSchemeEditorDlg::OnModifyMapping() {
  const int row = FirstSelectedRow();
  if (row < 0) {
    AppMessageBox(IDS_SELECT_ITEM);
    return;
  }
  const SchemeRef scheme = current_;
  if (!scheme || row >= scheme->GetMappingCount()) return;
  KeyMapping mapping = scheme->GetMappingAt(row);
  if (!ShowKeyMappingDialog(Hwnd(), mapping, [this, row](HWND dialog, const KeyMapping& edited) {
        return MayReplace(dialog, edited, row);
      })) {
    return;
  }
  ApplyMappingEdit(scheme->mappings, row, mapping);
  FillMappingList(scheme);
  ShowNotes();
}

// Starts as OnModifyMapping does: both act on the selected row and ask for one when there is
// none.
void CSchemeEditorDlg::OnDeleteMapping() {
  const int row = FirstSelectedRow();
  if (row < 0) {
    AppMessageBox(IDS_SELECT_ITEM);
    return;
  }
  const HWND list = Item(IDC_MAPPING_LIST);
  if (!ConfirmBox(Hwnd(), FillText(UiText(IDS_CONFIRM_DELETE_MAPPING),
                                   {CellText(list, row, 0), CellText(list, row, 1)}).c_str())) {
    return;
  }
  ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
  if (static_cast<std::size_t>(row) < wholeTargets_.size()) {
    wholeTargets_.erase(wholeTargets_.begin() + row);
  }
  tipCell_ = -1;
  const SchemeRef scheme = current_;
  if (scheme && row < scheme->GetMappingCount()) {
    scheme->mappings.erase(scheme->mappings.begin() + row);
  }
  FitLastColumn();
  const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  const int next = SelectionAfterRemoval(row, rows);
  if (next >= 0) {
    SetRowState(list, next, LVIS_SELECTED);
    SetRowState(list, next, LVIS_FOCUSED);
  }
  ShowNotes();
}

// The system scales the dialog itself when it moves to a screen of another DPI; the list's
// columns are sized in pixels and follow here.
void CSchemeEditorDlg::ScaleColumns(int dpi) {
  if (dpi <= 0 || dpi == columnDpi_) return;
  const HWND list = Item(IDC_MAPPING_LIST);
  for (int column = 0; column < 3; ++column) {
    const int width = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                   MAKELPARAM(::MulDiv(width, dpi, columnDpi_), 0));
  }
  columnDpi_ = dpi;
}
