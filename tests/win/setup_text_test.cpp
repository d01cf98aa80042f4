// The editor against Windows' rules for text where Wine is lenient: a system that runs UTF-8
// as its ANSI code page (the "Use Unicode UTF-8 for worldwide language support" option), the
// dialogs' font as every system resolves it, and the input method kept out of the hot-key
// controls. The real dialogs run in this process, driven from a thread timer that every modal
// loop of the thread dispatches.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <imm.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "CodePageWin.h"
#include "DialogLayer.h"
#include "FileError.h"
#include "FolderPath.h"
#include "KeyMappingDlg.h"
#include "SchemeDocument.h"
#include "SchemeEditorDlg.h"
#include "SchemeFormat.h"
#include "SchemeNameDlg.h"
#include "SchemeTextIds.h"
#include "UiTexts.h"
#include "import_patch.h"
#include "resource.h"
#include "scheme_test_folder.h"

namespace {

// --- Code page 65001, as Windows answers for it -------------------------------------------

using WideToMultiFn = int(WINAPI*)(UINT, DWORD, LPCWCH, int, LPSTR, int, LPCCH, LPBOOL);
using MultiToWideFn = int(WINAPI*)(UINT, DWORD, LPCCH, int, LPWSTR, int);
WideToMultiFn g_wideToMulti = nullptr;
MultiToWideFn g_multiToWide = nullptr;

UINT WINAPI Utf8Acp() { return CP_UTF8; }

UINT Effective(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_THREAD_ACP ? CP_UTF8 : codePage;
}

// For CP_UTF8 the flags must be 0 or WC_ERR_INVALID_CHARS, and both default arguments null.
int WINAPI Utf8WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideLength,
                                   LPSTR out, int outSize, LPCCH defaultChar, LPBOOL usedDefault) {
  codePage = Effective(codePage);
  if (codePage == CP_UTF8) {
    if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
      ::SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (defaultChar || usedDefault) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  return g_wideToMulti(codePage, flags, wide, wideLength, out, outSize, defaultChar, usedDefault);
}

// For CP_UTF8 the flags must be 0 or MB_ERR_INVALID_CHARS.
int WINAPI Utf8MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH bytes, int length,
                                   LPWSTR out, int outSize) {
  codePage = Effective(codePage);
  if (codePage == CP_UTF8 && (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS))) {
    ::SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return g_multiToWide(codePage, flags, bytes, length, out, outSize);
}

// While it lives, this program's own code (the editor's and the scheme code, linked in) sees
// a system whose ANSI code page is UTF-8.
class Utf8System {
 public:
  Utf8System()
      : acp_(Self(), "GetACP", reinterpret_cast<void*>(Utf8Acp)),
        toMulti_(Self(), "WideCharToMultiByte", reinterpret_cast<void*>(Utf8WideCharToMultiByte)),
        toWide_(Self(), "MultiByteToWideChar", reinterpret_cast<void*>(Utf8MultiByteToWideChar)) {
    g_wideToMulti = toMulti_.Original<WideToMultiFn>();
    g_multiToWide = toWide_.Original<MultiToWideFn>();
  }
  bool Applied() const { return acp_.Applied() && toMulti_.Applied() && toWide_.Applied(); }

 private:
  static HMODULE Self() { return ::GetModuleHandleW(nullptr); }
  ImportPatch acp_, toMulti_, toWide_;
};

std::string Utf8(const std::wstring& wide) { return WideToUtf8(wide); }

// --- Driving the dialogs of this thread ---------------------------------------------------

