#include "setup_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <map>

#include "SchemeFormat.h"
#include "SchemeIndexFormat.h"
#include "UiTexts.h"
#include "service_e2e_support.h"

namespace setup_e2e {

namespace {

std::optional<UiLanguage> RunLanguage() {
  char value[32] = {};
  const DWORD n = GetEnvironmentVariableA("TAVREL_EDITOR_LANG", value, sizeof value);
  if (n == 0 || n >= sizeof value) return std::nullopt;
  const std::string tag(value, n);
  return UiLanguageFromTag(std::wstring(tag.begin(), tag.end()));
}

// The built editor, loaded as data only: its tables are the ones the running copies show.
HMODULE EditorResources() {
  static const HMODULE module = [] {
    const std::string program = e2e::ProgramDir() + "..\\dist\\TavrelSetup.exe";
    const HMODULE loaded = LoadLibraryExA(program.c_str(), nullptr,
                                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!loaded) throw std::runtime_error("cannot load the tables of " + program);
    return loaded;
  }();
  return module;
}

}  // namespace

UiLanguage EditorLanguage() {
  if (const std::optional<UiLanguage> language = RunLanguage()) return *language;
  return UiLanguageOfDisplayLanguage(GetUserDefaultUILanguage());
}

std::string EditorLanguageSwitch() {
  const std::optional<UiLanguage> language = RunLanguage();
  if (!language) return {};
  std::string text = "/lang:";
  for (const wchar_t* c = UiLanguageTag(*language); *c; ++c) text += static_cast<char>(*c);
  return text;
}

std::wstring EditorText(UINT id) {
  return EditorText(id, EditorLanguage());
}

std::wstring EditorText(UINT id, UiLanguage language) {
  return LoadUiText(EditorResources(), id, language);
}

namespace {

// A DIALOGEX template read as the dialog manager reads it: the caption and each control's text.
struct TemplateTexts {
  std::wstring caption;
  std::vector<std::wstring> controls;
};

TemplateTexts ReadTemplate(int dialogId, UiLanguage language) {
  const auto* p = static_cast<const WORD*>(FindUiTemplate(
      EditorResources(), UiTemplate::kDialog, static_cast<UINT>(dialogId), language));
  if (!p || p[1] != 0xFFFF) throw std::runtime_error("no dialog template " + std::to_string(dialogId));
  DWORD style = 0;
  std::memcpy(&style, p + 6, sizeof style);
  const WORD items = p[8];
  p += 13;  // version, signature, help id, extended style, style, item count, x, y, cx, cy
  // A name is a string, or 0xFFFF and an ordinal.
  const auto name = [&p]() {
    if (*p == 0xFFFF) {
      p += 2;
      return std::wstring();
    }
    std::wstring text(reinterpret_cast<const wchar_t*>(p));
    p += text.size() + 1;
    return text;
  };
  TemplateTexts texts;
  name();  // menu
  name();  // class
  texts.caption = name();
  if (style & DS_SETFONT) {
    p += 3;  // point size, weight, italic and character set
    name();  // face
  }
  for (WORD i = 0; i < items; ++i) {
    // Each item starts on a DWORD: help id, extended style, style, x, y, cx, cy, id (a DWORD).
    p = reinterpret_cast<const WORD*>((reinterpret_cast<std::uintptr_t>(p) + 3) & ~std::uintptr_t{3});
    p += 12;
    name();  // class
    texts.controls.push_back(name());
    const WORD extra = *p++;
    p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
  }
  return texts;
}

}  // namespace

const wchar_t* EditorCaption(int dialogId) {
  return EditorCaption(dialogId, EditorLanguage());
}

const wchar_t* EditorCaption(int dialogId, UiLanguage language) {
  static std::map<std::pair<int, UiLanguage>, std::wstring> captions;
  const auto key = std::pair{dialogId, language};
  if (const auto known = captions.find(key); known != captions.end()) return known->second.c_str();
  return captions.emplace(key, ReadTemplate(dialogId, language).caption).first->second.c_str();
}

std::vector<std::wstring> EditorTemplateTexts(int dialogId) {
  return EditorTemplateTexts(dialogId, EditorLanguage());
}

std::vector<std::wstring> EditorTemplateTexts(int dialogId, UiLanguage language) {
  return ReadTemplate(dialogId, language).controls;
}

namespace {

constexpr DWORD kStepTimeoutMs = 15000;

// Memory inside the editor's process: the list view takes and fills its records by pointer, and
// those pointers must be valid in its own address space.
class RemoteBuffer {
 public:
  RemoteBuffer(DWORD processId, std::size_t size) : size_(size) {
    process_ =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_) {
      address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    if (!address_) throw std::runtime_error("no memory in the editor's process");
  }
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  char* At(std::size_t offset) const { return static_cast<char*>(address_) + offset; }
  LPARAM Param() const { return reinterpret_cast<LPARAM>(address_); }
  void Write(std::size_t offset, const void* data, std::size_t size) const {
    SIZE_T done = 0;
    if (offset + size > size_ || !WriteProcessMemory(process_, At(offset), data, size, &done)) {
      throw std::runtime_error("cannot write into the editor's process");
    }
  }
  void Read(std::size_t offset, void* data, std::size_t size) const {
    SIZE_T done = 0;
    if (offset + size > size_ || !ReadProcessMemory(process_, At(offset), data, size, &done)) {
      throw std::runtime_error("cannot read from the editor's process");
    }
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  std::size_t size_;
};

constexpr std::size_t kTextOffset = 256;  // behind the record
constexpr int kTextChars = 512;

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring Caption(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Sent text, which Wine copies between the processes.
std::wstring WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kStepTimeoutMs, &length)) {
    return L"<no answer>";
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                      SMTO_NORMAL, kStepTimeoutMs, &got);
  text.resize(got);
  return text;
}

std::vector<std::uint8_t> ReadAll(const std::string& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  *found = static_cast<bool>(in);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> List(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string Describe(const std::vector<std::wstring>& texts) {
  std::string out = "[";
  for (const std::wstring& t : texts) out += (out.size() > 1 ? ", \"" : "\"") + Narrow(t) + "\"";
  return out + "]";
}

void PrintTo(const Row& row, std::ostream* out) {
  *out << '"' << Narrow(row.from) << "\" \"" << Narrow(row.to) << "\" \"" << Narrow(row.description)
       << "\" " << std::hex << row.data << std::dec << (row.selected ? " selected" : "");
}

Box AppBox(const std::wstring& text) {
  return {kAppTitle, text};
}

Box Confirm(const std::wstring& text, int answer) {
  Box box{kPromptCaption, text};
  box.buttons = Box::Buttons::kOkCancel;
  box.answer = answer;
  return box;
}

KeyMapping ChordMapping(KeyChord source, const std::vector<KeyChord>& targets,
                        const std::string& description) {
  KeyMapping m;
  m.source = PackChord(source);
  for (KeyChord t : targets) m.targets.push_back(PackChord(t));
  m.description = description;
  return m;
}

Box YesNo(const std::wstring& text, int answer, bool withCancel) {
  Box box{kPromptCaption, text};
  box.buttons = withCancel ? Box::Buttons::kYesNoCancel : Box::Buttons::kYesNo;
  box.answer = answer;
  return box;
}

Box Question(const std::wstring& text, int answer) {
  Box box{kAppTitle, text};
  box.buttons = Box::Buttons::kYesNoCancel;
  box.answer = answer;
  return box;
}

Box SchemeBox(const std::wstring& text) {
  Box box{kErrorCaption, text};
  box.owner = Box::Owner::kNone;
  return box;
}

// ---- EditorFolder

EditorFolder::EditorFolder() {
  if (folder_.Path().empty()) throw std::runtime_error("no temporary folder");
  const std::string program = e2e::ProgramDir() + "..\\dist\\TavrelSetup.exe";
  if (!CopyFileA(program.c_str(), Program().c_str(), FALSE)) {
    throw std::runtime_error("cannot copy " + program);
  }
  CreateDirectoryA(Schemes().c_str(), nullptr);
}

void EditorFolder::WriteScheme(const std::string& file, const std::string& app,
                               const std::vector<KeyMapping>& mappings) const {
  if (!keys_desktop::WriteScheme(Schemes() + file, app, mappings)) {
    throw std::runtime_error("cannot write " + file);
  }
}

void EditorFolder::WriteBytes(const std::string& file,
                              const std::vector<std::uint8_t>& bytes) const {
  std::ofstream out(Schemes() + file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
}

std::optional<std::vector<std::uint8_t>> EditorFolder::Bytes(const std::string& file) const {
  bool found = false;
  std::vector<std::uint8_t> bytes = ReadAll(Schemes() + file, &found);
  if (!found) return std::nullopt;
  return bytes;
}

std::optional<SchemeFile> EditorFolder::Read(const std::string& file) const {
  return ReadSchemeFile(Schemes() + file);
}

std::optional<SchemeFile> ReadSchemeFile(const std::string& path) {
  bool found = false;
  const std::vector<std::uint8_t> bytes = ReadAll(path, &found);
  if (!found) return std::nullopt;
  const SchemeImage image(bytes.data(), bytes.size());
  if (!image.IsSound() || image.Version() != kSchemeVersion) return std::nullopt;
  SchemeFile out;
  out.applicationPath = image.ApplicationPath();
  for (std::int32_t i = 0; i < image.MappingCount(); ++i) {
    KeyMapping m;
    if (!image.ReadMapping(i, m)) return std::nullopt;
    out.mappings.push_back(m);
  }
  return out;
}

std::vector<std::string> EditorFolder::Files() const {
  return List(Schemes());
}

std::optional<std::vector<std::string>> EditorFolder::IndexedNames() const {
  const auto bytes = Bytes(kSchemeIndexName);
  if (!bytes) return std::nullopt;
  const std::int32_t n = IndexRecordCount(bytes->data(), bytes->size());
  if (n < 0 || bytes->size() != kIndexCountSize + kIndexRecordSize * static_cast<std::size_t>(n)) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  const std::string folder = Schemes();
  for (std::int32_t i = 0; i < n; ++i) {
    IndexRecord record;
    std::memcpy(&record, bytes->data() + kIndexCountSize + kIndexRecordSize * i, sizeof record);
    const std::string path(FieldText(record.schemePath));
    const bool inFolder = path.size() > folder.size() &&
                          CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.data(),
                                         static_cast<int>(folder.size()), folder.data(),
                                         static_cast<int>(folder.size())) == CSTR_EQUAL;
    names.push_back(inFolder ? path.substr(folder.size()) : path);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> EditorFolder::Strays() const {
  std::vector<std::string> out;
  for (const std::string& name : List(Path())) {
    if (name != "TavrelSetup.exe" && name != "Schemes") out.push_back(name);
  }
  return out;
}

// ---- Editor

Editor::Editor(const std::string& directory, const std::string& program,
               const std::string& commandLine) {
  std::string line = commandLine.empty() ? keys_desktop::CommandLine({program}) : commandLine;
  if (const std::string language = EditorLanguageSwitch(); !language.empty()) {
    line += " " + language;
  }
  if (!process_.Start(line, directory.c_str(), program.c_str())) {
    ADD_FAILURE() << "cannot start " << line;
    return;
  }
  e2e::PumpUntil(
      [&] {
        // In whichever language its command line chose.
        main_ = nullptr;
        for (const UiLanguage language : UiLanguages()) {
          if (!main_) main_ = FindDialog(EditorCaption(IDD_SCHEME_EDITOR, language));
        }
        return main_ != nullptr || !process_.Running();
      },
      kStepTimeoutMs);
  if (!main_) {
    ADD_FAILURE() << "no main dialog";
    return;
  }
  Settle();
}

Editor::Editor(HWND mainDialog) {
  DWORD id = 0;
  GetWindowThreadProcessId(mainDialog, &id);
  if (!process_.Open(id)) {
    ADD_FAILURE() << "cannot open the editor's process";
    return;
  }
  main_ = mainDialog;
  Settle();
}

Editor::~Editor() {
  if (!process_.Running()) return;
  Forget();
  if (main_ && known_.empty() && !FindUnknown()) {
    PostMessageW(GetDlgItem(main_, kExitButton), BM_CLICK, 0, 0);
    if (process_.WaitExit(5000)) return;
    ADD_FAILURE() << "the editor did not end on Exit";
  }
  process_.Kill();
}

void Editor::Expect(const Box& box) {
  expected_.push_back(box);
}

void Editor::CheckExpectations() {
  for (const Box& box : expected_) {
    ADD_FAILURE() << "no box \"" << Narrow(box.caption) << "\": \"" << Narrow(box.text) << "\"";
  }
  expected_.clear();
}

void Editor::Click(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) {
    ADD_FAILURE() << "no button " << id;
    return;
  }
  PostMessageW(button, BM_CLICK, 0, 0);
  Settle();
  CheckExpectations();
}

HWND Editor::ClickForDialog(HWND dialog, int id, const wchar_t* caption) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) {
    ADD_FAILURE() << "no button " << id;
    return nullptr;
  }
  PostMessageW(button, BM_CLICK, 0, 0);
  return WaitForDialog(caption, "button " + std::to_string(id));
}

HWND Editor::PostForDialog(UINT message, WPARAM wParam, LPARAM lParam, const wchar_t* caption) {
  PostMessageW(main_, message, wParam, lParam);
  return WaitForDialog(caption,
                       "message " + std::to_string(message) + " " + std::to_string(wParam));
}

HWND Editor::WaitForDialog(const wchar_t* caption, const std::string& cause) {
  HWND opened = nullptr;
  e2e::PumpUntil(
      [&] {
        opened = FindDialog(caption);
        if (opened != nullptr && IsWindowVisible(opened)) return true;
        HWND other = FindUnknown();  // a box instead: Settle deals with it
        return other != nullptr && other != opened && IsWindowVisible(other);
      },
      kStepTimeoutMs);
  // The dialog may have come up between the two searches of the last round: then only the
  // second saw it, as a window not yet known.
  if (!opened) opened = FindDialog(caption);
  if (opened && !IsWindowVisible(opened)) opened = nullptr;
  if (opened) known_.push_back(opened);
  Settle();
  if (!opened) ADD_FAILURE() << "no dialog \"" << Narrow(caption) << "\" after " << cause;
  return opened;
}

bool Editor::Close(HWND dialog, int id) {
  Click(dialog, id);
  e2e::PumpUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 3000);
  const bool closed = !IsWindow(dialog) || !IsWindowVisible(dialog);
  if (!closed) ADD_FAILURE() << "\"" << Narrow(Caption(dialog)) << "\" still open after " << id;
  Forget();
  return closed;
}

void Editor::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessageW(main_, message, wParam, lParam);
  Settle();
  CheckExpectations();
}

