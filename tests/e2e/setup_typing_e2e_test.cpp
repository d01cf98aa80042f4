// The real TavrelSetup.exe on the Wine desktop with real input: keys typed with xdotool into the
// mapping dialog's hot-key controls, and the whole system worked with the mouse and the keyboard
// only, from the tray menu of the running service to keys replayed in a probe window.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "service_e2e_support.h"
#include "setup_driver.h"

namespace {

using namespace setup_e2e;

constexpr DWORD kWaitMs = 5000;

KeyMapping Mapping(KeyChord source, std::vector<KeyChord> targets, const std::string& text) {
  KeyMapping m;
  m.source = PackChord(source);
  for (KeyChord t : targets) m.targets.push_back(PackChord(t));
  m.description = text;
  return m;
}

std::string ChordName(KeyChord c) {
  return std::to_string(c.vk) + "/" + std::to_string(c.modifiers);
}

bool IsModifier(WPARAM vk) {
  return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || (vk >= VK_LSHIFT && vk <= VK_RMENU);
}

// The keys other than modifiers that went down in the probe, in order; without the taps of the
// unused key 0xE8 that a replay puts where a modifier would otherwise go down and up alone.
std::vector<WPARAM> KeysDown(const e2e::Probe& probe) {
  std::vector<WPARAM> out;
  for (const e2e::Probe::Key& k : probe.Keys()) {
    if ((k.message == WM_KEYDOWN || k.message == WM_SYSKEYDOWN) && !IsModifier(k.vk) &&
        k.vk != 0xE8) {
      out.push_back(k.vk);
    }
  }
  return out;
}

// The probe's key messages, for failure messages: +VK down, -VK up.
std::string Log(const e2e::Probe& probe) {
  std::string out;
  for (const e2e::Probe::Key& k : probe.Keys()) {
    out += (k.message == WM_KEYDOWN || k.message == WM_SYSKEYDOWN ? " +" : " -") +
           std::to_string(k.vk);
  }
  return out;
}

// Focus on a control by a real click.
void ClickInto(const Editor& editor, HWND control) {
  ClickOn(control);
  EXPECT_TRUE(e2e::PumpUntil([&] { return editor.Focus() == control; }, kWaitMs))
      << "the click did not focus the control";
}

TEST(SetupTyping, HotKeyControlsTakeChordsWithEnterAndSpaceAndCleanExtendedKeys) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  HWND source = editor.Control(dialog, kSourceHotKey);
  ClickInto(editor, source);

