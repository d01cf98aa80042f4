// The editor's main dialog: the scheme list and its commands (new, save, save as, delete), the
// index rebuilt after each, unsaved edits, the system menu and the dialog's messages. The
// mapping list is SchemeEditorMappings.cpp's.
#include "SchemeEditorDlg.h"

#include <commctrl.h>

#include <utility>

#include "EditorRules.h"
#include "FileError.h"
#include "KeyLayoutWin.h"
#include "KeyMappingDlg.h"
#include "AboutDlg.h"
#include "SchemeIndex.h"
#include "SchemeMessages.h"
#include "SchemeNameDlg.h"
#include "resource.h"

namespace {

HINSTANCE Instance() {
  CApplication* app = CApplication::Current();
  return app && app->Instance() ? app->Instance() : ::GetModuleHandleW(nullptr);
}

// A program as the editor's texts name it: "*" says what it stands for.
std::wstring ProgramText(const std::string& applicationPath) {
  if (applicationPath == kEveryProgramPath) return ResourceText(IDS_EVERY_OTHER_PROGRAM);
  return AnsiToWide(applicationPath);
}

std::wstring JoinFileNames(const std::vector<std::string>& names) {
  std::wstring text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ResourceText(IDS_NAME_SEPARATOR);
    text += AnsiToWide(name);
  }
  return text;
}

}  // namespace

CSchemeEditorDlg::CSchemeEditorDlg(const FolderPath& schemeFolder, EditorInstance* instance)
    : CModalDialog(IDD_SCHEME_EDITOR), store_(schemeFolder), instance_(instance) {
  icon_ = ::LoadIconW(Instance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

BOOL CSchemeEditorDlg::OnInitDialog() {
  // First: a box the rebuild shows is then what a second start brings to the front.
  if (instance_) instance_->Publish(Hwnd());
  RebuildIndex();
  FillSchemeCombo();
  AddAboutToSystemMenu();
  ::SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  ::SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  SetUpMappingList();
  const HWND combo = Item(IDC_SCHEME_COMBO);
  if (::SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0) {
    ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
    OpenSelectedScheme();
  }
  return TRUE;
}

void CSchemeEditorDlg::RebuildIndex() {
  try {
    FileErrorReporter reporter;
    RebuildSchemeIndex(store_.Folder(), reporter);
  } catch (const FileError& error) {
    ShowFileErrorBox(IDS_DOING_REBUILD_INDEX, error);
  }
}

void CSchemeEditorDlg::FillSchemeCombo() {
  const HWND combo = Item(IDC_SCHEME_COMBO);
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  std::vector<std::string> names;
  store_.ListSchemes(names);
  for (const std::string& name : names) AddSchemeName(name);
}

void CSchemeEditorDlg::AddSchemeName(const std::string& name) {
  ::SendMessageW(Item(IDC_SCHEME_COMBO), CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(AnsiToWide(name).c_str()));
}

void CSchemeEditorDlg::AddAboutToSystemMenu() {
  const HMENU menu = ::GetSystemMenu(Hwnd(), FALSE);
  if (!menu) return;
  const std::wstring text = UiText(IDS_ABOUTBOX);
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, text.c_str());
}

std::string CSchemeEditorDlg::GetSelectedSchemeName() const {
  const HWND combo = Item(IDC_SCHEME_COMBO);
  const LRESULT index = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (index < 0) return {};
  const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return WideToAnsi(text);
}

void CSchemeEditorDlg::OpenSelectedScheme() {
  SchemeRef scheme = store_.OpenScheme(GetSelectedSchemeName());
  if (!scheme) {
    AppErrorBox(IDS_GET_SCHEME_FAILED);
    return;
  }
  SetItemAnsi(Hwnd(), IDC_APPLICATION_PATH, scheme->applicationPath);
  FillMappingList(scheme);
  current_ = scheme;
  RememberSaved(*scheme);
  ShowInForceNote();
}

bool CSchemeEditorDlg::FindRivals(const std::string& fileName, const std::string& applicationPath,
                                  ProgramRivals& rivals) const {
  const FolderPath& folder = store_.Folder();
  const std::string own = folder.Join(fileName);
  std::vector<IndexRecord> records = ReadSchemeRecords(folder);
  std::erase_if(records, [&](const IndexRecord& r) { return FieldText(r.schemePath) == own; });
  IndexRecord record{};
  if (!SetField(record.schemePath, own) || !SetField(record.applicationPath, applicationPath)) {
    return false;
  }
  records.push_back(record);
  ExpandSchemeIndex(records);
  CanonicalizeSchemeIndex(records);
  return FindProgramRivals(records, own, folder.Path().size(), rivals);
}

// The scheme on screen as its file holds it: while another one of its program is in force, a
// line beside the path says which, so that nobody edits a scheme that never acts unawares. A
// file that did not read whole (the index leaves it out) says why instead.
void CSchemeEditorDlg::ShowInForceNote() {
  inForceNote_.clear();
  ProgramRivals rivals;
  if (current_ && !current_->damage.Whole()) {
    inForceNote_ = FillText(ResourceText(IDS_SCHEME_NOT_READ), {SchemeFaultText(current_->damage)});
  } else if (current_ && FindRivals(current_->fileName, saved_.applicationPath, rivals) &&
             rivals.inForce != current_->fileName) {
    inForceNote_ = FillText(ResourceText(IDS_NOT_IN_FORCE),
                            {AnsiToWide(rivals.inForce), ProgramText(rivals.applicationPath)});
  }
  ShowNotes();
}

bool CSchemeEditorDlg::MayShareProgram(const std::string& fileName,
                                       const std::string& applicationPath) {
  ProgramRivals rivals;
  if (!FindRivals(fileName, applicationPath, rivals)) return true;
  const std::wstring text = FillText(
      ResourceText(IDS_SAVE_SHARED_PROGRAM),
      {JoinFileNames(rivals.others), ProgramText(rivals.applicationPath),
       AnsiToWide(rivals.inForce)});
  return ConfirmBox(Hwnd(), text.c_str());
}

void CSchemeEditorDlg::RememberSaved(const Scheme& scheme) {
  saved_.applicationPath = scheme.applicationPath;
  saved_.mappings = scheme.mappings;
}

bool CSchemeEditorDlg::HasUnsavedChanges() const {
  if (!current_) return false;
  bool lossy = false;
  const std::string path = WideToAnsi(GetItemText(Hwnd(), IDC_APPLICATION_PATH), &lossy);
  return SchemeHasChanges(saved_, path, lossy, current_->mappings);
}

bool CSchemeEditorDlg::MayDropChanges() {
  if (!HasUnsavedChanges()) return true;
  switch (AppQuestionBox(IDS_SCHEME_CHANGED)) {
    case IDYES:
      return SaveCurrentScheme();
    case IDNO:
      return true;
    default:
      return false;
  }
}

void CSchemeEditorDlg::SelectCurrentSchemeEntry() {
  const HWND combo = Item(IDC_SCHEME_COMBO);
  const std::wstring name = current_ ? AnsiToWide(current_->fileName) : std::wstring();
  const LRESULT index =
      name.empty() ? CB_ERR
                   : ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(name.c_str()));
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index == CB_ERR ? -1 : index), 0);
}