void Editor::Exit() {
  ASSERT_TRUE(known_.empty()) << "dialogs still open";
  PostMessageW(GetDlgItem(main_, kExitButton), BM_CLICK, 0, 0);
  WaitEnded();
}

void Editor::PostAndFollow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ends) {
  PostMessageW(window, message, wParam, lParam);
  if (!ends) {
    // A message may post the next one: the close box's WM_CLOSE reaches the dialog procedure's
    // default handling, which posts IDCANCEL. One round through the queue lets that land ahead
    // of Settle's marker, whether or not the editor was busy when the first one came.
    Sync();
    Settle();
    CheckExpectations();
    return;
  }
  for (;;) {
    HWND box = nullptr;
    if (!e2e::PumpUntil([&] { return !process_.Running() || (box = FindUnknown()) != nullptr; },
                        kStepTimeoutMs)) {
      ADD_FAILURE() << "the editor did not end";
      return;
    }
    if (!process_.Running()) break;
    Answer(box);
  }
  CheckExpectations();
  DWORD code = 1234;
  GetExitCodeProcess(process_.Handle(), &code);
  EXPECT_EQ(code, 0u);
}

void Editor::WaitEnded() {
  if (!e2e::PumpUntil([&] { return !process_.Running() || FindUnknown() != nullptr; },
                      kStepTimeoutMs) ||
      process_.Running()) {
    Settle();  // names the box in the way
    ADD_FAILURE() << "the editor did not end";
    return;
  }
  DWORD code = 1234;
  GetExitCodeProcess(process_.Handle(), &code);
  EXPECT_EQ(code, 0u);
}