// Steps run one a tick, each until it answers true. Message boxes are closed as they come,
// their texts kept; a step waits while one is open. A dialog left open after the last step is
// cancelled.
class Script {
 public:
  using Step = std::function<bool(HWND dialog)>;
  explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {
    current_ = this;
    timer_ = ::SetTimer(nullptr, 0, 20, &Script::Tick);
  }
  ~Script() {
    ::KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  bool Finished() const { return next_ == steps_.size(); }
  std::vector<std::wstring> boxes;  // texts of the message boxes seen, in order

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_) current_->Run();
  }
  static BOOL CALLBACK FindBox(HWND window, LPARAM context) {
    auto* self = reinterpret_cast<Script*>(context);
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    const CModalDialog* active = CModalDialog::Active();
    if (std::wstring(name) == L"#32770" && ::IsWindowVisible(window) &&
        (!active || window != active->Hwnd()) && ::GetDlgItem(window, 0xFFFF)) {
      self->box_ = window;
      return FALSE;
    }
    return TRUE;
  }
  void Run() {
    box_ = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &Script::FindBox, reinterpret_cast<LPARAM>(this));
    if (box_) {
      wchar_t text[512] = {};
      ::GetDlgItemTextW(box_, 0xFFFF, text, 512);
      boxes.push_back(text);
      // The question about unsaved edits has no OK: No leaves without saving.
      ::PostMessageW(box_, WM_COMMAND, ::GetDlgItem(box_, IDOK) ? IDOK : IDNO, 0);
      return;
    }
    if (busy_) return;
    const CModalDialog* active = CModalDialog::Active();
    if (!active || !active->Hwnd()) return;
    if (Finished()) {
      // The script is done but a dialog waits still: it is cancelled, so that the test fails
      // on what it finds rather than hangs.
      ::PostMessageW(active->Hwnd(), WM_COMMAND, IDCANCEL, 0);
      return;
    }
    busy_ = true;
    if (steps_[next_](active->Hwnd())) ++next_;
    busy_ = false;
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  UINT_PTR timer_ = 0;
  HWND box_ = nullptr;
  bool busy_ = false;
  static Script* current_;
};
Script* Script::current_ = nullptr;

Script::Step SetText(int id, std::wstring text) {
  return [id, text](HWND dialog) { return ::SetDlgItemTextW(dialog, id, text.c_str()) != FALSE; };
}
Script::Step Press(int id) {
  return [id](HWND dialog) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return true;
  };
}
Script::Step Read(int id, std::wstring& into) {
  return [id, &into](HWND dialog) {
    into = GetItemText(dialog, id);
    return true;
  };
}
// --- The tests --------------------------------------------------------------------------

struct Text {
  const wchar_t* what;
  std::wstring text;
};
const Text kChinese[] = {
    {L"name", L"\u65b9\u6848\u4e00"},                          // 方案一
    {L"path", L"C:\\\u5de5\u5177\\\u7f16\u8f91.exe"},           // C:\工具\编辑.exe
    {L"description", L"\u5220\u9664\u5f53\u524d\u884c \"x\""},  // 删除当前行 "x"
    {L"plain", L"C:\\Tools\\a.exe"},
};
// A lone surrogate: the one thing UTF-8 cannot hold.
const std::wstring kUnstorable = L"C:\\a\xD800.exe";

TEST(Utf8CodePage, EditorTextsAreStoredAsUtf8AndComeBack) {
  Utf8System system;
  ASSERT_TRUE(system.Applied());
  for (const Text& t : kChinese) {
    bool lossy = true;
    const std::string stored = WideToAnsi(t.text, &lossy);
    EXPECT_FALSE(lossy) << t.what;
    EXPECT_EQ(stored, Utf8(t.text)) << t.what;
    EXPECT_EQ(AnsiToWide(stored), t.text) << t.what;
    // The scheme tool reads the same bytes back as the same text.
    std::string utf8;
    EXPECT_TRUE(AnsiCodePage().ToUtf8(stored, utf8)) << t.what;
    EXPECT_EQ(utf8, Utf8(t.text)) << t.what;
  }
  bool lossy = false;
  WideToAnsi(kUnstorable, &lossy);
  EXPECT_TRUE(lossy);
  std::string bytes;
  EXPECT_FALSE(AnsiCodePage().FromUtf8("C:\\a\xED\xA0\x80.exe", bytes));
}