  // xdotool's arguments; 105 is the right Ctrl's raw keycode (its name presses both hands).
  const struct {
    const char* keys;
    KeyChord chord;
  } cases[] = {
      {"key ctrl+Return", {VK_RETURN, kModCtrl}},
      {"keydown 105 key Return keyup 105", {VK_RETURN, kModCtrl}},
      {"key KP_Enter", {VK_RETURN, 0}},
      {"key alt+Return", {VK_RETURN, kModAlt}},
      {"key ctrl+shift+space", {VK_SPACE, kModCtrl | kModShift}},
      {"key space", {VK_SPACE, 0}},
      {"key BackSpace", {VK_BACK, 0}},
      {"key Delete", {VK_DELETE, 0}},
      {"key ctrl+Tab", {VK_TAB, kModCtrl}},
      {"key shift+Escape", {VK_ESCAPE, kModShift}},
      // Alt and a letter stay a chord of the control: no button of the dialog takes them.
      {"key alt+c", {'C', kModAlt}},
      {"key alt+h", {'H', kModAlt}},
      {"key alt+x", {'X', kModAlt}},
      {"key ctrl+Left", {VK_LEFT, kModCtrl}},  // last: the mapping saved below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    editor.SetHotKey(dialog, kSourceHotKey, {0, 0});
    Xdo(c.keys);
    ASSERT_TRUE(e2e::PumpUntil(
        [&] { return editor.HotKey(dialog, kSourceHotKey).vk == c.chord.vk; }, kWaitMs))
        << "control holds " << ChordName(editor.HotKey(dialog, kSourceHotKey));
    // The control may add its extended-key flag to name the key; nothing else.
    const KeyChord got = editor.HotKey(dialog, kSourceHotKey);
    EXPECT_EQ(got.modifiers & ~0x08, c.chord.modifiers);
    editor.Settle();
    EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog)) << "the dialog closed";
    EXPECT_EQ(editor.Focus(), source);
    EXPECT_EQ(SendMessageW(editor.Control(dialog, kKindChords), BM_GETCHECK, 0, 0), BST_CHECKED)
        << "the keys chose another kind of target";
  }

  // Ctrl+Shift+Space as a target, then Enter in the description presses OK.
  ClickInto(editor, editor.Control(dialog, kTargetHotKey));
  Xdo("key ctrl+shift+space");
  EXPECT_TRUE(e2e::PumpUntil(
      [&] {
        return editor.HotKey(dialog, kTargetHotKey) == KeyChord{VK_SPACE, 3};
      },
      kWaitMs))
      << ChordName(editor.HotKey(dialog, kTargetHotKey));
  editor.Click(dialog, kPlusButton);
  ASSERT_EQ(editor.Targets(dialog).size(), 1u);
  EXPECT_EQ(editor.Targets(dialog)[0].data, (static_cast<std::uint32_t>(VK_SPACE) << 16) | 3);
  ClickInto(editor, editor.Control(dialog, kDescriptionEdit));
  Xdo("type left");
  Xdo("key Return");
  ASSERT_TRUE(editor.WaitClosed(dialog)) << "Enter in the description did not press OK";
  editor.Settle();

  const std::vector<Row> rows = editor.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].from, L"Ctrl+\u2190");
  EXPECT_EQ(rows[0].to, L"Ctrl+Shift+Space");
  EXPECT_EQ(rows[0].description, L"left");
  EXPECT_EQ(rows[0].data, (static_cast<std::uint32_t>(VK_LEFT) << 16) | kModCtrl)
      << "extended-key bit kept";
  editor.Click(editor.Main(), kSaveButton);
  const auto saved = folder.Read("a.kbs");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->mappings,
            std::vector<KeyMapping>{Mapping({VK_LEFT, kModCtrl}, {{VK_SPACE, 3}}, "left")});
  editor.Exit();
}

// The mapping dialog by the keyboard alone: Tab walks it in reading order, through the hot-key
// controls too, and Shift+Tab walks back; neither changes the chord a control holds. Tab itself
// comes from the key list.
TEST(SetupTyping, TabAndShiftTabWalkTheMappingDialogInReadingOrderAndKeepTheChords) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  HWND source = editor.Control(dialog, kSourceHotKey);
  ClickInto(editor, source);
  Xdo("key ctrl+k");
  ASSERT_TRUE(e2e::PumpUntil(
      [&] { return editor.HotKey(dialog, kSourceHotKey) == KeyChord{'K', kModCtrl}; }, kWaitMs));
  const int order[] = {kSourceKeyList, kSecondStepHotKey, kDescriptionEdit, kKindChords,
                       kTargetHotKey,  kTargetKeyList,    kPlusButton,      kTargetList,
                       kUpButton,      kDownButton,       kMinusButton,     IDOK,
                       IDCANCEL,       kSourceHotKey};
  for (const int id : order) {
    Xdo("key Tab");
    EXPECT_TRUE(e2e::PumpUntil([&] { return editor.Focus() == editor.Control(dialog, id); }, kWaitMs))
        << "Tab did not reach control " << id;
  }
  for (auto id = std::rbegin(order) + 1; id != std::rend(order); ++id) {
    Xdo("key shift+Tab");
    EXPECT_TRUE(e2e::PumpUntil([&] { return editor.Focus() == editor.Control(dialog, *id); }, kWaitMs))
        << "Shift+Tab did not reach control " << *id;
  }
  // Shift+Tab out of the source control leaves its chord, no "Shift +".
  ClickInto(editor, source);
  Xdo("key shift+Tab");
  EXPECT_TRUE(e2e::PumpUntil([&] { return editor.Focus() != source; }, kWaitMs));
  EXPECT_EQ(editor.HotKey(dialog, kSourceHotKey), (KeyChord{'K', kModCtrl}));

  // The key list's Tab, chosen by its first letter, goes into the target control.
  ClickInto(editor, editor.Control(dialog, kTargetKeyList));
  Xdo("type T");
  EXPECT_TRUE(e2e::PumpUntil(
      [&] { return editor.HotKey(dialog, kTargetHotKey).vk == VK_TAB; }, kWaitMs))
      << ChordName(editor.HotKey(dialog, kTargetHotKey));
  editor.Close(dialog, IDCANCEL);
  editor.Exit();
}