// Everything posted to the editor before this call has been handled once a value posted after it
// reads back: messages posted to one thread come out of its queue in order, in whichever loop
// runs (the main dialog's, a dialog's or a message box's). The combo box's dropped width is
// such a value that no test looks at.
bool Editor::Sync() {
  HWND combo = GetDlgItem(main_, kSchemeCombo);
  const WPARAM marker = 2000 + (marker_++ % 1000);
  if (!PostMessageW(combo, CB_SETDROPPEDWIDTH, marker, 0)) return false;
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD_PTR width = 0;
    if (SendMessageTimeoutW(combo, CB_GETDROPPEDWIDTH, 0, 0, SMTO_NORMAL, 2000, &width) &&
        width == marker) {
      return true;
    }
    if (GetTickCount() - start > kStepTimeoutMs || !process_.Running()) return false;
    e2e::Pump(10);
  }
}

bool Editor::WaitClosed(HWND dialog) {
  const bool closed = e2e::PumpUntil([&] { return !IsWindow(dialog); }, kStepTimeoutMs);
  if (!closed) ADD_FAILURE() << "\"" << Narrow(Caption(dialog)) << "\" still open";
  Forget();
  return closed;
}

void Editor::Settle() {
  for (int round = 0; round < 20; ++round) {
    if (!Sync()) {
      ADD_FAILURE() << (process_.Running() ? "the editor does not answer" : "the editor ended");
      return;
    }
    HWND box = FindUnknown();
    if (!box) break;
    Answer(box);
  }
  Forget();
}