TEST(Utf8CodePage, TheNameDialogTakesAChineseNameAndRefusesAnUnstorableOne) {
  Utf8System system;
  ASSERT_TRUE(system.Applied());
  struct Case {
    std::wstring typed;
    bool accepted;
  };
  const Case cases[] = {{L"\u65b9\u6848\u4e00", true}, {L"a\xD800", false}};
  for (const Case& c : cases) {
    std::vector<Script::Step> steps = {SetText(IDC_SCHEME_NAME, c.typed), Press(IDOK)};
    if (!c.accepted) steps.push_back(Press(IDCANCEL));
    Script script(std::move(steps));
    std::string name;
    EXPECT_EQ(ShowSchemeNameDialog(nullptr, name), c.accepted);
    EXPECT_TRUE(script.Finished());
    if (c.accepted) {
      EXPECT_EQ(name, Utf8(c.typed));
      EXPECT_TRUE(script.boxes.empty());
    } else {
      // "名称含有系统代码页不能表示的字符": the code page's limit, not a file name's.
      EXPECT_EQ(script.boxes, std::vector<std::wstring>{UiText(IDS_NAME_NOT_ANSI)});
    }
  }
}

TEST(Utf8CodePage, TheMappingDialogKeepsAChineseDescription) {
  Utf8System system;
  ASSERT_TRUE(system.Applied());
  KeyMapping mapping;
  mapping.source = PackChord({'D', kModCtrl});
  mapping.targets = {PackChord({VK_HOME, 0})};
  mapping.description = Utf8(L"\u5220\u9664\u5f53\u524d\u884c");  // 删除当前行
  std::wstring shown;
  const std::wstring typed = L"\u590d\u5236\u5f53\u524d\u884c";  // 复制当前行
  Script script({Read(IDC_DESCRIPTION, shown), SetText(IDC_DESCRIPTION, typed), Press(IDOK)});
  ASSERT_TRUE(ShowKeyMappingDialog(nullptr, mapping));
  EXPECT_EQ(shown, L"\u5220\u9664\u5f53\u524d\u884c");
  EXPECT_EQ(mapping.description, Utf8(typed));
  EXPECT_TRUE(script.boxes.empty());
}

TEST(Utf8CodePage, TheEditorOpensAndSavesAChinesePath) {
  Utf8System system;
  ASSERT_TRUE(system.Applied());
  const std::wstring oldPath = L"C:\\\u65e7\\\u7a0b\u5e8f.exe";  // C:\旧\程序.exe
  struct Case {
    std::wstring typed;
    bool saved;
  };
  const Case cases[] = {{L"C:\\\u5de5\u5177\\\u7f16\u8f91.exe", true}, {kUnstorable, false}};
  for (const Case& c : cases) {
    TestFolder folder;
    KeyMapping mapping;
    mapping.source = PackChord({'D', kModCtrl});
    mapping.targets = {PackChord({VK_HOME, 0})};
    mapping.description = Utf8(L"\u5220\u9664");  // 删除
    folder.WriteFile("a.kbs", EncodeSchemeBytes(Utf8(oldPath), {mapping}));
    FolderPath schemes(true);
    schemes.SetPath(folder.Path());

    std::wstring shownPath;
    std::wstring shownDescription;
    auto readDescription = [&](HWND dialog) {
      wchar_t text[64] = {};
      LVITEMW item = {};
      item.iSubItem = 2;
      item.pszText = text;
      item.cchTextMax = 64;
      ::SendMessageW(::GetDlgItem(dialog, IDC_MAPPING_LIST), LVM_GETITEMTEXTW, 0,
                     reinterpret_cast<LPARAM>(&item));
      shownDescription = text;
      return true;
    };
    Script script({Read(IDC_APPLICATION_PATH, shownPath), readDescription,
                   SetText(IDC_APPLICATION_PATH, c.typed), Press(IDOK), Press(IDCANCEL)});
    RunSchemeEditor(schemes);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(shownPath, oldPath);
    EXPECT_EQ(shownDescription, L"\u5220\u9664");

    Scheme saved(schemes, "a.kbs");
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.applicationPath, Utf8(c.saved ? c.typed : oldPath));
    ASSERT_EQ(saved.mappings.size(), 1u);
    EXPECT_EQ(saved.mappings[0].description, mapping.description);
    if (c.saved) {
      EXPECT_TRUE(script.boxes.empty());
    } else {
      // The refused save leaves the edit unsaved: Exit asks about it.
      EXPECT_EQ(script.boxes, (std::vector<std::wstring>{UiText(IDS_PATH_NOT_ANSI), UiText(IDS_SCHEME_CHANGED)}));
    }
  }
}