TEST(SetupTyping, EscStillCancelsTheMappingDialogAndExitsTheMainDialog) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  HWND source = editor.Control(dialog, kSourceHotKey);

  ClickInto(editor, source);
  Xdo("key Escape");
  ASSERT_TRUE(editor.WaitClosed(dialog)) << "Esc did not cancel";
  editor.Settle();
  EXPECT_TRUE(editor.Rows().empty());

  // In the main dialog Esc is Exit.
  ClickInto(editor, editor.Control(editor.Main(), kPathEdit));
  Xdo("key Escape");
  editor.WaitEnded();
}

// The service with a probe window of this program, whose scheme the editor changes.
class SetupWithService : public ::testing::Test {
 protected:
  void Start(const std::string& name) {
    folder_ = std::make_unique<e2e::ServiceFolder>(name);
    folder_->CopyIn(e2e::ProgramDir() + "..\\dist\\TavrelSetup.exe", "TavrelSetup.exe");
  }
  void RunService() {
    // The run's language reaches the editor that the tray menu starts through the service's own
    // switch, which the service hands on.
    std::vector<std::string> arguments;
    if (const std::string language = EditorLanguageSwitch(); !language.empty()) {
      arguments.push_back(language);
    }
    service_ = std::make_unique<e2e::RunningService>(folder_->Path(), arguments);
    ASSERT_NE(service_->Window(), nullptr) << "no TavrelService window";
    ASSERT_TRUE(
        e2e::PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, kWaitMs))
        << "no tray icon";
    probe_ = std::make_unique<e2e::Probe>();
    // Left of the editor, which the desktop centres: a probe moved later, even to where it
    // already is, was seen under Wine to get no physical key from then on.
    SetWindowPos(probe_->Window(), nullptr, 0, 120, 200, 200, SWP_NOZORDER);
  }
  void TearDown() override {
    editor_.reset();
    if (service_) {
      const bool running = service_->Running();
      DWORD code = 0;
      // Ended as the tray's "E&xit" ends it; a kill would leave its icon behind for the next test.
      if (running) PostMessageW(service_->Window(), WM_CLOSE, 0, 0);
      EXPECT_TRUE(!running || service_->WaitExit(kWaitMs, &code)) << "the service did not end";
      service_.reset();
      EXPECT_TRUE(
          e2e::PumpUntil([] { return e2e::TrayIcons(e2e::IsAnyPicture).empty(); }, kWaitMs))
          << "the service's icon stayed";
    }
    probe_.reset();
    folder_.reset();
  }

  // A click on the probe brings it to the front; then Ctrl with a letter typed there. The
  // letter's release passes after any replay of its press, so it ends what the chord brought.
  std::vector<WPARAM> TypeInProbe(char letter) {
    RECT e{}, p{};
    if (HWND editor = FindEditor()) GetWindowRect(editor, &e);
    GetWindowRect(probe_->Window(), &p);
    RECT both{};
    EXPECT_FALSE(IntersectRect(&both, &e, &p)) << "the editor covers the probe";
    ClickOn(probe_->Window());
    EXPECT_TRUE(e2e::PumpUntil([&] { return GetForegroundWindow() == probe_->Window(); }, kWaitMs))
        << "the probe is not in front";
    probe_->Clear();
    const char keys[] = {'c', 't', 'r', 'l', '+', static_cast<char>(letter - 'A' + 'a'), '\0'};
    Xdo(std::string("key --delay 40 ") + keys);
    const WPARAM vk = static_cast<WPARAM>(letter);
    EXPECT_TRUE(e2e::PumpUntil(
        [&] {
          for (const e2e::Probe::Key& k : probe_->Keys()) {
            if ((k.message == WM_KEYUP || k.message == WM_SYSKEYUP) && k.vk == vk) return true;
          }
          return false;
        },
        kWaitMs))
        << "the release of " << letter << " did not arrive:" << Log(*probe_);
    return KeysDown(*probe_);
  }

  // "S&etup..." in the tray menu, the fourth item, picked with the mouse.
  void PickSetupInTrayMenu() {
    const std::vector<POINT> icons = e2e::TrayIcons(e2e::IsIdleGreen);
    ASSERT_EQ(icons.size(), 1u);
    Xdo("mousemove " + std::to_string(icons[0].x) + " " + std::to_string(icons[0].y) + " click 3");
    HWND menu = nullptr;
    ASSERT_TRUE(e2e::PumpUntil(
        [&] { return (menu = e2e::FindMenu(service_->ProcessId())) != nullptr; }, kWaitMs));
    e2e::PumpUntil([&] { return e2e::MenuRows(menu).size() == 6u; }, kWaitMs);  // all drawn
    const std::vector<e2e::MenuRow> items = e2e::MenuRows(menu);
    ASSERT_EQ(items.size(), 6u);
    ClickAt({items[3].left, items[3].top, items[3].right, items[3].bottom});
  }

  std::string SchemePath(const std::string& file) const {
    return folder_->Path() + "Schemes\\" + file;
  }

  std::unique_ptr<e2e::ServiceFolder> folder_;
  std::unique_ptr<e2e::RunningService> service_;
  std::unique_ptr<e2e::Probe> probe_;
  std::unique_ptr<Editor> editor_;
};