HWND Editor::FindDialog(const wchar_t* caption) const {
  return keys_desktop::FindProcessWindow(process_.Id(), [&](HWND window) {
    if (ClassName(window) != L"#32770" || Caption(window) != caption) return false;
    const bool isMain = GetDlgItem(window, kSchemeCombo) != nullptr;
    // The application's boxes bear the main dialog's caption.
    return main_ == nullptr ? isMain
                            : window != main_ &&
                                  std::count(known_.begin(), known_.end(), window) == 0;
  });
}

HWND Editor::FindUnknown() const {
  return keys_desktop::FindProcessWindow(process_.Id(), [&](HWND window) {
    return ClassName(window) == L"#32770" && window != main_ &&
           std::count(known_.begin(), known_.end(), window) == 0;
  });
}

void Editor::Answer(HWND box) {
  e2e::PumpUntil([&] { return IsWindowVisible(box) != FALSE; }, 3000);
  Forget();  // a dialog that has ended is nobody's owner
  const std::wstring caption = Caption(box);
  HWND label = GetDlgItem(box, 0xFFFF);
  const std::wstring text = label ? WindowText(label) : L"";
  const bool hasCancel = GetDlgItem(box, IDCANCEL) != nullptr;
  const bool hasYes = GetDlgItem(box, IDYES) != nullptr;
  const Box::Buttons buttons = hasYes && hasCancel ? Box::Buttons::kYesNoCancel
                               : hasYes            ? Box::Buttons::kYesNo
                               : hasCancel         ? Box::Buttons::kOkCancel
                                                   : Box::Buttons::kOk;
  HWND owner = GetWindow(box, GW_OWNER);
  int answer = hasCancel ? IDCANCEL : hasYes ? IDNO : IDOK;
  if (expected_.empty()) {
    ADD_FAILURE() << "unexpected box \"" << Narrow(caption) << "\": \"" << Narrow(text) << "\"";
  } else {
    const Box want = expected_.front();
    expected_.erase(expected_.begin());
    const bool textMatches =
        want.textIsPart ? text.find(want.text) != std::wstring::npos : text == want.text;
    EXPECT_TRUE(caption == want.caption && textMatches)
        << "box \"" << Narrow(caption) << "\": \"" << Narrow(text) << "\", expected \""
        << Narrow(want.caption) << "\": \"" << Narrow(want.text) << "\"";
    EXPECT_TRUE(buttons == want.buttons) << "buttons of \"" << Narrow(text) << "\"";
    HWND active = known_.empty() ? main_ : known_.back();
    EXPECT_EQ(owner, want.owner == Box::Owner::kNone ? nullptr : active)
        << "owner of \"" << Narrow(text) << "\"";
    answer = want.answer;
  }
  HWND button = GetDlgItem(box, answer);
  if (!button) button = GetDlgItem(box, IDOK);
  if (button) {
    PostMessageW(button, BM_CLICK, 0, 0);
  } else {
    PostMessageW(box, WM_CLOSE, 0, 0);
  }
  if (!e2e::PumpUntil([&] { return !IsWindow(box); }, kStepTimeoutMs)) {
    ADD_FAILURE() << "box \"" << Narrow(text) << "\" does not close";
  }
}

