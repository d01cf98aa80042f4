#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "NotifyIconCore.h"

namespace {

const IconHandle kIdle = reinterpret_cast<IconHandle>(0x101);
const IconHandle kReplay = reinterpret_cast<IconHandle>(0x102);
const WindowHandle kWindow = reinterpret_cast<WindowHandle>(0x5000);
constexpr std::uint32_t kCallback = 0xC123;

struct ShellCall {
  NotifyOperation operation;
  NotifyIconRecord record;
};

// Records every call and answers from a queue of results (true once the queue is empty).
class FakeShell : public NotifyIconShell {
 public:
  bool Notify(NotifyOperation operation, const NotifyIconRecord& record) override {
    calls.push_back({operation, record});
    if (results.empty()) return true;
    bool ok = results.front();
    results.pop_front();
    return ok;
  }
  std::vector<ShellCall> calls;
  std::deque<bool> results;
};

struct NotifyIconTest : ::testing::Test {
  FakeShell shell;
  NotifyIconModel icon{shell, kCallback};
};

TEST_F(NotifyIconTest, StoresValuesUntilAttachedThenAddsWithThem) {
  EXPECT_TRUE(icon.SetIcon(kIdle));
  EXPECT_TRUE(icon.SetTooltip("Tavrel Service Running"));
  EXPECT_TRUE(shell.calls.empty());

  EXPECT_TRUE(icon.AttachWindow(kWindow));
  ASSERT_EQ(shell.calls.size(), 1u);
  const ShellCall& add = shell.calls[0];
  EXPECT_EQ(add.operation, NotifyOperation::kAdd);
  EXPECT_EQ(add.record.flags, kNifIcon | kNifTip | kNifMessage);
  EXPECT_EQ(add.record.icon, kIdle);
  EXPECT_EQ(add.record.window, kWindow);
  EXPECT_EQ(add.record.callbackMessage, kCallback);
  EXPECT_STREQ(add.record.tip, "Tavrel Service Running");
}

TEST_F(NotifyIconTest, EmptyTooltipAddCarriesNoTipFlag) {
  icon.SetIcon(kIdle);
  icon.AttachWindow(kWindow);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].record.flags, kNifIcon | kNifMessage);
}

TEST_F(NotifyIconTest, AttachWithoutWindowCarriesNoMessageFlag) {
  icon.SetIcon(kIdle);
  icon.AttachWindow(nullptr);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].record.flags, kNifIcon);
}

TEST_F(NotifyIconTest, SecondAttachMakesNoShellCallAndAnswersFalse) {
  icon.SetIcon(kIdle);
  icon.AttachWindow(kWindow);
  EXPECT_FALSE(icon.AttachWindow(kWindow));
  EXPECT_EQ(shell.calls.size(), 1u);
}

TEST_F(NotifyIconTest, ChangesAfterASuccessfulAddModifyWithTheStoredTooltip) {
  icon.SetIcon(kIdle);
  icon.AttachWindow(kWindow);
  icon.SetTooltip("Tavrel Service Running");
  icon.SetIcon(kReplay);
  ASSERT_EQ(shell.calls.size(), 3u);
  EXPECT_EQ(shell.calls[1].operation, NotifyOperation::kModify);
  EXPECT_STREQ(shell.calls[1].record.tip, "Tavrel Service Running");
  EXPECT_EQ(shell.calls[2].operation, NotifyOperation::kModify);
  EXPECT_EQ(shell.calls[2].record.icon, kReplay);
  EXPECT_STREQ(shell.calls[2].record.tip, "Tavrel Service Running");
}

TEST_F(NotifyIconTest, FailedAddIsRetriedAsAnAddByTheNextChange) {
  shell.results = {false, false};
  icon.SetIcon(kIdle);
  EXPECT_FALSE(icon.AttachWindow(kWindow));
  EXPECT_TRUE(icon.Shown());
  EXPECT_EQ(icon.Record().icon, nullptr);

  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[1].operation, NotifyOperation::kModify);

  EXPECT_TRUE(icon.SetIcon(kReplay));
  ASSERT_EQ(shell.calls.size(), 3u);
  EXPECT_EQ(shell.calls[2].operation, NotifyOperation::kAdd);
  EXPECT_EQ(shell.calls[2].record.icon, kReplay);
  EXPECT_EQ(icon.Record().icon, kReplay);
}