void CSchemeEditorDlg::OnSchemeSelected() {
  if (!MayDropChanges()) {
    SelectCurrentSchemeEntry();
    return;
  }
  OpenSelectedScheme();
}

void CSchemeEditorDlg::OnCancel() {
  if (MayDropChanges()) EndDialog(IDCANCEL);
}

// The new scheme becomes the one on screen: a user who goes on to type its path and add
// mappings edits the scheme just made, not the one before it. So the edits of the one before
// are asked about first, as switching does.
void CSchemeEditorDlg::OnNewScheme() {
  std::string name;
  bool created = false;
  std::string fileName;
  if (MayDropChanges() && ShowSchemeNameDialog(Hwnd(), name)) {
    fileName = SchemeFileName(name);
    try {
      if (store_.CreateScheme(fileName)) {
        AddSchemeName(fileName);
        created = true;
      }
    } catch (const FileError& error) {
      ShowFileErrorBox(IDS_DOING_NEW_SCHEME, error);
      return;
    }
  }
  RebuildIndex();
  if (!created) return;
  const HWND combo = Item(IDC_SCHEME_COMBO);
  const LRESULT index = ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(AnsiToWide(fileName).c_str()));
  if (index == CB_ERR) return;
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  OpenSelectedScheme();
}

void CSchemeEditorDlg::OnOK() {
  SaveCurrentScheme();
}

bool CSchemeEditorDlg::SaveCurrentScheme() {
  const SchemeRef scheme = current_;
  if (!scheme) {
    AppMessageBox(IDS_NO_SCHEME_OPEN);
    return false;
  }
  // Scheme files hold ANSI text: a path with characters the code page has no form for would
  // be stored as '?' and match no application.
  std::string path;
  if (!GetItemAnsi(Hwnd(), IDC_APPLICATION_PATH, path)) {
    AppMessageBox(IDS_PATH_NOT_ANSI);
    FocusItem(IDC_APPLICATION_PATH);
    return false;
  }
  if (!MayNameNoProgram(path) || !MayShareProgram(scheme->fileName, path)) return false;
  // A save that fails leaves the scheme in memory as it was, path included.
  std::string previousPath = std::exchange(scheme->applicationPath, std::move(path));
  try {
    scheme->Save();
  } catch (const FileError& error) {
    scheme->applicationPath = std::move(previousPath);
    ShowFileErrorBox(IDS_DOING_SAVE_SCHEME, error);
    return false;
  }
  RememberSaved(*scheme);
  scheme->damage = {};  // the file now holds what is on screen
  RebuildIndex();
  ShowInForceNote();
  return true;
}