void Editor::Forget() {
  known_.erase(std::remove_if(known_.begin(), known_.end(),
                              [](HWND w) { return !IsWindow(w) || !IsWindowVisible(w); }),
               known_.end());
}

std::wstring Editor::Text(HWND dialog, int id) const {
  return WindowText(GetDlgItem(dialog, id));
}

void Editor::SetText(HWND dialog, int id, const std::wstring& text) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_NORMAL, kStepTimeoutMs, &result);
}

std::vector<std::wstring> Editor::Texts(HWND dialog) const {
  std::vector<std::wstring> texts;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    texts.push_back(WindowText(child));
  }
  return texts;
}

HWND Editor::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(main_, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

std::vector<std::wstring> Editor::Schemes() const {
  HWND combo = GetDlgItem(main_, kSchemeCombo);
  std::vector<std::wstring> names;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    names.push_back(text);
  }
  return names;
}

std::vector<std::wstring> Editor::ComboEntries(HWND dialog, int id) const {
  HWND combo = GetDlgItem(dialog, id);
  std::vector<std::wstring> entries;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    entries.push_back(text);
  }
  return entries;
}

void Editor::PickEntry(HWND dialog, int id, const std::wstring& text) {
  const std::vector<std::wstring> entries = ComboEntries(dialog, id);
  const auto at = std::find(entries.begin(), entries.end(), text);
  if (at == entries.end()) {
    ADD_FAILURE() << "no entry " << Narrow(text) << " in " << Describe(entries);
    return;
  }
  HWND combo = GetDlgItem(dialog, id);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at - entries.begin()), 0);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  Settle();
  CheckExpectations();
}