TEST_F(NotifyIconTest, RefusedAddOfAnIconTheShellStillHoldsBecomesAChange) {
  shell.results = {false, true};
  icon.SetIcon(kIdle);
  EXPECT_TRUE(icon.AttachWindow(kWindow));
  EXPECT_EQ(icon.Record().icon, kIdle);
  icon.SetIcon(kReplay);
  ASSERT_EQ(shell.calls.size(), 3u);
  EXPECT_EQ(shell.calls[1].operation, NotifyOperation::kModify);
  EXPECT_EQ(shell.calls[2].operation, NotifyOperation::kModify);
  EXPECT_EQ(shell.calls[2].record.icon, kReplay);
}

TEST_F(NotifyIconTest, FailedModifyIsRetriedAsAnAdd) {
  icon.SetIcon(kIdle);
  icon.AttachWindow(kWindow);
  shell.results = {false};
  EXPECT_FALSE(icon.SetIcon(kReplay));
  icon.SetTooltip("x");
  ASSERT_EQ(shell.calls.size(), 3u);
  EXPECT_EQ(shell.calls[1].operation, NotifyOperation::kModify);
  EXPECT_EQ(shell.calls[2].operation, NotifyOperation::kAdd);
}

TEST_F(NotifyIconTest, DeleteAfterAFailedAddMakesNoShellCall) {
  shell.results = {false, false};
  icon.SetIcon(kIdle);
  icon.AttachWindow(kWindow);
  EXPECT_TRUE(icon.Update(nullptr, nullptr));
  EXPECT_EQ(shell.calls.size(), 2u);
}

TEST_F(NotifyIconTest, DeleteOfAHeldIconPassesItsHandleAndForgetsIt) {
  icon.SetIcon(kIdle);
  icon.AttachWindow(kWindow);
  EXPECT_TRUE(icon.Update(nullptr, nullptr));
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[1].operation, NotifyOperation::kDelete);
  EXPECT_EQ(shell.calls[1].record.icon, kIdle);
  EXPECT_EQ(shell.calls[1].record.flags & kNifIcon, 0u);
  EXPECT_FALSE(icon.Shown());
  EXPECT_EQ(icon.Record().icon, nullptr);

  // Removed: changes are only stored, and a second delete has nothing to do.
  EXPECT_TRUE(icon.SetTooltip("later"));
  EXPECT_TRUE(icon.Update(nullptr, nullptr));
  EXPECT_EQ(shell.calls.size(), 2u);
}

TEST_F(NotifyIconTest, NullIconWhileHeldDeletesAndClearsShown) {
  icon.SetIcon(kIdle);
  icon.AttachWindow(kWindow);
  EXPECT_TRUE(icon.SetIcon(nullptr));
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[1].operation, NotifyOperation::kDelete);
  EXPECT_FALSE(icon.Shown());
}

TEST_F(NotifyIconTest, DeleteKeepsTheRecordTooltip) {
  icon.SetIcon(kIdle);
  icon.AttachWindow(kWindow);
  icon.SetTooltip("Tavrel Service Stopped");
  icon.Update(nullptr, nullptr);
  EXPECT_STREQ(shell.calls.back().record.tip, "Tavrel Service Stopped");
}

TEST_F(NotifyIconTest, TaskbarCreatedWhileShownAddsAnewWithCurrentPictureAndTooltip) {
  icon.SetIcon(kIdle);
  icon.AttachWindow(kWindow);
  icon.SetTooltip("Tavrel Service Running");
  icon.SetIcon(kReplay);
  icon.OnTaskbarCreated();
  const ShellCall& again = shell.calls.back();
  EXPECT_EQ(again.operation, NotifyOperation::kAdd);
  EXPECT_EQ(again.record.icon, kReplay);
  EXPECT_STREQ(again.record.tip, "Tavrel Service Running");
}

TEST_F(NotifyIconTest, TaskbarCreatedAfterAFailedAddAddsAgain) {
  shell.results = {false, false};
  icon.SetIcon(kIdle);
  icon.AttachWindow(kWindow);
  icon.OnTaskbarCreated();
  ASSERT_EQ(shell.calls.size(), 3u);
  EXPECT_EQ(shell.calls[2].operation, NotifyOperation::kAdd);
  EXPECT_EQ(icon.Record().icon, kIdle);
}