// --- The dialogs' font ----------------------------------------------------------------------

// The face name of a DIALOGEX template with DS_SETFONT, read as the dialog manager reads it.
std::wstring TemplateFace(int id, UiLanguage language, WORD& points) {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  const auto* p = static_cast<const WORD*>(
      FindUiTemplate(self, UiTemplate::kDialog, static_cast<UINT>(id), language));
  if (!p) return L"(no template)";
  if (!p || p[1] != 0xFFFF) return L"(not DIALOGEX)";
  DWORD style = 0;
  std::memcpy(&style, p + 6, sizeof style);
  if (!(style & DS_SETFONT)) return L"(no font)";
  p += 13;  // version, signature, help id, extended style, style, item count, x, y, cx, cy
  auto skipNameOrOrdinal = [&p] {
    if (*p == 0xFFFF) {
      p += 2;
    } else {
      while (*p++) {
      }
    }
  };
  skipNameOrOrdinal();  // menu
  skipNameOrOrdinal();  // class
  while (*p++) {       // caption
  }
  points = p[0];
  p += 3;  // point size, weight, italic and character set
  return reinterpret_cast<const wchar_t*>(p);
}

TEST(DialogTemplates, NameTheirFaceByTheNameEverySystemResolves) {
  // A localized face name ("宋体") resolves only where the system locale is that language's. The
  // English dialogs take the shell's dialog face, Segoe UI or Tahoma as the system has it; the
  // others the face of Windows' own dialogs in that language, at 9 points. The own message box
  // takes the same face.
  const std::pair<UiLanguage, const wchar_t*> faces[] = {
      {UiLanguage::kEnglish, L"MS Shell Dlg 2"},
      {UiLanguage::kChinese, L"SimSun"},
      {UiLanguage::kTraditionalChinese, L"Microsoft JhengHei UI"},
      {UiLanguage::kJapanese, L"Yu Gothic UI"}};
  ASSERT_EQ(std::size(faces), UiLanguages().size());
  for (const auto& [language, face] : faces) {
    for (const int id : {IDD_ABOUTBOX, IDD_SCHEME_EDITOR, IDD_KEY_MAPPING, IDD_SCHEME_NAME}) {
      WORD points = 0;
      EXPECT_EQ(TemplateFace(id, language, points), face) << id;
      EXPECT_EQ(points, 9) << id;
    }
    EXPECT_EQ(LoadUiText(::GetModuleHandleW(nullptr), IDS_BOX_FONT, language), face);
  }
}

// --- Input methods ------------------------------------------------------------------------

TEST(MappingDialog, HotKeyControlsHaveNoInputMethod) {
  struct Seen {
    int id;
    bool hasContext = true;
  };
  std::vector<Seen> seen = {{IDC_SOURCE_HOTKEY}, {IDC_TARGET_HOTKEY}, {IDC_DESCRIPTION}};
  auto look = [&seen](HWND dialog) {
    for (Seen& s : seen) {
      const HWND control = ::GetDlgItem(dialog, s.id);
      const HIMC context = ::ImmGetContext(control);
      s.hasContext = context != nullptr;
      if (context) ::ImmReleaseContext(control, context);
    }
    return true;
  };
  KeyMapping mapping;  // a new mapping: the controls start empty
  Script script({look, Press(IDCANCEL)});
  EXPECT_FALSE(ShowKeyMappingDialog(nullptr, mapping));
  ASSERT_TRUE(script.Finished());
  EXPECT_FALSE(seen[0].hasContext) << "source";
  EXPECT_FALSE(seen[1].hasContext) << "target";
  // Descriptions are typed in Chinese.
  EXPECT_TRUE(seen[2].hasContext) << "description";
}

}  // namespace

// --- The tables -----------------------------------------------------------------------------

namespace {

std::wstring FromUtf8(const char* utf8) {
  wchar_t buffer[512] = {};
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer, 512);
  return buffer;
}