int Editor::SchemeSelection() const {
  return static_cast<int>(SendMessageW(GetDlgItem(main_, kSchemeCombo), CB_GETCURSEL, 0, 0));
}

void Editor::SelectScheme(const std::wstring& name) {
  const std::vector<std::wstring> names = Schemes();
  const auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) {
    ADD_FAILURE() << "no entry " << Narrow(name) << " in " << Describe(names);
    return;
  }
  HWND combo = GetDlgItem(main_, kSchemeCombo);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at - names.begin()), 0);
  PostMessageW(main_, WM_COMMAND, MAKEWPARAM(kSchemeCombo, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
  Settle();
  CheckExpectations();
}

std::vector<Row> Editor::Rows() const {
  HWND list = GetDlgItem(main_, kMappingList);
  RemoteBuffer buffer(process_.Id(), kTextOffset + kTextChars * sizeof(wchar_t));
  auto text = [&](int item, int sub) {
    LVITEMW record{};
    record.iSubItem = sub;
    record.cchTextMax = kTextChars;
    record.pszText = reinterpret_cast<LPWSTR>(buffer.At(kTextOffset));
    buffer.Write(0, &record, sizeof record);
    const LRESULT n = SendMessageW(list, LVM_GETITEMTEXTW, item, buffer.Param());
    std::wstring out(static_cast<std::size_t>(std::clamp<LRESULT>(n, 0, kTextChars - 1)), L'\0');
    buffer.Read(kTextOffset, out.data(), out.size() * sizeof(wchar_t));
    return out;
  };
  std::vector<Row> rows;
  const LRESULT n = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    LVITEMW record{};
    record.mask = LVIF_PARAM | LVIF_STATE;
    record.iItem = i;
    record.stateMask = LVIS_SELECTED;
    buffer.Write(0, &record, sizeof record);
    SendMessageW(list, LVM_GETITEMW, 0, buffer.Param());
    buffer.Read(0, &record, sizeof record);
    Row row;
    row.data = static_cast<std::uint32_t>(record.lParam);
    row.selected = (record.state & LVIS_SELECTED) != 0;
    row.from = text(i, 0);
    row.to = text(i, 1);
    row.description = text(i, 2);
    rows.push_back(row);
  }
  return rows;
}