TEST_F(NotifyIconTest, TaskbarCreatedWhileNotShownMakesNoShellCall) {
  icon.SetIcon(kIdle);
  icon.OnTaskbarCreated();  // detached
  EXPECT_TRUE(shell.calls.empty());
  icon.AttachWindow(kWindow);
  icon.Update(nullptr, nullptr);
  icon.OnTaskbarCreated();  // removed
  EXPECT_EQ(shell.calls.size(), 2u);
}

TEST_F(NotifyIconTest, TooltipLengthsAtAndBeyondTheField) {
  struct Case {
    std::size_t length;
    std::size_t passed;
  };
  for (Case c : {Case{62, 62}, Case{63, 63}, Case{64, 63}, Case{200, 63}}) {
    SCOPED_TRACE(c.length);
    FakeShell s;
    NotifyIconModel m(s, kCallback);
    m.SetIcon(kIdle);
    m.AttachWindow(kWindow);
    // Leave bytes behind the terminator dirty first, so a missing fill shows.
    m.SetTooltip(std::string(63, 'z').c_str());
    std::string text(c.length, 'a');
    text.back() = 'E';
    m.SetTooltip(text.c_str());
    const NotifyIconRecord& r = s.calls.back().record;
    EXPECT_EQ(strnlen(r.tip, kNotifyTipSize), c.passed);
    EXPECT_EQ(r.tip[kNotifyTipSize - 1], '\0');
    EXPECT_EQ(std::string(r.tip), text.substr(0, c.passed));
    for (std::size_t i = c.passed; i < kNotifyTipSize; ++i) EXPECT_EQ(r.tip[i], '\0') << i;
  }
}

TEST_F(NotifyIconTest, ClearingTheTooltipDropsTheTipFlag) {
  icon.SetIcon(kIdle);
  icon.SetTooltip("x");
  icon.AttachWindow(kWindow);
  icon.SetTooltip(nullptr);
  EXPECT_EQ(shell.calls.back().record.flags, kNifIcon | kNifMessage);
  EXPECT_EQ(shell.calls.back().record.tip[0], '\0');
}

// Handler dispatch ---------------------------------------------------------------------------

class RecordingPort : public TrayWindowPort {
 public:
  explicit RecordingPort(std::vector<std::string>& log) : log_(log) {}
  void SetForeground() override { log_.push_back("foreground"); }
  void PostNull() override { log_.push_back("post WM_NULL"); }

 private:
  std::vector<std::string>& log_;
};

class RecordingHandler : public CNotifyIconHandler {
 public:
  RecordingHandler(int mask, std::vector<std::string>& log) : log_(log) { eventMask = mask; }
  void OnEvent(int event) override { log_.push_back("event " + std::to_string(event)); }

 private:
  std::vector<std::string>& log_;
};

TEST(TrayCallbackTest, RightReleaseHandlerSeesOnlyTheRightRelease) {
  struct Case {
    std::uint32_t mouse;
    std::vector<std::string> expected;
  };
  // Only the event that opens the menu brings the window forward: any other click would take
  // the keyboard from the program in front.
  const Case cases[] = {
      {kMouseMove, {}},
      {kLButtonDown, {}},
      {kLButtonUp, {}},
      {kLButtonDblClk, {}},
      {kRButtonDown, {}},
      {kRButtonUp, {"foreground", "event 8", "post WM_NULL"}},
      {0x0206 /* right double-click */, {}},
      {0x0207 /* middle button down */, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mouse);
    std::vector<std::string> log;
    RecordingPort port(log);
    RecordingHandler handler(CNotifyIconHandler::kEventRButtonUp, log);
    std::intptr_t result = DispatchTrayCallback(&handler, c.mouse, port);
    EXPECT_EQ(result, c.mouse == kMouseMove ? 0 : 1);
    EXPECT_EQ(log, c.expected);
  }
}

TEST(TrayCallbackTest, EachMaskBitSelectsItsOwnEvent) {
  struct Case {
    std::uint32_t mouse;
    int event;
  };
  for (Case c :
       {Case{kLButtonDown, 1}, Case{kLButtonUp, 2}, Case{kRButtonDown, 4}, Case{kRButtonUp, 8}}) {
    SCOPED_TRACE(c.mouse);
    std::vector<std::string> log;
    RecordingPort port(log);
    RecordingHandler all(15, log);
    DispatchTrayCallback(&all, c.mouse, port);
    EXPECT_EQ(log, (std::vector<std::string>{"foreground", "event " + std::to_string(c.event),
                                             "post WM_NULL"}));
  }
  std::vector<std::string> log;
  RecordingPort port(log);
  RecordingHandler all(15, log);
  DispatchTrayCallback(&all, kLButtonDblClk, port);
  EXPECT_TRUE(log.empty()) << "no mask bit selects a double-click";
}