void CSchemeEditorDlg::OnSaveSchemeAs() {
  const SchemeRef current = current_;
  // Nothing to copy from: refused as Save refuses, before a name is asked for.
  if (!current) {
    AppMessageBox(IDS_NO_SCHEME_OPEN);
    return;
  }
  std::string name;
  if (!ShowSchemeNameDialog(Hwnd(), name)) return;
  const std::string fileName = SchemeFileName(name);
  // The copy names the program of the scheme it copies, which is then named twice. (A name
  // whose file exists is refused below, with no question first.)
  if (::GetFileAttributesA(store_.Folder().Join(fileName).c_str()) == INVALID_FILE_ATTRIBUTES &&
      !MayShareProgram(fileName, current->applicationPath)) {
    return;
  }
  bool created = false;
  try {
    if (!store_.CreateScheme(fileName)) return;
    created = true;
    const SchemeRef copy = store_.OpenScheme(fileName);
    copy->applicationPath = current->applicationPath;
    copy->ClearMappings();
    for (const KeyMapping& mapping : current->mappings) copy->AddMapping(mapping);
    copy->Save();
  } catch (const FileError& error) {
    // A file that was created stays listed, as it is in the folder.
    if (created) AddSchemeName(fileName);
    ShowFileErrorBox(IDS_DOING_SAVE_SCHEME_AS, error);
    return;
  }
  AddSchemeName(fileName);
  ShowInForceNote();  // the copy may come first for the program
}

void CSchemeEditorDlg::OnDeleteScheme() {
  const std::string name = GetSelectedSchemeName();
  if (name.empty()) {
    AppMessageBox(IDS_SELECT_SCHEME);
    return;
  }
  const std::string shown =
      name.size() > 4 && name.compare(name.size() - 4, 4, ".kbs") == 0 ? name.substr(0, name.size() - 4)
                                                                       : name;
  if (!ConfirmBox(Hwnd(), FillText(ResourceText(IDS_CONFIRM_DELETE_SCHEME), {AnsiToWide(shown)}).c_str()))
    return;
  if (!store_.Folder().Delete(name)) {
    AppErrorBox(IDS_DELETE_FAILED);
    return;
  }
  // The file is gone whatever the rebuild answers, so the combo follows in any case.
  RebuildIndex();
  const HWND combo = Item(IDC_SCHEME_COMBO);
  const int index = static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
  ::SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(SelectionAfterRemoval(index, count)), 0);
  OpenSelectedScheme();
}

bool CSchemeEditorDlg::OnCommand(int id, int code, HWND /*control*/) {
  if (id == IDC_SCHEME_COMBO) {
    if (code == CBN_SELCHANGE) OnSchemeSelected();
    return code == CBN_SELCHANGE;
  }
  // One case a button, as in the mapping dialog's OnCommand.
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_NEW_SCHEME:
      OnNewScheme();
      return true;
    case IDC_SAVE_SCHEME_AS:
      OnSaveSchemeAs();
      return true;
    case IDC_DELETE_SCHEME:
      OnDeleteScheme();
      return true;
    case IDC_BROWSE_PROGRAM:
      OnBrowseProgram();
      return true;
    case IDC_ADD_MAPPING:
      OnAddMapping();
      return true;
    case IDC_MODIFY_MAPPING:
      OnModifyMapping();
      return true;
    case IDC_DELETE_MAPPING:
      OnDeleteMapping();
      return true;
    default:
      return false;
  }
}

bool CSchemeEditorDlg::PaintMinimized() {
  if (!::IsIconic(Hwnd())) return false;
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(Hwnd(), &paint);
  ::SendMessageW(Hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int cx = ::GetSystemMetrics(SM_CXICON);
  const int cy = ::GetSystemMetrics(SM_CYICON);
  RECT client;
  ::GetClientRect(Hwnd(), &client);
  const int x = (client.right - client.left - cx + 1) / 2;
  const int y = (client.bottom - client.top - cy + 1) / 2;
  ::DrawIcon(dc, x, y, icon_);
  ::EndPaint(Hwnd(), &paint);
  return true;
}

bool CSchemeEditorDlg::OnMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/, INT_PTR& result) {
  constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED, newer than the headers' target
  switch (message) {
    case kDpiChanged:
      ScaleColumns(LOWORD(wParam));
      return false;  // the default processing resizes the window
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) != IDM_ABOUTBOX) return false;
      ShowAboutDialog(Hwnd());
      result = TRUE;
      return true;
    case WM_PAINT:
      if (!PaintMinimized()) return false;
      result = TRUE;
      return true;
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<INT_PTR>(icon_);
      return true;
    default:
      return false;
  }
}

void RunSchemeEditor(const FolderPath& schemeFolder, EditorInstance* instance) {
  CSchemeEditorDlg dialog(schemeFolder, instance);
  dialog.DoModal(nullptr);
}