void Editor::SelectRow(int index) {
  HWND list = GetDlgItem(main_, kMappingList);
  RemoteBuffer buffer(process_.Id(), sizeof(LVITEMW));
  LVITEMW record{};
  record.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  buffer.Write(0, &record, sizeof record);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), buffer.Param());
  if (index < 0) return;
  record.state = LVIS_SELECTED | LVIS_FOCUSED;
  buffer.Write(0, &record, sizeof record);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), buffer.Param());
}

std::vector<Column> Editor::Columns() const {
  HWND list = GetDlgItem(main_, kMappingList);
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  const LRESULT n = header ? SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) : 0;
  RemoteBuffer buffer(process_.Id(), kTextOffset + kTextChars * sizeof(wchar_t));
  std::vector<Column> columns;
  for (int i = 0; i < n; ++i) {
    LVCOLUMNW record{};
    record.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    record.cchTextMax = kTextChars;
    record.pszText = reinterpret_cast<LPWSTR>(buffer.At(kTextOffset));
    buffer.Write(0, &record, sizeof record);
    wchar_t zero = 0;
    buffer.Write(kTextOffset, &zero, sizeof zero);
    SendMessageW(list, LVM_GETCOLUMNW, i, buffer.Param());
    buffer.Read(0, &record, sizeof record);
    std::wstring text(kTextChars, L'\0');
    buffer.Read(kTextOffset, text.data(), text.size() * sizeof(wchar_t));
    text.resize(wcslen(text.c_str()));
    columns.push_back({text, record.cx, record.fmt & LVCFMT_JUSTIFYMASK});
  }
  return columns;
}