TEST_F(SetupWithService, SavingTheSchemeInForceChangesTheKeysAfterAClickBack) {
  Start("tavrel-setup-save-e2e");
  folder_->WriteScheme("probe.kbs", e2e::OwnPath(),
                       {Mapping({'Q', kModCtrl}, {{'Z', 0}}, "q to z")});
  RunService();
  ASSERT_EQ(TypeInProbe('Q'), std::vector<WPARAM>{'Z'}) << "the scheme is not in force";

  editor_ = std::make_unique<Editor>(folder_->Path(), folder_->Path() + "TavrelSetup.exe");
  ASSERT_TRUE(editor_->Started());
  ASSERT_EQ(editor_->Rows().size(), 1u);
  editor_->SelectRow(0);
  HWND dialog = editor_->ClickForDialog(editor_->Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  editor_->SelectTarget(dialog, 0);
  editor_->Click(dialog, kMinusButton);
  editor_->SetHotKey(dialog, kTargetHotKey, {'Y', 0});
  editor_->Click(dialog, kPlusButton);
  editor_->Close(dialog, IDOK);
  editor_->Click(editor_->Main(), kSaveButton);  // no box: the file is not held
  const auto saved = ReadSchemeFile(SchemePath("probe.kbs"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->mappings,
            std::vector<KeyMapping>{Mapping({'Q', kModCtrl}, {{'Y', 0}}, "q to z")});
  editor_->Exit();

  EXPECT_EQ(TypeInProbe('Q'), std::vector<WPARAM>{'Y'}) << "the old mapping is in force";
}

TEST_F(SetupWithService, AUserBuildsAWorkingSchemeWithMouseAndKeyboardFromTheTrayMenu) {
  Start("tavrel-setup-system-e2e");
  RunService();

  ASSERT_NO_FATAL_FAILURE(PickSetupInTrayMenu());
  HWND main = nullptr;
  ASSERT_TRUE(e2e::PumpUntil([&] { return (main = FindEditor()) != nullptr; }, 10000))
      << "no editor";
  editor_ = std::make_unique<Editor>(main);

  // New scheme "probe", typed; Enter is the name dialog's OK.
  ClickOn(editor_->Control(main, kNewButton));
  HWND name = editor_->WaitForDialog(kNameCaption, "New");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(e2e::PumpUntil([&] { return editor_->Focus() == editor_->Control(name, kNameEdit); },
                             kWaitMs));
  Xdo("type probe");
  Xdo("key Return");
  ASSERT_TRUE(editor_->WaitClosed(name));
  ASSERT_TRUE(e2e::PumpUntil([&] { return editor_->Schemes().size() == 1; }, kWaitMs));

  // Select it in the combo box: open the list, pick the entry with the keyboard.
  ClickOn(editor_->Control(main, kSchemeCombo));
  Xdo("key Down Return");
  ASSERT_TRUE(e2e::PumpUntil([&] { return editor_->SchemeSelection() == 0; }, kWaitMs));

  // The application path, typed.
  const std::string path = e2e::OwnPath();
  ClickInto(*editor_, editor_->Control(main, kPathEdit));
  Xdo("type --delay 10 '" + path + "'");
  ASSERT_TRUE(e2e::PumpUntil(
      [&] { return editor_->Text(main, kPathEdit) == std::wstring(path.begin(), path.end()); },
      10000))
      << Narrow(editor_->Text(main, kPathEdit));

  // A mapping Ctrl+J -> X, Shift+Y, typed into the hot-key controls.
  auto typeChord = [&](HWND dialog, int control, const char* keys, KeyChord want) {
    ClickInto(*editor_, editor_->Control(dialog, control));
    Xdo(std::string("key ") + keys);
    EXPECT_TRUE(e2e::PumpUntil([&] { return editor_->HotKey(dialog, control) == want; }, kWaitMs))
        << keys << ": " << ChordName(editor_->HotKey(dialog, control));
  };
  auto addTarget = [&](HWND dialog, const char* keys, KeyChord want) {
    const std::size_t before = editor_->Targets(dialog).size();
    typeChord(dialog, kTargetHotKey, keys, want);
    ClickOn(editor_->Control(dialog, kPlusButton));
    EXPECT_TRUE(
        e2e::PumpUntil([&] { return editor_->Targets(dialog).size() == before + 1; }, kWaitMs));
  };
  ClickOn(editor_->Control(main, kAddButton));
  HWND dialog = editor_->WaitForDialog(kMappingCaption, "Add");
  ASSERT_NE(dialog, nullptr);
  typeChord(dialog, kSourceHotKey, "ctrl+j", {'J', kModCtrl});
  addTarget(dialog, "x", {'X', 0});
  addTarget(dialog, "shift+y", {'Y', kModShift});
  ClickOn(editor_->Control(dialog, IDOK));
  ASSERT_TRUE(editor_->WaitClosed(dialog));
  ASSERT_TRUE(e2e::PumpUntil([&] { return editor_->Rows().size() == 1; }, kWaitMs));

  // Saved first with Enter in the path field (Save, and the dialog stays), then by the button.
  auto save = [&](bool byEnter, const std::vector<std::uint32_t>& targets) {
    if (byEnter) {
      ClickInto(*editor_, editor_->Control(main, kPathEdit));
      Xdo("key Return");
    } else {
      ClickOn(editor_->Control(main, kSaveButton));
    }
    EXPECT_TRUE(e2e::PumpUntil(
        [&] {
          const auto s = ReadSchemeFile(SchemePath("probe.kbs"));
          return s && s->applicationPath == path && s->mappings.size() == 1 &&
                 s->mappings[0].targets == targets;
        },
        kWaitMs))
        << "not saved";
    editor_->Settle();
    EXPECT_TRUE(IsWindowVisible(main));
  };
  save(true, {PackChord({'X', 0}), PackChord({'Y', kModShift})});
  EXPECT_EQ(TypeInProbe('J'), (std::vector<WPARAM>{'X', 'Y'}));

  // Changed: the first target removed, Z added and moved up.
  ClickAt(editor_->RowRect(0));
  ASSERT_TRUE(e2e::PumpUntil([&] { return editor_->Rows()[0].selected; }, kWaitMs));
  ClickOn(editor_->Control(main, kModifyButton));
  dialog = editor_->WaitForDialog(kMappingCaption, "Modify");
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(editor_->Targets(dialog).size(), 2u);
  ClickAt(editor_->TargetRect(dialog, 0));
  ASSERT_TRUE(e2e::PumpUntil([&] { return editor_->TargetSelection(dialog) == 0; }, kWaitMs));
  ClickOn(editor_->Control(dialog, kMinusButton));
  ASSERT_TRUE(e2e::PumpUntil([&] { return editor_->Targets(dialog).size() == 1; }, kWaitMs));
  addTarget(dialog, "z", {'Z', 0});
  ClickAt(editor_->TargetRect(dialog, 1));
  ASSERT_TRUE(e2e::PumpUntil([&] { return editor_->TargetSelection(dialog) == 1; }, kWaitMs));
  ClickOn(editor_->Control(dialog, kUpButton));
  ASSERT_TRUE(e2e::PumpUntil(
      [&] {
        const auto t = editor_->Targets(dialog);
        return t.size() == 2 && t[0].text == L"Z";
      },
      kWaitMs));
  ClickOn(editor_->Control(dialog, IDOK));
  ASSERT_TRUE(editor_->WaitClosed(dialog));
  save(false, {PackChord({'Z', 0}), PackChord({'Y', kModShift})});
  EXPECT_EQ(TypeInProbe('J'), (std::vector<WPARAM>{'Z', 'Y'}));

  ClickOn(editor_->Control(main, kExitButton));
  EXPECT_TRUE(e2e::PumpUntil([] { return FindEditor() == nullptr; }, kWaitMs));
}

int CountEditors() {
  int n = 0;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        wchar_t cls[16] = {}, caption[32] = {};
        GetClassNameW(window, cls, 16);
        GetWindowTextW(window, caption, 32);
        if (std::wstring(cls) == L"#32770" && std::wstring(caption) == kAppTitle &&
            GetDlgItem(window, kSchemeCombo) != nullptr && IsWindowVisible(window)) {
          ++*reinterpret_cast<int*>(param);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&n));
  return n;
}

// "S&etup..." while the editor is open behind another window brings that editor to the front,
// with its unsaved edit, and starts no second one.
TEST_F(SetupWithService, SetupInTheTrayMenuBringsTheOpenEditorToTheFront) {
  Start("tavrel-setup-again-e2e");
  folder_->WriteScheme("a.kbs", "C:\\a.exe", {});
  RunService();
  ASSERT_NO_FATAL_FAILURE(PickSetupInTrayMenu());
  HWND main = nullptr;
  ASSERT_TRUE(e2e::PumpUntil([&] { return (main = FindEditor()) != nullptr; }, 10000))
      << "no editor";
  editor_ = std::make_unique<Editor>(main);
  editor_->SetText(main, kPathEdit, L"C:\\edited.exe");

  ClickOn(probe_->Window());
  ASSERT_TRUE(e2e::PumpUntil([&] { return GetForegroundWindow() == probe_->Window(); }, kWaitMs));
  ASSERT_NO_FATAL_FAILURE(PickSetupInTrayMenu());
  EXPECT_TRUE(e2e::PumpUntil([&] { return GetForegroundWindow() == main; }, 10000))
      << "the open editor did not come to the front";
  EXPECT_EQ(CountEditors(), 1);
  EXPECT_EQ(editor_->Text(main, kPathEdit), L"C:\\edited.exe");

  editor_->Expect(Question(EditorText(IDS_SCHEME_CHANGED), IDNO));
  editor_->PostAndFollow(editor_->Control(main, kExitButton), BM_CLICK, 0, 0, true);
}

}  // namespace