TEST(TrayCallbackTest, WithoutHandlerNothingHappens) {
  std::vector<std::string> log;
  RecordingPort port(log);
  EXPECT_EQ(DispatchTrayCallback(nullptr, kRButtonUp, port), 0);
  EXPECT_TRUE(log.empty());
}

// Helpers ---------------------------------------------------------------------------------

bool GbkLead(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

TEST(DirectoryOfPathTest, CutsAfterTheLastRealBackslash) {
  struct Case {
    const char* path;
    const char* dir;
  };
  const Case cases[] = {
      {"C:\\Tavrel\\TavrelService.exe", "C:\\Tavrel\\"},
      {"Z:\\tmp\\x\\", "Z:\\tmp\\x\\"},
      {"TavrelService.exe", ""},
      {"", ""},
      // 0x95 0x5C is one double-byte character: its trail byte is no separator.
      {"C:\\a\\\x95\x5C.exe", "C:\\a\\"},
      {"C:\\\x95\x5C\\b.exe", "C:\\\x95\x5C\\"},
      // A lead byte at the very end has no trail byte to skip.
      {"C:\\a\\\x95", "C:\\a\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryOfPath(c.path, GbkLead), c.dir);
  }
  // Without double-byte rules every 0x5C is a separator.
  EXPECT_EQ(DirectoryOfPath("C:\\a\\\x95\x5C.exe", nullptr), "C:\\a\\\x95\\");
}

TEST(ServiceCommandTest, TheWholeWParamMustMatch) {
  struct Case {
    std::uintptr_t wParam;
    ServiceCommand command;
  };
  const Case cases[] = {
      {40001, ServiceCommand::kStart}, {40002, ServiceCommand::kStop},
      {40003, ServiceCommand::kExit},  {40004, ServiceCommand::kSetup},
      {40005, ServiceCommand::kAbout}, {40006, ServiceCommand::kNone},
      {40010, ServiceCommand::kPause}, {(1u << 16) | 40010, ServiceCommand::kNone},
      {0, ServiceCommand::kNone},      {(1u << 16) | 40003, ServiceCommand::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wParam);
    EXPECT_EQ(ServiceCommandFor(c.wParam), c.command);
  }
}

}  // namespace

class MenuHandler : public RecordingHandler {
 public:
  MenuHandler(int mask, std::vector<std::string>& log) : RecordingHandler(mask, log), log_(log) {}
  void OnMenu(int x, int y) override {
    log_.push_back("menu at " + std::to_string(x) + "," + std::to_string(y));
  }

 private:
  std::vector<std::string>& log_;
};

// A shell of version 4 asks for the menu itself, with the icon's place: the menu opens there,
// inside the foreground-and-WM_NULL bracket that lets it take the keyboard and close again, and
// the right button's release before the request opens none of its own.
TEST(TrayCallbackTest, VersionFourOpensTheMenuOnTheShellsRequestAtTheIconsPlace) {
  const int menus = CNotifyIconHandler::kEventRButtonUp | CNotifyIconHandler::kEventMenu;
  const struct {
    int mask;
    std::uint32_t message;
    std::vector<std::string> expected;
  } cases[] = {
      {menus, kContextMenu, {"foreground", "menu at 1015,-7", "post WM_NULL"}},
      {menus, kKeySelect, {"foreground", "menu at 1015,-7", "post WM_NULL"}},
      {menus, kRButtonUp, {}},
      {menus, kRButtonDown, {}},
      {menus, kLButtonUp, {}},
      {CNotifyIconHandler::kEventRButtonUp, kContextMenu, {}},
      {CNotifyIconHandler::kEventRButtonUp, kRButtonUp, {"foreground", "event 8", "post WM_NULL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mask) + " " + std::to_string(c.message));
    std::vector<std::string> log;
    RecordingPort port(log);
    MenuHandler handler(c.mask, log);
    DispatchTrayCallbackV4(&handler, c.message, 1015, -7, port);
    EXPECT_EQ(log, c.expected);
  }
}