// The Chinese texts are the ones Chinese users always read, byte for byte; only those that were
// English by accident ("GetScheme Failed", "please select a scheme", "无效scheme") are Chinese
// now. Every text has its English twin.
TEST(TextTables, ChineseAsAlwaysAndEveryTextInBothLanguages) {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  struct Case {
    UINT id;
    const char* chinese;
  };
  const Case cases[] = {
      {IDS_ABOUTBOX, "关于 Tavrel 方案编辑器(&A)..."},
      {IDS_PROGRAM_NAME, "Tavrel 方案编辑器"},
      {IDS_NO_SCHEME_OPEN, "错误"},
      {IDS_GET_SCHEME_FAILED, "无法打开方案"},
      {IDS_SELECT_SCHEME, "请选择一个方案"},
      {IDS_CONFIRM_DELETE_SCHEME, "确定要删除方案 %1 吗？"},
      {IDS_SCHEME_CHANGED, "方案已修改，是否保存？"},
      {IDS_DELETE_FAILED, "删除失败"},
      {IDS_INVALID_SCHEME, "无效方案"},
      {IDS_SELECT_ITEM, "请选择一个项目"},
      {IDS_CONFIRM_DELETE_MAPPING, "确定删除从 %1 到 %2 的映射吗？"},
      {IDS_INVALID_KEY, "无效按键"},
      {IDS_SELECT_KEY, "请选择一个按键"},
      {IDS_NAME_EMPTY, "名称不可为空"},
      {IDS_NAME_NOT_FILE_NAME, "名称含有不能用于文件名的字符"},
      {IDS_PATH_NOT_ANSI, "应用程序路径含有系统代码页不能表示的字符"},
      {IDS_DESCRIPTION_NOT_ANSI, "说明含有系统代码页不能表示的字符"},
      {IDS_COMMAND_FAILED, "操作未能完成：内存不足。"},
      {IDS_COLUMN_FROM, "从"},
      {IDS_COLUMN_TO, "到"},
      {IDS_COLUMN_DESCRIPTION, "说明"},
      {IDS_OPERATION_CREATE, "创建"},
      {IDS_OPERATION_WRITE, "写入"},
      {IDS_OPERATION_REPLACE, "替换"},
      {IDS_OPERATION_SAVE, "保存"},
      {IDS_REASON_PATH_TOO_LONG, "应用程序路径超过 254 字节，方案文件无法容纳"},
      {IDS_REASON_SCHEME_TOO_LARGE, "方案太大，方案文件无法容纳"},
      {IDS_DOING_REBUILD_INDEX, "重建方案索引"},
      {IDS_DOING_NEW_SCHEME, "新建方案"},
      {IDS_DOING_SAVE_SCHEME, "保存方案"},
      {IDS_DOING_SAVE_SCHEME_AS, "另存方案"},
      {IDS_DOING_FILE, "处理文件"},
      {IDS_SCHEME_VERSION_DIFFERS, "文件版本不同，无法继续读取"},
      {IDS_SCHEME_DAMAGED, "方案文件已损坏，无法读取"},
      {IDS_SCHEME_EXISTS, "存在同名方案"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(LoadUiText(self, c.id, UiLanguage::kChinese), FromUtf8(c.chinese));
    const std::wstring english = LoadUiText(self, c.id, UiLanguage::kEnglish);
    EXPECT_EQ(english.find(L"missing"), std::wstring::npos) << "no English twin";
    for (const wchar_t ch : english) EXPECT_LT(ch, 0x2000) << "a Chinese character in English";
  }
  // The file error box's whole pattern, as the Chinese box has always read.
  SetProcessUiLanguage({UiLanguage::kChinese, UiLanguageSource::kCommandLine, {}});
  EXPECT_EQ(FileErrorText(FromUtf8("保存方案").c_str(), FileError("save", "C:\\a.kbs", 0, "why")),
            FromUtf8("保存方案时出错：无法保存文件。\n\n文件：C:\\a.kbs\n原因：why"));
  SetProcessUiLanguage({UiLanguage::kEnglish, UiLanguageSource::kCommandLine, {}});
  EXPECT_EQ(FileErrorText(L"Saving the scheme", FileError("save", "C:\\a.kbs", 0, "why")),
            L"Saving the scheme failed: the file could not be saved.\n\nFile: C:\\a.kbs\nReason: why");
}

}  // namespace