DWORD Editor::ListExtendedStyle() const {
  return static_cast<DWORD>(
      SendMessageW(GetDlgItem(main_, kMappingList), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}

RECT Editor::RowRect(int index) const {
  HWND list = GetDlgItem(main_, kMappingList);
  RemoteBuffer buffer(process_.Id(), sizeof(RECT));
  RECT rect{LVIR_BOUNDS, 0, 0, 0};
  buffer.Write(0, &rect, sizeof rect);
  SendMessageW(list, LVM_GETITEMRECT, index, buffer.Param());
  buffer.Read(0, &rect, sizeof rect);
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

KeyChord Editor::HotKey(HWND dialog, int id) const {
  const auto value =
      static_cast<std::uint16_t>(SendMessageW(GetDlgItem(dialog, id), HKM_GETHOTKEY, 0, 0));
  return ChordFromHotKey(value);
}

void Editor::SetHotKey(HWND dialog, int id, KeyChord chord) {
  SendMessageW(GetDlgItem(dialog, id), HKM_SETHOTKEY, ChordToHotKey(chord), 0);
}

std::vector<Editor::Entry> Editor::Targets(HWND mappingDialog) const {
  HWND list = GetDlgItem(mappingDialog, kTargetList);
  std::vector<Entry> entries;
  const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, i, 0);
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    entries.push_back({text, static_cast<std::uint32_t>(SendMessageW(list, LB_GETITEMDATA, i, 0))});
  }
  return entries;
}

int Editor::TargetSelection(HWND mappingDialog) const {
  return static_cast<int>(SendMessageW(GetDlgItem(mappingDialog, kTargetList), LB_GETCURSEL, 0, 0));
}

void Editor::SelectTarget(HWND mappingDialog, int index) {
  SendMessageW(GetDlgItem(mappingDialog, kTargetList), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

RECT Editor::TargetRect(HWND mappingDialog, int index) const {
  // A message of the system's own range: copied between the processes like the texts.
  HWND list = GetDlgItem(mappingDialog, kTargetList);
  RECT rect{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void Editor::AddMapping(KeyChord source, const std::vector<KeyChord>& targets,
                        const std::wstring& description) {
  HWND dialog = ClickForDialog(main_, kAddButton, kMappingCaption);
  if (!dialog) return;
  SetHotKey(dialog, kSourceHotKey, source);
  SetText(dialog, kDescriptionEdit, description);
  for (KeyChord target : targets) {
    SetHotKey(dialog, kTargetHotKey, target);
    Click(dialog, kPlusButton);
  }
  if (targets.empty()) {
    // A mapping to nothing is asked about: "<chord> maps to nothing: ...".
    const std::wstring pattern = EditorText(IDS_CONFIRM_NO_TARGETS);
    Box box = Confirm(pattern.substr(pattern.find(L"%1") + 2), IDOK);
    box.textIsPart = true;
    Expect(box);
  }
  Close(dialog, IDOK);
}

void Editor::NewScheme(const std::wstring& name) {
  HWND dialog = ClickForDialog(main_, kNewButton, kNameCaption);
  if (!dialog) return;
  SetText(dialog, kNameEdit, name);
  Close(dialog, IDOK);
}

HWND FindEditor() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        if (ClassName(window) == L"#32770" && Caption(window) == kAppTitle &&
            GetDlgItem(window, kSchemeCombo) != nullptr && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(param) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

void ClickAt(const RECT& rect) {
  Xdo("mousemove " + std::to_string((rect.left + rect.right) / 2) + " " +
      std::to_string((rect.top + rect.bottom) / 2) + " click 1");
}

void ClickOn(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  ClickAt(rect);
}

void Xdo(const std::string& arguments) {
  e2e::RunUnix("/usr/bin/xdotool " + arguments);
}

// "Delete the mapping from FROM to TO?", for the row selected.
Box ConfirmDeleteRow(const Editor& editor, int answer) {
  for (const Row& row : editor.Rows()) {
    if (row.selected) {
      return Confirm(FormatUiText(EditorText(IDS_CONFIRM_DELETE_MAPPING), {row.from, row.to}), answer);
    }
  }
  ADD_FAILURE() << "no row selected";
  return Confirm(EditorText(IDS_CONFIRM_DELETE_MAPPING), answer);
}

}  // namespace setup_e2e
