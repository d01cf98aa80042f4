// The translator as a whole, driven through the fake keyboard (fake_keyboard.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fake_keyboard.h"

namespace {


// --- replay sequences ---

TEST(KeyReplay, WorkedExampleCtrlBToHomeAndShiftEnd) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kB, kModCtrl), {Chord(kHome), Chord(kEnd, kModShift)}, ""}});
  kb.Press(kVkLControl);
  kb.Press(kB);
  // The user's Ctrl, our re-press of it between the targets and our last re-press each get a
  // tap before their release; the Shift we press has End between.
  EXPECT_EQ(kb.sent, (std::vector<Sent>{kMaskDown, kMaskUp, Up(kVkControl), Down(kHome, true),
                                        Up(kHome, true), Down(kVkControl), kMaskDown, kMaskUp,
                                        Up(kVkControl), Down(kVkShift), Down(kEnd, true),
                                        Up(kEnd, true), Down(kVkControl), Up(kVkShift), kMaskDown,
                                        kMaskUp}));
  EXPECT_EQ(kb.calls, 1) << "one replay, one call";
  EXPECT_EQ(kb.notes, std::vector<std::uint32_t>{kReplayStarted});
  EXPECT_TRUE(kb.translator.ReplayFlag());
  kb.Release(kB);
  kb.Release(kVkLControl);
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished}));
  EXPECT_FALSE(kb.translator.ReplayFlag());
  // The press of B was swallowed; its release and Ctrl's reached the application.
  EXPECT_EQ(kb.UserKeysDelivered(false), std::vector<std::uint16_t>{kVkLControl});
  EXPECT_EQ(kb.UserKeysDelivered(true), (std::vector<std::uint16_t>{kB, kVkLControl}));
  EXPECT_EQ(kb.consumedInjected, 0);
  EXPECT_FALSE(kb.AnyModifierDown());
}

struct SequenceCase {
  const char* name;
  std::vector<std::uint16_t> held;  // physical keys the user holds before the source key
  KeyChord source;
  std::vector<std::uint32_t> targets;
  std::vector<Sent> expected;
};

// Test names and failure messages show the case by its name.
void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyReplaySequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(KeyReplaySequence, SendsExactlyTheseEvents) {
  const SequenceCase& c = GetParam();
  FakeKeyboard kb;
  kb.UseScheme({{PackChord(c.source), c.targets, ""}});
  for (std::uint16_t vk : c.held) kb.Press(vk);
  kb.Press(c.source.vk);
  EXPECT_EQ(kb.sent, c.expected);
  EXPECT_EQ(kb.calls, 1) << "one replay, one call";
  kb.Release(c.source.vk);
  for (std::uint16_t vk : c.held) kb.Release(vk);
  EXPECT_FALSE(kb.AnyModifierDown());
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished}));
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyReplaySequence,
    testing::Values(
        SequenceCase{"F2ToAltF4",
                     {},
                     {kF2, 0},
                     {Chord(kF4, kModAlt)},
                     {Down(kVkMenu), Down(kF4), Up(kF4), Up(kVkMenu)}},
        SequenceCase{
            "CtrlShiftXToPlainY",
            {kVkLControl, kVkLShift},
            {kX, kModCtrl | kModShift},
            {Chord(kY)},
            {kMaskDown, kMaskUp, Up(kVkControl), Up(kVkShift), Down(kY), Up(kY), Down(kVkControl),
             Down(kVkShift), kMaskDown, kMaskUp}},
        SequenceCase{"SameModifiersGiveTwoEvents",
                     {kVkLControl},
                     {kX, kModCtrl},
                     {Chord(kY, kModCtrl)},
                     {Down(kY), Up(kY)}},
        SequenceCase{"PlainToPlain",
                     {},
                     {kX, 0},
                     {Chord(kY), Chord(kZ)},
                     {Down(kY), Up(kY), Down(kZ), Up(kZ)}},
        // Alt let go after nothing but the swallowed key: a masking tap goes first, and
        // another follows the re-press so that the user's own release is no lone Alt either.
        // Ctrl pressed for the target has B between; Alt's re-press needs the tap at the end.
        SequenceCase{"AltQToPlainB",
                     {kVkLMenu},
                     {kQ, kModAlt},
                     {Chord(kB)},
                     {Down(kVkMenuMask), Up(kVkMenuMask), Up(kVkMenu), Down(kB), Up(kB),
                      Down(kVkMenu), Down(kVkMenuMask), Up(kVkMenuMask)}},
        SequenceCase{"AltQToCtrlB",
                     {kVkLMenu},
                     {kQ, kModAlt},
                     {Chord(kB, kModCtrl)},
                     {Down(kVkMenuMask), Up(kVkMenuMask), Up(kVkMenu), Down(kVkControl), Down(kB),
                      Up(kB), Down(kVkMenu), Up(kVkControl), Down(kVkMenuMask), Up(kVkMenuMask)}},
        SequenceCase{
            "AltQToAltB", {kVkLMenu}, {kQ, kModAlt}, {Chord(kB, kModAlt)}, {Down(kB), Up(kB)}}),
    [](const testing::TestParamInfo<SequenceCase>& p) { return p.param.name; });

TEST(KeyReplay, TargetsArriveWithExactlyTheirModifiers) {
  FakeKeyboard kb;
  const std::vector<std::uint32_t> targets = {Chord(kHome), Chord(kEnd, kModShift),
                                              Chord(kF4, kModAlt), Chord(kY, kModCtrl | kModShift)};
  kb.UseScheme({{Chord(kB, kModCtrl), targets, ""}});
  kb.Press(kVkLControl);
  kb.Press(kB);
  kb.Release(kB);
  kb.Release(kVkLControl);
  std::vector<std::pair<std::uint16_t, ModifierFlags>> expected;
  for (std::uint32_t t : targets) expected.push_back({UnpackChord(t).vk, UnpackChord(t).modifiers});
  EXPECT_EQ(kb.TypedChords(), expected);
  EXPECT_FALSE(kb.AnyModifierDown());
}

TEST(KeyReplay, AutoRepeatReplaysAgainAndOneFinishFollows) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kX), {Chord(kY)}, ""}});
  kb.Press(kX);
  kb.Press(kX);
  kb.Press(kX);
  EXPECT_EQ(kb.sent.size(), 6u);
  EXPECT_EQ(kb.notes, std::vector<std::uint32_t>(3, kReplayStarted));
  kb.Release(kX);
  EXPECT_EQ(kb.notes.back(), kReplayFinished);
  EXPECT_EQ(kb.notes.size(), 4u);
  EXPECT_EQ(kb.TypedChords().size(), 3u);
}

TEST(KeyReplay, ReleasingCtrlFirstStillMatchesTheRelease) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
  kb.Press(kVkLControl);
  kb.Press(kB);
  kb.Release(kVkLControl);
  const std::size_t sentBefore = kb.sent.size();
  kb.Release(kB);
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished}));
  EXPECT_EQ(kb.sent.size(), sentBefore);  // a release never replays
  EXPECT_EQ(kb.UserKeysDelivered(true), (std::vector<std::uint16_t>{kVkLControl, kB}));
  EXPECT_FALSE(kb.AnyModifierDown());
}

TEST(KeyReplay, UnmatchedReleaseLeavesTheReplayFlagSet) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kX), {Chord(kY)}, ""}});
  kb.Press(kX);
  kb.Press(kVkLShift);  // the release of X now looks up Shift+X, which is not mapped
  kb.Release(kX);
  EXPECT_TRUE(kb.translator.ReplayFlag());
  EXPECT_EQ(kb.notes, std::vector<std::uint32_t>{kReplayStarted});
}

// --- a replay that went in only in part ---

// The worked example (Ctrl held, Ctrl+B to Home and Shift+End) cut after each number of events:
// whatever the part that went in left pressed is released in a second call, the last pressed
// first; the user's Ctrl that our re-press put back is theirs and stays.
TEST(KeyReplayCut, WhatThePartThatWentInLeftPressedIsReleased) {
  struct Case {
    std::size_t inserted;
    std::vector<Sent> released;
  };
  const Case cases[] = {
      {0, {}},
      {1, {kMaskUp}},                       // the masking key went down
      {4, {Up(kHome, true)}},               // Home went down, not up
      {5, {}},                              // Home typed; Ctrl still let go, which is no press
      {6, {}},                              // our re-press of the user's Ctrl stays
      {7, {kMaskUp}},
      {10, {Up(kVkShift)}},                 // the Shift of Shift+End
      {11, {Up(kEnd, true), Up(kVkShift)}}, // and End
      {13, {Up(kVkShift)}},                 // the user's Ctrl is down again, by our re-press
      {14, {}},
      {15, {kMaskUp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inserted);
    FakeKeyboard full;
    full.UseScheme({{Chord(kB, kModCtrl), {Chord(kHome), Chord(kEnd, kModShift)}, ""}});
    full.Press(kVkLControl);
    full.Press(kB);
    const std::vector<Sent> batch = full.sent;
    ASSERT_EQ(batch.size(), 16u);

    FakeKeyboard kb;
    kb.UseScheme({{Chord(kB, kModCtrl), {Chord(kHome), Chord(kEnd, kModShift)}, ""}});
    kb.insertOnly = {c.inserted};
    kb.Press(kVkLControl);
    kb.Press(kB);
    std::vector<Sent> expected(batch.begin(), batch.begin() + c.inserted);
    expected.insert(expected.end(), c.released.begin(), c.released.end());
    EXPECT_EQ(kb.sent, expected);
    EXPECT_EQ(kb.calls, c.released.empty() ? 1 : 2);
    EXPECT_EQ(kb.cuts, (std::vector<std::pair<std::size_t, std::size_t>>{{c.inserted, 16}}));
    // Nothing but what the user holds is down.
    for (std::uint16_t vk : {kHome, kEnd, kVkMenuMask, kVkLShift, kVkRShift, kVkLMenu}) {
      EXPECT_FALSE(kb.Down(vk)) << vk;
    }
    kb.Release(kB);
    kb.Release(kVkLControl);
    EXPECT_FALSE(kb.AnyModifierDown());
    EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished}));
  }
}

TEST(KeyReplayCut, AReplayThatWentInWholeIsOneCallAndNoReport) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kF2), {Chord(kF4, kModAlt), Chord(kHome)}, ""}});
  kb.insertOnly = {6};  // exactly the replay's events
  kb.Press(kF2);
  EXPECT_EQ(kb.sent.size(), 6u);
  EXPECT_EQ(kb.calls, 1);
  EXPECT_TRUE(kb.cuts.empty());
}

// --- a replay that Windows queues behind the keyboard ---

struct QueueCase {
  const char* name;
  std::uint16_t held;  // the physical modifier key the user holds, then lets go of
  KeyChord source;
  std::vector<std::uint32_t> targets;
};

void PrintTo(const QueueCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyQueuedReplay : public testing::TestWithParam<QueueCase> {};

// The release lands before the whole replay (then our restore of the key must be dropped) or
// after it (then the restore stands, and the release takes the key up); never inside it.
TEST_P(KeyQueuedReplay, AModifierLetGoDuringTheReplayStaysUp) {
  const QueueCase& c = GetParam();
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "released before the replay" : "released after the replay");
    FakeKeyboard kb;
    kb.queued = true;
    kb.UseScheme({{PackChord(c.source), c.targets, ""}});
    kb.Press(c.held);
    kb.ReleaseDuringReplay(c.held, before);
    kb.Press(c.source.vk);
    EXPECT_EQ(kb.calls, 1) << "one replay, one call";
    std::vector<std::pair<std::uint16_t, ModifierFlags>> expected;
    for (std::uint32_t t : c.targets)
      expected.push_back({UnpackChord(t).vk, UnpackChord(t).modifiers});
    EXPECT_EQ(kb.TypedChords(), expected);
    EXPECT_FALSE(kb.AnyModifierDown()) << "a modifier stays down for the application";
    EXPECT_EQ(kb.consumedInjected > 0, before) << "our restore dropped only when needed";
    kb.Release(c.source.vk);
    EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished}));
  }
}

const std::vector<std::uint32_t> kWorkedTargets = {PackChord({kHome, 0}),
                                                   PackChord({kEnd, kModShift})};

INSTANTIATE_TEST_SUITE_P(
    Queue, KeyQueuedReplay,
    testing::Values(QueueCase{"CtrlLetGoWorkedExample", kVkLControl, {kB, kModCtrl}, kWorkedTargets},
                    QueueCase{"RightCtrlLetGo", kVkRControl, {kB, kModCtrl}, kWorkedTargets},
                    QueueCase{"RightShiftLetGo", kVkRShift, {kX, kModShift}, {PackChord({kY, 0})}},
                    QueueCase{"AltLetGo", kVkLMenu, {kQ, kModAlt}, {PackChord({kB, 0})}}),
    [](const testing::TestParamInfo<QueueCase>& p) { return p.param.name; });

TEST(KeyQueuedReplay, OnlyOurOwnRestoresAreEverSwallowed) {
  FakeKeyboard kb;
  kb.Press(kVkLControl);
  kb.Release(kVkLControl);
  // Ctrl is physically up: another program's press, and our own presses other than a restore,
  // pass untouched.
  EXPECT_FALSE(kb.translator.HandleEvent(kVkLControl, kKeyEventInjected, 0));
  EXPECT_FALSE(kb.translator.HandleEvent(kVkLControl, kKeyEventInjected, 0x1234));
  EXPECT_FALSE(kb.translator.HandleEvent(kVkLControl, kKeyEventInjected, kOwnEventMark));
  EXPECT_TRUE(kb.translator.HandleEvent(kVkLControl, kKeyEventInjected, kOwnRestoreMark));
  EXPECT_TRUE(kb.translator.HandleEvent(kVkControl, kKeyEventInjected, kOwnRestoreMark));
  // Restores of keys held, or never seen, and releases pass.
  EXPECT_FALSE(kb.translator.HandleEvent(kVkLControl, kKeyEventInjected | kKeyEventReleased,
                                         kOwnRestoreMark));
  EXPECT_FALSE(kb.translator.HandleEvent(kVkRControl, kKeyEventInjected, kOwnRestoreMark));
  kb.Press(kVkLControl);
  EXPECT_FALSE(kb.translator.HandleEvent(kVkLControl, kKeyEventInjected, kOwnRestoreMark));
  // Marks: the re-press of what the user holds is the restore, everything else plain ours.
  kb.UseScheme({{Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
  kb.sent.clear();
  kb.marks.clear();
  kb.Press(kB);
  ASSERT_EQ(kb.sent, (std::vector<Sent>{kMaskDown, kMaskUp, Up(kVkControl), Down(kHome, true),
                                        Up(kHome, true), Down(kVkControl), kMaskDown, kMaskUp}));
  EXPECT_EQ(kb.marks, (std::vector<std::uintptr_t>{kOwnEventMark, kOwnEventMark, kOwnEventMark,
                                                   kOwnEventMark, kOwnEventMark, kOwnRestoreMark,
                                                   kOwnEventMark, kOwnEventMark}));
}

// --- events that pass ---

TEST(KeyPass, MappingWithoutTargetsPassesSilently) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kX), {}, "nothing"}});
  kb.Tap(kX);
  EXPECT_TRUE(kb.sent.empty());
  EXPECT_TRUE(kb.notes.empty());
  EXPECT_EQ(kb.UserKeysDelivered(false), std::vector<std::uint16_t>{kX});
  EXPECT_EQ(kb.UserKeysDelivered(true), std::vector<std::uint16_t>{kX});
}

// Most keys typed start no mapping: their presses pass without asking the key state (a call
// into the window server under Wine), but while a replay is under way a press still takes the
// modifiers that the replayed key's release is matched with.
TEST(KeyPass, KeysThatStartNoMappingPassWithoutAskingTheKeyState) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kB, kModCtrl), {Chord(kY)}, ""}});
  kb.Press(kVkLShift);
  kb.Tap(kX);
  kb.Release(kVkLShift);
  EXPECT_EQ(kb.keyStateAsks, 0);
  kb.Tap(kB);  // B starts a mapping: its press asks, and is not mapped without Ctrl
  EXPECT_GT(kb.keyStateAsks, 0);
  EXPECT_TRUE(kb.notes.empty());

  kb.Press(kVkLControl);
  kb.Press(kB);  // replayed as Y
  kb.Release(kVkLControl);
  kb.keyStateAsks = 0;
  kb.Press(kX);  // during the replay: asks, so B's release looks up B alone and is unmatched
  EXPECT_GT(kb.keyStateAsks, 0);
  kb.Release(kX);
  kb.Release(kB);
  EXPECT_EQ(kb.notes, std::vector<std::uint32_t>{kReplayStarted});
  EXPECT_EQ(kb.UserKeysDelivered(false),
            (std::vector<std::uint16_t>{kVkLShift, kX, kB, kVkLControl, kX}));
}

TEST(KeyPass, NonPositiveGenerationPassesEverything) {
  for (bool withdrawFirst : {false, true}) {
    SCOPED_TRACE(withdrawFirst ? "negative generation" : "generation 0");
    FakeKeyboard kb;
    kb.AddSchemeFile("C:\\s.kbs", {{Chord(kX), {Chord(kY)}, ""}});
    if (withdrawFirst) {
      kb.Publish("C:\\s.kbs");
      kb.Tap(kX);  // mapped while published
      kb.Withdraw();
      ASSERT_LT(kb.SchemeGeneration(), 0);
    }
    const std::size_t sentBefore = kb.sent.size();
    kb.Tap(kX);
    EXPECT_EQ(kb.sent.size(), sentBefore);
    EXPECT_EQ(kb.UserKeysDelivered(false).back(), kX);
  }
}

TEST(KeyPass, MissingSchemeFilePassesUntilTheGenerationChanges) {
  FakeKeyboard kb;
  kb.Publish("C:\\missing.kbs");
  kb.Tap(kX);
  kb.Tap(kX);
  EXPECT_EQ(kb.opens, 1);  // not retried
  EXPECT_TRUE(kb.sent.empty());
  EXPECT_EQ(kb.UserKeysDelivered(false), (std::vector<std::uint16_t>{kX, kX}));
  kb.UseScheme({{Chord(kX), {Chord(kY)}, ""}});
  kb.Tap(kX);
  EXPECT_EQ(kb.opens, 2);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kY), Up(kY)}));
}

TEST(KeyPass, ANewPublicationAnswersWithTheNewSchemesChords) {
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kY)}, ""}});
  kb.AddSchemeFile("C:\\b.kbs", {{Chord(kZ, kModShift), {Chord(kY)}, ""}});
  kb.Publish("C:\\a.kbs");
  kb.Tap(kX);
  EXPECT_EQ(kb.sent.size(), 2u);
  kb.Publish("C:\\b.kbs");
  kb.Tap(kX);  // mapped only in the first scheme
  EXPECT_EQ(kb.sent.size(), 2u);
  kb.Press(kVkRShift);
  kb.Tap(kZ);
  kb.Release(kVkRShift);
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished, kReplayStarted,
                                                  kReplayFinished}));
  kb.Withdraw();
  kb.Press(kVkLShift);
  kb.Tap(kZ);
  kb.Release(kVkLShift);
  EXPECT_EQ(kb.notes.size(), 4u);
}

TEST(KeyPass, InjectedEventPassesEvenWhenMapped) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kX), {Chord(kY)}, ""}});
  EXPECT_FALSE(kb.translator.HandleEvent(kX, kKeyEventInjected));
  EXPECT_FALSE(kb.translator.HandleEvent(kX, kKeyEventInjected | kKeyEventReleased));
  EXPECT_TRUE(kb.notes.empty());
  EXPECT_EQ(kb.translator.SeenGeneration(), 0);  // injected events do not even follow
  // A target that is itself a mapped source is not translated again.
  kb.UseScheme({{Chord(kX), {Chord(kY)}, ""}, {Chord(kY), {Chord(kZ)}, ""}});
  kb.Tap(kX);
  EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{kY, 0}}));
}

// A chord pressed with a Windows key held is the user's Windows shortcut: it reaches the
// application as typed, with nothing sent (Win+Home would minimise the other windows), whether
// the hook saw Win go down or not, and whichever hand. Once Win is up the chord maps again.
TEST(KeyPass, EveryChordPassesWhileAWindowsKeyIsDown) {
  struct Case {
    const char* name;
    std::uint16_t win;
    bool seen;
    std::vector<std::uint16_t> held;  // pressed after Win
    std::uint16_t key;
  };
  const Case cases[] = {
      {"left Win, Ctrl+D", kVkLWin, true, {kVkLControl}, 'D'},
      {"right Win, Ctrl+D", kVkRWin, true, {kVkLControl}, 'D'},
      {"left Win, plain F2", kVkLWin, true, {}, kF2},
      {"right Win, Shift+S", kVkRWin, true, {kVkLShift}, 'S'},
      {"left Win pressed unseen, Ctrl+D", kVkLWin, false, {kVkLControl}, 'D'},
      {"right Win pressed unseen, plain F2", kVkRWin, false, {}, kF2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard kb;
    kb.UseScheme({{Chord('D', kModCtrl), {Chord(kHome)}, ""},
                  {Chord(kF2), {Chord(kF4, kModAlt)}, ""},
                  {Chord('S', kModShift), {Chord(kEnd)}, ""}});
    if (c.seen) {
      kb.Press(c.win);
    } else {
      kb.PressUnseen(c.win);
    }
    for (std::uint16_t vk : c.held) kb.Press(vk);
    kb.Press(c.key);
    kb.Press(c.key);  // auto-repeat
    kb.Release(c.key);
    EXPECT_TRUE(kb.sent.empty());
    EXPECT_TRUE(kb.notes.empty());
    std::vector<std::uint16_t> pressed;
    if (c.seen) pressed.push_back(c.win);
    pressed.insert(pressed.end(), c.held.begin(), c.held.end());
    pressed.push_back(c.key);
    pressed.push_back(c.key);
    EXPECT_EQ(kb.UserKeysDelivered(false), pressed);
    // Win let go (or, unseen, found up): the same chord is the scheme's again.
    if (c.seen) {
      kb.Release(c.win);
    } else {
      kb.ReleaseUnseen(c.win);
    }
    kb.Press(c.key);
    EXPECT_FALSE(kb.sent.empty());
    EXPECT_EQ(kb.notes, std::vector<std::uint32_t>{kReplayStarted});
    kb.Release(c.key);
    for (std::uint16_t vk : c.held) kb.Release(vk);
    EXPECT_FALSE(kb.AnyModifierDown());
  }
}

TEST(KeyPass, HighBitsOfTheVirtualKeyAreIgnored) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kX), {Chord(kY)}, ""}});
  EXPECT_TRUE(kb.translator.HandleEvent(0x12340000u | kX, 0));
}

// --- the window in front ---

TEST(KeyForeground, ChangeRunsTheActivationStepOnceAndSameWindowCostsNothing) {
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kY)}, ""}});
  kb.AssignWindow(10, "C:\\a.kbs");
  kb.AssignWindow(20, "");
  kb.foreground = 10;
  // The first key already uses the scheme of the application in front.
  kb.Press(kX);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kY), Up(kY)}));
  kb.Release(kX);
  kb.Tap(kZ);
  EXPECT_EQ(kb.steps, std::vector<std::uintptr_t>{10});
  EXPECT_EQ(kb.opens, 1);

  // A window without a scheme stops the remapping; switching back restarts it.
  kb.foreground = 20;
  kb.Tap(kX);
  EXPECT_EQ(kb.sent.size(), 2u);
  kb.foreground = 10;
  kb.Tap(kX);
  EXPECT_EQ(kb.sent.size(), 4u);
  EXPECT_EQ(kb.steps, (std::vector<std::uintptr_t>{10, 20, 10}));
  EXPECT_EQ(kb.foregroundReads, 8);  // one read per event, nothing more
}

TEST(KeyForeground, StepRunsBeforeTheGenerationIsFollowed) {
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kY)}, ""}});
  kb.AssignWindow(10, "C:\\a.kbs");
  kb.foreground = 10;
  kb.Press(kX);
  // Had the generation been read before the step, this press would have passed.
  EXPECT_EQ(kb.translator.SeenGeneration(), kb.SchemeGeneration());
  EXPECT_EQ(kb.notes, std::vector<std::uint32_t>{kReplayStarted});
}

TEST(KeyForeground, NoWindowInFrontKeepsTheScheme) {
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kY)}, ""}});
  kb.AssignWindow(10, "C:\\a.kbs");
  kb.foreground = 10;
  kb.Tap(kX);
  kb.foreground = 0;
  kb.Tap(kX);
  EXPECT_EQ(kb.steps, std::vector<std::uintptr_t>{10});
  EXPECT_EQ(kb.sent.size(), 4u);
}

TEST(KeyForeground, ForgetForegroundRunsTheStepAgain) {
  FakeKeyboard kb;
  kb.foreground = 10;
  kb.Tap(kX);
  kb.translator.ForgetForeground();
  kb.Tap(kX);
  kb.Tap(kX);
  EXPECT_EQ(kb.steps, (std::vector<std::uintptr_t>{10, 10}));
  // Only the first step after forgetting looks the published application up again.
  EXPECT_EQ(kb.lookUps, (std::vector<bool>{false, true}));
}

TEST(KeyForeground, ForgetForegroundReopensTheSchemeOfTheSameWindow) {
  // A start after the index was rebuilt: the same application in front gets its scheme from
  // the new index, not the file the block named before.
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\old.kbs", {{Chord(kX), {Chord(kY)}, ""}});
  kb.AddSchemeFile("C:\\new.kbs", {{Chord(kX), {Chord(kZ)}, ""}});
  kb.AssignWindow(10, "C:\\old.kbs");
  kb.foreground = 10;
  kb.Tap(kX);
  kb.AssignWindow(10, "C:\\new.kbs");
  kb.translator.ForgetForeground();
  kb.sent.clear();
  kb.Tap(kX);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kZ), Up(kZ)}));
}

TEST(KeyForeground, ARebuiltIndexLooksThePublishedApplicationUpAgainAtTheNextSwitch) {
  // Two windows of one application; its scheme file is saved anew (same path) and the index
  // rebuilt while the keyboard side holds the old copy.
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kY)}, ""}});
  kb.AssignWindow(10, "C:\\a.kbs");
  kb.AssignWindow(11, "C:\\a.kbs");
  kb.indexStamp = 5;
  kb.foreground = 10;
  kb.Tap(kX);
  kb.foreground = 11;
  kb.Tap(kX);
  EXPECT_EQ(kb.lookUps, (std::vector<bool>{true, false})) << "an unchanged index: the shortcut";
  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kZ)}, ""}});
  kb.indexStamp = 6;
  kb.Tap(kX);  // no switch yet: the copy in memory stays
  kb.foreground = 10;
  kb.Tap(kX);
  EXPECT_EQ(kb.lookUps, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{
                                  {kY, 0}, {kY, 0}, {kY, 0}, {kZ, 0}}));
  kb.indexStamp = 0;  // the index deleted (no scheme left) is a change too
  kb.foreground = 11;
  kb.Tap(kQ);
  EXPECT_EQ(kb.lookUps.back(), true);
}

TEST(KeyForeground, ADueIndexCheckLooksTheSameWindowUpAgainWhenTheIndexChanged) {
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kY)}, ""}});
  kb.AssignWindow(10, "C:\\a.kbs");
  kb.indexStamp = 5;
  kb.foreground = 10;
  kb.Tap(kX);
  // The check is due, but the index is unchanged: nothing.
  kb.checkDue = true;
  kb.Tap(kX);
  EXPECT_EQ(kb.steps.size(), 1u);
  // The index rebuilt, but the check not due yet: nothing either.
  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kZ)}, ""}});
  kb.indexStamp = 6;
  kb.Tap(kX);
  EXPECT_EQ(kb.steps.size(), 1u);
  kb.checkDue = true;
  kb.Tap(kX);
  EXPECT_EQ(kb.steps, (std::vector<std::uintptr_t>{10, 10}));
  EXPECT_EQ(kb.lookUps.back(), true);
  EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{
                                  {kY, 0}, {kY, 0}, {kY, 0}, {kZ, 0}}));
}

// The shell hook's word of an activation starts the step at once, before any key; the next key
// in that window finds it done and runs no step of its own. No window, or the window already in
// front, starts nothing.
TEST(KeyForeground, AnActivationReportedByTheShellHookRunsTheStepBeforeAnyKey) {
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kY)}, ""}});
  kb.AssignWindow(10, "C:\\a.kbs");
  kb.AssignWindow(20, "");
  kb.translator.NoteActivation(0);
  EXPECT_TRUE(kb.steps.empty());
  kb.translator.NoteActivation(10);
  EXPECT_EQ(kb.steps, std::vector<std::uintptr_t>{10});
  EXPECT_GT(kb.SchemeGeneration(), 0) << "published before any key";
  kb.translator.NoteActivation(10);
  kb.foreground = 10;
  kb.Tap(kX);
  EXPECT_EQ(kb.steps, std::vector<std::uintptr_t>{10});
  EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{kY, 0}}));
  // Another window reported: withdrawn before its first key.
  kb.translator.NoteActivation(20);
  EXPECT_EQ(kb.steps, (std::vector<std::uintptr_t>{10, 20}));
  EXPECT_LT(kb.SchemeGeneration(), 0);
  kb.foreground = 20;
  kb.Tap(kX);
  EXPECT_EQ(kb.steps.size(), 2u);
}

// A window whose application cannot be told yet (a packaged application's frame before the
// application's own window is in it) gets no scheme, and is looked up again whenever the check
// is due (a few times a second while the user types) until it is told; then no more.
TEST(KeyForeground, AnApplicationNotYetKnownIsLookedUpAgainWhileTheCheckIsDue) {
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kY)}, ""}});
  kb.AssignWindow(10, "C:\\a.kbs");
  kb.unknownWindows = {10};
  kb.foreground = 10;
  kb.Tap(kX);
  kb.Tap(kX);  // not due
  EXPECT_EQ(kb.steps.size(), 1u);
  kb.checkDue = true;
  kb.Tap(kX);  // due: still not known
  EXPECT_EQ(kb.steps.size(), 2u);
  kb.unknownWindows.clear();
  kb.checkDue = true;
  kb.Tap(kX);  // known now
  kb.checkDue = true;
  kb.Tap(kX);  // known, and the index unchanged: not looked up again
  EXPECT_EQ(kb.steps, (std::vector<std::uintptr_t>{10, 10, 10}));
  EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{
                                  {kX, 0}, {kX, 0}, {kX, 0}, {kY, 0}, {kY, 0}}));
}

// --- right-hand modifiers ---

// (A table of cases printed by name, as KeyQueuedReplay's: alike in shape only.)
struct HandCase {
  const char* name;
  std::vector<std::uint16_t> held;  // physical modifier keys held
  ModifierFlags sourceMods;
  std::vector<std::uint32_t> targets;
};

void PrintTo(const HandCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyHands : public testing::TestWithParam<HandCase> {};

TEST_P(KeyHands, TargetsGetTheirModifiersAndNothingStaysDown) {
  const HandCase& c = GetParam();
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kX, c.sourceMods), c.targets, ""}});
  for (std::uint16_t vk : c.held) kb.Press(vk);
  kb.Press(kX);
  std::vector<std::pair<std::uint16_t, ModifierFlags>> expected;
  for (std::uint32_t t : c.targets)
    expected.push_back({UnpackChord(t).vk, UnpackChord(t).modifiers});
  EXPECT_EQ(kb.TypedChords(), expected);
  // The user still holds exactly what they held.
  for (std::uint16_t vk : c.held) EXPECT_TRUE(kb.IsKeyDown(vk)) << vk;
  EXPECT_EQ(kb.HeldModifiers(), c.sourceMods);
  kb.Release(kX);
  for (std::uint16_t vk : c.held) kb.Release(vk);
  EXPECT_FALSE(kb.AnyModifierDown());
  EXPECT_EQ(kb.consumedInjected, 0);
  EXPECT_EQ(kb.menuTaps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hands, KeyHands,
    testing::Values(
        HandCase{"LeftShift", {kVkLShift}, kModShift, {Chord(kY), Chord(kZ, kModShift)}},
        HandCase{"RightShift", {kVkRShift}, kModShift, {Chord(kY), Chord(kZ, kModShift)}},
        HandCase{"LeftCtrl", {kVkLControl}, kModCtrl, {Chord(kHome), Chord(kEnd, kModShift)}},
        HandCase{"RightCtrl", {kVkRControl}, kModCtrl, {Chord(kHome), Chord(kEnd, kModShift)}},
        HandCase{"LeftAlt", {kVkLMenu}, kModAlt, {Chord(kY), Chord(kF4, kModAlt), Chord(kZ)}},
        HandCase{"RightAlt", {kVkRMenu}, kModAlt, {Chord(kY), Chord(kF4, kModAlt), Chord(kZ)}},
        HandCase{"BothShifts", {kVkLShift, kVkRShift}, kModShift, {Chord(kY)}},
        HandCase{"RightCtrlLeftShift",
                 {kVkRControl, kVkLShift},
                 kModCtrl | kModShift,
                 {Chord(kY), Chord(kY, kModCtrl), Chord(kY, kModShift | kModAlt)}}),
    [](const testing::TestParamInfo<HandCase>& p) { return p.param.name; });

TEST(KeyHands, RightHandKeysAreSentThemselvesWithTheExtendedFlag) {
  struct Case {
    std::uint16_t held;
    ModifierFlags mod;
    std::vector<Sent> expected;
  };
  const Case cases[] = {
      {kVkRShift,
       kModShift,
       {kMaskDown, kMaskUp, Up(kVkRShift, true), Down(kY), Up(kY), Down(kVkRShift, true), kMaskDown,
        kMaskUp}},
      {kVkRControl,
       kModCtrl,
       {kMaskDown, kMaskUp, Up(kVkRControl, true), Down(kY), Up(kY), Down(kVkRControl, true),
        kMaskDown, kMaskUp}},
      {kVkRMenu,
       kModAlt,
       {Down(kVkMenuMask), Up(kVkMenuMask), Up(kVkRMenu, true), Down(kY), Up(kY),
        Down(kVkRMenu, true), Down(kVkMenuMask), Up(kVkMenuMask)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    FakeKeyboard kb;
    kb.UseScheme({{Chord(kX, c.mod), {Chord(kY)}, ""}});
    kb.Press(c.held);
    kb.Press(kX);
    EXPECT_EQ(kb.sent, c.expected);
  }
}

TEST(KeyReplay, ExtendedKeysAreSentWithTheExtendedFlag) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    bool extended;
  };
  const Case cases[] = {
      {"navigation and arrows", {0x21, 0x22, 0x23, 0x24, 0x2D, 0x2E, 0x25, 0x26, 0x27, 0x28}, true},
      {"right Ctrl and Alt", {kVkRControl, kVkRMenu}, true},
      {"Windows and Applications keys", {0x5B, 0x5C, 0x5D}, true},
      {"Divide, NumLock, Print Screen, Break", {0x6F, 0x90, 0x2C, 0x03}, true},
      // Browser, volume, media and launch keys, and Sleep: without the flag Mute is D.
      {"media keys and Sleep",
       {0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4,
        0xB5, 0xB6, 0xB7, 0x5F},
       true},
      // Enter, the keypad's digits and the other keypad keys, Pause, letters, function keys.
      {"main keys", {0x0D, 0x60, 0x61, 0x6A, 0x6D, 0x13, kX, kF2, 0x20, 0x1B, 0x44, 0xBA},
       false},
      // Left-hand and generic modifiers as targets; right Shift as the project sends it today.
      {"other modifiers", {kVkLShift, kVkLControl, kVkLMenu, kVkShift, kVkRShift}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard kb;
    std::vector<std::uint32_t> targets;
    std::vector<Sent> expected;
    for (std::uint16_t vk : c.keys) {
      targets.push_back(Chord(vk));
      expected.push_back(Down(vk, c.extended));
      expected.push_back(Up(vk, c.extended));
    }
    kb.UseScheme({{Chord(kF4), targets, ""}});
    kb.Press(kF4);
    EXPECT_EQ(kb.sent, expected);
  }
}

// --- Alt and the menu bar ---

TEST(KeyMenu, ReplayThatLetsGoOfAltDoesNotTapAlt) {
  for (std::uint16_t alt : {kVkLMenu, kVkRMenu}) {
    SCOPED_TRACE(alt);
    FakeKeyboard kb;
    kb.UseScheme({{Chord(kQ, kModAlt), {Chord(kB), Chord(kZ)}, ""}});
    kb.Press(alt);
    kb.Press(kQ);
    kb.Release(kQ);
    EXPECT_EQ(kb.menuTaps, 0);
    kb.Release(alt);
    EXPECT_EQ(kb.menuTaps, 0);
    EXPECT_EQ(kb.TypedChords(),
              (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{kB, 0}, {kZ, 0}}));
  }
}

// --- no modifier goes down and up alone ---

// Presses and releases of Shift, Ctrl or Alt (each hand apart) with no other key pressed
// between, in what the application received: each is a gesture to Windows.
int LoneModifiers(const std::vector<Delivered>& app) {
  std::map<std::uint16_t, bool> alone;  // modifier keys down, and whether nothing came since
  int lone = 0;
  for (const Delivered& d : app) {
    if (IsModifierKey(d.vk)) {
      if (!d.release) {
        alone.emplace(d.vk, true);
      } else {
        auto it = alone.find(d.vk);
        if (it != alone.end() && it->second) lone++;
        if (it != alone.end()) alone.erase(it);
      }
    } else if (!d.release) {
      for (auto& a : alone) a.second = false;
    }
  }
  return lone;
}

struct LoneCase {
  const char* name;
  std::vector<std::uint16_t> held;   // physical modifier keys held
  std::vector<std::uint16_t> typed;  // other keys tapped while they are held, before the source
  ModifierFlags sourceMods;
  std::vector<std::uint32_t> targets;
  int taps;  // mask taps needed
};

void PrintTo(const LoneCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyLoneModifier : public testing::TestWithParam<LoneCase> {};

TEST_P(KeyLoneModifier, NoneReachesTheApplicationWithAsFewTapsAsPossible) {
  const LoneCase& c = GetParam();
  for (const bool releaseSourceFirst : {true, false}) {
    SCOPED_TRACE(releaseSourceFirst ? "source key let go first" : "modifiers let go first");
    FakeKeyboard kb;
    kb.UseScheme({{Chord(kF4, c.sourceMods), c.targets, ""}});
    for (std::uint16_t vk : c.held) kb.Press(vk);
    for (std::uint16_t vk : c.typed) kb.Tap(vk);
    kb.Press(kF4);
    if (releaseSourceFirst) kb.Release(kF4);
    for (std::uint16_t vk : c.held) kb.Release(vk);
    if (!releaseSourceFirst) kb.Release(kF4);
    EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished}));
    EXPECT_EQ(LoneModifiers(kb.app), 0);
    int taps = 0;
    for (const Sent& e : kb.sent) taps += e == kMaskDown;
    EXPECT_EQ(taps, c.taps);
    EXPECT_EQ(kb.calls, 1);
    EXPECT_FALSE(kb.AnyModifierDown());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lone, KeyLoneModifier,
    testing::Values(
        // Without the taps: Shift down, our Shift up, A, our Shift down, the user's Shift up.
        LoneCase{"LeftShiftToPlain", {kVkLShift}, {}, kModShift, {Chord('A')}, 2},
        LoneCase{"RightShiftToPlain", {kVkRShift}, {}, kModShift, {Chord('A')}, 2},
        LoneCase{"CtrlToTwoTargets", {kVkLControl}, {}, kModCtrl, {Chord(kHome), Chord(kEnd, kModShift)}, 3},
        LoneCase{"RightAltToCtrlTarget", {kVkRMenu}, {}, kModAlt, {Chord(kB, kModCtrl)}, 2},
        LoneCase{"CtrlShiftToPlain", {kVkLControl, kVkLShift}, {}, kModCtrl | kModShift, {Chord(kY)}, 2},
        LoneCase{"RightCtrlLeftShiftToShiftTarget",
                 {kVkRControl, kVkLShift}, {}, kModCtrl | kModShift, {Chord(kY, kModShift)}, 2},
        LoneCase{"BothShiftsToPlain", {kVkLShift, kVkRShift}, {}, kModShift, {Chord(kY)}, 2},
        LoneCase{"ShiftToCtrlTarget", {kVkLShift}, {}, kModShift, {Chord(kY, kModCtrl)}, 2},
        // A key typed since the user's Ctrl went down: their Ctrl is no longer alone.
        LoneCase{"CtrlAfterAnotherKey", {kVkLControl}, {'J'}, kModCtrl, {Chord(kHome)}, 1},
        // The second target keeps Alt: its key follows our re-press, so no tap at the end.
        LoneCase{"AltToPlainThenAltTarget", {kVkLMenu}, {}, kModAlt, {Chord(kY), Chord(kZ, kModAlt)}, 1},
        LoneCase{"NothingHeldToAltTarget", {}, {}, 0, {Chord(kF2, kModAlt)}, 0},
        LoneCase{"SameModifiers", {kVkLControl}, {}, kModCtrl, {Chord(kY, kModCtrl)}, 0}),
    [](const testing::TestParamInfo<LoneCase>& p) { return p.param.name; });

TEST(KeyLoneModifier, ATargetThatIsAModifierAloneIsTypedAsAsked) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kF4), {Chord(kVkShift)}, "switch the input method"}});
  kb.Press(kF4);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkShift), Up(kVkShift)}));
}

// --- the loader: files are read on another thread ---

TEST(KeyLoader, WhileTheLoaderHangsKeysPassAndTheOldSchemeIsNeverUsed) {
  struct Case {
    const char* name;
    std::function<void(FakeKeyboard&)> change;
  };
  // The block still names the first scheme while the step is undone; a publication from
  // another process names a scheme not read yet.
  const Case cases[] = {
      {"another window in front", [](FakeKeyboard& k) { k.foreground = 20; }},
      {"published elsewhere", [](FakeKeyboard& k) { k.Publish("C:\\b.kbs"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard k;
    k.AddSchemeFile("C:\\a.kbs", {{Chord(kX), {Chord(kY)}, ""}});
    k.AddSchemeFile("C:\\b.kbs", {{Chord(kX), {Chord(kZ)}, ""}});
    k.AssignWindow(10, "C:\\a.kbs");
    k.AssignWindow(20, "C:\\b.kbs");
    k.foreground = 10;
    k.Tap(kX);
    k.stalled = true;
    k.waits.clear();
    c.change(k);
    k.Tap(kX);  // mapped in both schemes
    k.Tap('K');
    k.Tap(kX);
    EXPECT_EQ(k.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{
                                   {kY, 0}, {kX, 0}, {'K', 0}, {kX, 0}}));
    EXPECT_EQ(k.notes.size(), 2u) << "no replay started";
    EXPECT_EQ(k.waits, std::vector<std::uint32_t>{kSchemeWaitMs}) << "one wait, at most 50 ms";
    k.FinishLoads();
    k.Tap(kX);
    EXPECT_EQ(k.TypedChords().back(), (std::pair<std::uint16_t, ModifierFlags>{kZ, 0}));
    EXPECT_EQ(k.waits.size(), 1u);
  }
}

TEST(KeyLoader, AWithdrawalNeedsNoWait) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kX), {Chord(kY)}, ""}});
  kb.Tap(kX);
  kb.stalled = true;
  kb.waits.clear();
  kb.Withdraw();
  kb.Tap(kX);
  EXPECT_TRUE(kb.waits.empty());
  EXPECT_EQ(kb.UserKeysDelivered(false).back(), kX);
}

// --- the key state knows better ---

TEST(KeyStaleUp, AModifierPressedUnseenIsRestoredAfterTheReplay) {
  for (const bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "queued" : "synchronous");
    FakeKeyboard kb;
    kb.queued = queued;
    kb.UseScheme({{Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
    kb.Tap(kVkLControl);
    // Pressed again while an elevated window was in front: the hook never saw it.
    kb.PressUnseen(kVkLControl);
    kb.Press(kB);
    EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{kHome, 0}}));
    EXPECT_EQ(kb.consumedInjected, 0);
    EXPECT_EQ(kb.HeldModifiers(), kModCtrl) << "the user still holds Ctrl";
  }
}

// --- back after a time the hook did not see ---

TEST(KeyResync, AReplayWhoseReleaseWentUnseenIsOver) {
  FakeKeyboard kb;
  kb.UseScheme({{Chord(kX), {Chord(kY)}, ""}});
  kb.Press(kX);
  kb.PastTheHook(kX, true);
  ASSERT_TRUE(kb.translator.ReplayFlag());
  kb.translator.Resync(kb.RealModifiers());
  EXPECT_FALSE(kb.translator.ReplayFlag());
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished}));
  // Nothing under way: a second one tells the service nothing.
  kb.translator.Resync(kb.RealModifiers());
  EXPECT_EQ(kb.notes.size(), 2u);
}

// Alt let go and pressed again while the hook was gone: what the hook last knew of it (a key
// typed while it was held) is stale, and the replay's release of it would be a lone Alt tap
// that opens the menu bar. Each hand, and with the replay sent as Wine and as Windows do.
TEST(KeyResync, AModifierPressedAgainPastTheHookGetsNoLoneTap) {
  for (const std::uint16_t alt : {kVkLMenu, kVkRMenu}) {
    for (const bool queued : {false, true}) {
      SCOPED_TRACE(std::string(alt == kVkLMenu ? "left" : "right") + (queued ? ", queued" : ""));
      FakeKeyboard kb;
      kb.queued = queued;
      kb.UseScheme({{Chord(kQ, kModAlt), {Chord(kB)}, ""}});
      kb.Press(alt);
      kb.Tap(kX);
      kb.PastTheHook(alt, true);
      kb.PastTheHook(alt, false);
      kb.translator.Resync(kb.RealModifiers());
      kb.Press(kQ);
      kb.Release(kQ);
      kb.Release(alt);
      EXPECT_EQ(kb.TypedChords(),
                (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{kX, kModAlt}, {kB, 0}}));
      EXPECT_EQ(kb.menuTaps, 0);
      EXPECT_FALSE(kb.AnyModifierDown());
    }
  }
}

// --- keys that act as another key while held ---

KeyMapping HeldMapping(std::uint16_t source, std::uint16_t target) {
  return {Chord(source, kModHeld), {Chord(target, kModHeld)}, ""};
}

TEST(KeyHeld, EveryPressOfTheSourceIsAPressOfTheTargetAndItsReleaseARelease) {
  struct Case {
    const char* name;
    std::uint16_t source, target;
    bool extended;
  };
  const Case cases[] = {
      {"Caps Lock as Ctrl", kCapital, kVkControl, false},
      {"Caps Lock as Esc", kCapital, kEscape, false},
      {"Caps Lock as left Ctrl", kCapital, kVkLControl, false},
      {"Caps Lock as right Ctrl", kCapital, kVkRControl, true},
      {"Caps Lock as right Shift", kCapital, kVkRShift, true},
      {"right Alt as the Windows key", kVkRMenu, 0x5B, true},
      {"a letter as Shift", 'J', kVkShift, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard kb;
    kb.UseScheme({HeldMapping(c.source, c.target)});
    kb.Press(c.source);
    kb.Press(c.source);  // auto-repeat
    kb.Press(c.source);
    EXPECT_EQ(kb.translator.HeldKeyCount(), 1);
    kb.Release(c.source);
    EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(c.target, c.extended), Down(c.target, c.extended),
                                          Down(c.target, c.extended), Up(c.target, c.extended)}));
    EXPECT_EQ(kb.calls, 4);
    EXPECT_TRUE(kb.UserKeysDelivered(false).empty()) << "the source never reaches the system";
    EXPECT_TRUE(kb.UserKeysDelivered(true).empty());
    EXPECT_TRUE(kb.notes.empty()) << "no replay";
    EXPECT_EQ(kb.translator.HeldKeyCount(), 0);
    EXPECT_FALSE(kb.AnyModifierDown());
  }
}

TEST(KeyHeld, OnlyTheExactPatternActsAndNumberAndScrollLockNever) {
  const KeyMapping notHeld[] = {
      {Chord(kCapital, kModHeld | kModShift), {Chord(kVkControl, kModHeld)}, "source with Shift"},
      {Chord(kCapital, kModHeld), {Chord(kVkControl)}, "target unmarked"},
      {Chord(kCapital, kModHeld), {Chord(kVkControl, kModHeld), Chord(kEscape, kModHeld)}, "two"},
      {Chord(kCapital, kModHeld), {Chord(0x100, kModHeld)}, "no key"},
      HeldMapping(0x90, kVkControl),
      HeldMapping(0x91, kVkControl),
  };
  for (const KeyMapping& m : notHeld) {
    SCOPED_TRACE(UnpackChord(m.source).vk);
    FakeKeyboard kb;
    kb.UseScheme({m});
    const std::uint16_t source = UnpackChord(m.source).vk;
    kb.Press(kVkLShift);
    kb.Tap(source);
    kb.Release(kVkLShift);
    EXPECT_TRUE(kb.sent.empty());
    EXPECT_EQ(kb.UserKeysDelivered(false), (std::vector<std::uint16_t>{kVkLShift, source}));
  }
}

// Caps Lock as Ctrl, then Caps Lock+Shift+T is Ctrl+Shift+T: to the application, and to the
// chords of the scheme, also before the system's key state shows the Ctrl (Windows works the
// sent event off after the hook returns).
TEST(KeyHeld, AHeldModifierCountsForWhatIsTypedWithIt) {
  for (const bool lags : {false, true}) {
    SCOPED_TRACE(lags ? "key state behind" : "key state up to date");
    FakeKeyboard kb;
    kb.UseScheme({HeldMapping(kCapital, kVkControl),
                  {Chord('T', kModCtrl | kModShift), {Chord(kF2)}, ""},
                  {Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
    kb.Press(kCapital);
    if (lags) kb.KeyStateLags(kVkLControl);
    kb.Press(kVkLShift);
    kb.Tap('T');
    kb.Release(kVkLShift);
    kb.Tap(kB);
    kb.Tap('K');
    kb.Release(kCapital);
    if (!lags) {
      // The application sees the modifiers the target and the user hold.
      EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{
                                      {kF2, 0}, {kHome, 0}, {'K', kModCtrl}}));
      EXPECT_FALSE(kb.AnyModifierDown());
      EXPECT_EQ(LoneModifiers(kb.app), 0);
    }
    EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished,
                                                    kReplayStarted, kReplayFinished}));
  }
}

// A key typed since the held Ctrl went down: letting it go for a replay is no lone Ctrl.
TEST(KeyHeld, AKeyTypedMeanwhileMakesTheMaskBeforeTheReleaseNeedless) {
  FakeKeyboard kb;
  kb.UseScheme({HeldMapping(kCapital, kVkControl), {Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
  kb.Press(kCapital);
  kb.Tap('K');
  kb.Press(kB);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkControl), Up(kVkControl), Down(kHome, true),
                                        Up(kHome, true), Down(kVkControl), kMaskDown, kMaskUp}));
}

TEST(KeyHeld, TheUsersOwnKeyLetGoTakesTheHeldModifierUpToo) {
  FakeKeyboard kb;
  kb.UseScheme({HeldMapping(kCapital, kVkControl), {Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
  kb.Press(kCapital);
  kb.Tap(kVkLControl);  // the same left Ctrl: the system has it up now
  kb.Tap(kB);
  kb.Press(kCapital);  // auto-repeat: down again
  kb.Tap(kB);
  kb.Release(kCapital);
  EXPECT_EQ(kb.TypedChords(),
            (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{kB, 0}, {kHome, 0}}));
  EXPECT_FALSE(kb.AnyModifierDown());
}

TEST(KeyHeld, ARightHandTargetIsLetGoAndRestoredByItsOwnKeyInAReplay) {
  FakeKeyboard kb;
  kb.UseScheme({HeldMapping(kCapital, kVkRControl), {Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
  kb.Press(kCapital);
  kb.KeyStateLags(kVkRControl);  // told by the held key, not by the key state
  kb.Press(kB);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkRControl, true), kMaskDown, kMaskUp,
                                        Up(kVkRControl, true), Down(kHome, true), Up(kHome, true),
                                        Down(kVkRControl, true), kMaskDown, kMaskUp}));
  kb.Release(kB);
  kb.Release(kCapital);
  EXPECT_EQ(kb.sent.back(), Up(kVkRControl, true));
  EXPECT_FALSE(kb.AnyModifierDown());
}

// Windows queues the replay behind the keyboard: a release of the held source that lands
// before the replay's restore must leave the target up all the same.
TEST(KeyHeld, ReleasedDuringAQueuedReplayTheTargetStaysUp) {
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "released before the replay" : "released after the replay");
    FakeKeyboard kb;
    kb.queued = true;
    kb.UseScheme({HeldMapping(kCapital, kVkControl), {Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
    kb.Press(kCapital);
    kb.ReleaseDuringReplay(kCapital, before);
    kb.Press(kB);
    EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{kHome, 0}}));
    EXPECT_FALSE(kb.AnyModifierDown()) << "the target stays down for the application";
    EXPECT_EQ(kb.consumedInjected > 0, before);
    EXPECT_EQ(kb.translator.HeldKeyCount(), 0);
  }
}

TEST(KeyHeld, TheHeldStateSurvivesAWindowSwitch) {
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\a.kbs", {HeldMapping(kCapital, kVkControl)});
  kb.AssignWindow(10, "C:\\a.kbs");
  kb.AssignWindow(20, "");
  kb.foreground = 10;
  kb.Press(kCapital);
  kb.foreground = 20;  // a click on a window without a scheme, Caps Lock still held
  kb.Tap('K');
  kb.Press(kCapital);  // auto-repeat
  kb.Release(kCapital);
  EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{'K', kModCtrl}}));
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkControl), Down(kVkControl), Up(kVkControl)}));
  EXPECT_FALSE(kb.AnyModifierDown());
  // There Caps Lock is Caps Lock, and back in the first window it is Ctrl again, with the lock
  // that the tap there turned on turned off first.
  kb.Tap(kCapital);
  EXPECT_EQ(kb.UserKeysDelivered(false).back(), kCapital);
  EXPECT_TRUE(kb.LockOn(kCapital));
  kb.foreground = 10;
  kb.sent.clear();
  kb.Tap(kCapital);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kCapital), Up(kCapital), Down(kVkControl),
                                        Up(kVkControl)}));
  EXPECT_FALSE(kb.LockOn(kCapital));
}

// After a time without the hook: the source may have been let go unseen, and the key state
// cannot say (the source never reached it): the target goes up, and a source still held takes
// it down again with its next repeat.
TEST(KeyHeld, AResyncLetsGoOfEveryHeldTarget) {
  FakeKeyboard kb;
  kb.UseScheme({HeldMapping(kCapital, kVkControl), {Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
  kb.Press(kCapital);
  kb.translator.Resync(kb.RealModifiers());
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkControl), Up(kVkControl)}));
  EXPECT_EQ(kb.translator.HeldKeyCount(), 0);
  EXPECT_FALSE(kb.AnyModifierDown());
  kb.Tap(kB);  // Ctrl is up: plain B
  kb.Press(kCapital);  // the next repeat
  kb.Tap(kB);
  kb.Release(kCapital);
  EXPECT_EQ(kb.TypedChords(),
            (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{kB, 0}, {kHome, 0}}));
  EXPECT_FALSE(kb.AnyModifierDown());
}

// Input blocked: the target never went down, and the release lets go of nothing more.
TEST(KeyHeld, ABlockedPressIsToldAndCountsForNothing) {
  FakeKeyboard kb;
  kb.UseScheme({HeldMapping(kCapital, kVkControl), {Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
  kb.insertOnly = {0};
  kb.Press(kCapital);
  kb.Tap(kB);
  EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{kB, 0}}));
  EXPECT_EQ(kb.cuts.size(), 1u);
  kb.Release(kCapital);
  EXPECT_FALSE(kb.AnyModifierDown());
}

TEST(KeyHeld, ALostReleaseIsMadeGoodAndEveryHeldKeyCanBeLetGo) {
  FakeKeyboard kb;
  kb.UseScheme({HeldMapping(kCapital, kVkControl), HeldMapping(0x5D, kVkRShift)});
  kb.Press(kCapital);
  kb.Press(0x5D);
  ASSERT_EQ(kb.translator.HeldKeyCount(), 2);
  EXPECT_EQ(kb.translator.HeldKeys()[0].source, kCapital);
  EXPECT_EQ(kb.translator.HeldKeys()[1].target, kVkRShift);
  EXPECT_TRUE(kb.translator.ReleaseHeld(0x5D));
  EXPECT_FALSE(kb.translator.ReleaseHeld(0x5D));
  EXPECT_EQ(kb.sent.back(), Up(kVkRShift, true));
  kb.Press(0x5D);
  const int calls = kb.calls;
  kb.translator.ReleaseAllHeld();
  EXPECT_EQ(kb.calls, calls + 1) << "one call";
  EXPECT_EQ(kb.translator.HeldKeyCount(), 0);
  EXPECT_FALSE(kb.AnyModifierDown());
  // The source's own release, later, is no longer ours.
  kb.Release(kCapital);
  EXPECT_EQ(kb.UserKeysDelivered(true), std::vector<std::uint16_t>{kCapital});
}

// Caps Lock's lock on at the press of a held Caps Lock (turned on in another program, or while
// an elevated window was in front): it goes off first, by one tap of ours in the same call as
// the target's press; a lock that is off, and any other source, send no tap.
TEST(KeyHeld, ALockedCapsLockIsUnlockedInTheSameCallAsTheTargetsPress) {
  const struct {
    const char* name;
    std::uint16_t source;
    bool lockOn;
    std::vector<Sent> press;
  } cases[] = {
      {"Caps Lock, lock on", kCapital, true, {Down(kCapital), Up(kCapital), Down(kVkLControl)}},
      {"Caps Lock, lock off", kCapital, false, {Down(kVkLControl)}},
      {"another source, lock on", kF2, true, {Down(kVkLControl)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard kb;
    kb.UseScheme({HeldMapping(c.source, kVkLControl)});
    kb.SetLock(kCapital, c.lockOn);
    kb.Press(c.source);
    EXPECT_EQ(kb.sent, c.press);
    EXPECT_EQ(kb.calls, 1);
    for (std::uintptr_t mark : kb.marks) EXPECT_EQ(mark, kOwnEventMark);
    EXPECT_EQ(kb.LockOn(kCapital), c.lockOn && c.source != kCapital);
    kb.Press(c.source);  // a repeat: the lock is not touched again
    kb.Tap('K');
    kb.Release(c.source);
    EXPECT_EQ(kb.TypedChords().back(), (std::pair<std::uint16_t, ModifierFlags>{'K', kModCtrl}));
    EXPECT_EQ(kb.LockOn(kCapital), c.lockOn && c.source != kCapital);
    EXPECT_FALSE(kb.AnyModifierDown());
  }
}

// AltGr: Windows' own left Ctrl (scan code 0x21D, the time of its Right Alt) comes right before
// Right Alt. Where Right Alt is held as Left Win, it is swallowed with it, repeats and release
// in step, whichever of the two is let go first: Right Alt+D is Win+D, not Ctrl+Win+D.
TEST(KeyAltGr, TheLayoutsCtrlIsSwallowedWithAHeldRightAlt) {
  for (const bool ctrlUpFirst : {true, false}) {
    SCOPED_TRACE(ctrlUpFirst);
    FakeKeyboard kb;
    kb.UseScheme({HeldMapping(kVkRMenu, kVkLWin)});
    kb.AltGr(false);
    kb.AltGr(false);  // a repeat comes as the pair again
    kb.Tap('D');
    if (ctrlUpFirst) {
      kb.AltGr(true);
    } else {
      kb.ReleaseAt(kVkRMenu, 0x38, kb.now + 10);
      kb.ReleaseAt(kVkLControl, kAltGrCtrlScan, kb.now + 10);
    }
    EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkLWin, true), Down(kVkLWin, true),
                                          Up(kVkLWin, true)}));
    for (const Delivered& d : kb.app) EXPECT_NE(d.vk, kVkLControl) << "the Ctrl reached the app";
    EXPECT_EQ(kb.TypedChords().back(), (std::pair<std::uint16_t, ModifierFlags>{'D', 0}));
    EXPECT_EQ(kb.translator.HeldKeyCount(), 0);
    EXPECT_FALSE(kb.AnyModifierDown());
    // The next left Ctrl of the keyboard is the user's.
    kb.Tap(kVkLControl);
    EXPECT_EQ(kb.UserKeysDelivered(false), std::vector<std::uint16_t>({'D', kVkLControl}));
  }
}

// A left Ctrl that is no part of an AltGr pair reaches the application: the keyboard's own (its
// own scan code), one of that scan code that no Right Alt follows at once, and any Ctrl where
// Right Alt is no held source.
TEST(KeyAltGr, ACtrlOfNoPairIsNeverSwallowed) {
  const struct {
    const char* name;
    bool rightAltHeld;  // Right Alt = held Left Win in the scheme
    std::uint32_t scan;
    std::uint32_t later;  // Right Alt's time after the Ctrl's
  } cases[] = {
      {"the keyboard's left Ctrl, Right Alt later", true, 0x1D, 200},
      {"the keyboard's left Ctrl, Right Alt at once", true, 0x1D, 0},
      {"AltGr's Ctrl without its Right Alt", true, kAltGrCtrlScan, 200},
      {"AltGr where Right Alt is held as nothing", false, kAltGrCtrlScan, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard kb;
    kb.UseScheme(c.rightAltHeld ? std::vector<KeyMapping>{HeldMapping(kVkRMenu, kVkLWin)}
                                : std::vector<KeyMapping>{HeldMapping(kCapital, kVkLWin)});
    kb.PressAt(kVkLControl, c.scan, 5000);
    kb.PressAt(kVkRMenu, 0x38, 5000 + c.later);
    kb.ReleaseAt(kVkRMenu, 0x38, 5000 + c.later + 100);
    kb.ReleaseAt(kVkLControl, c.scan, 5000 + c.later + 110);
    // Left Ctrl went down and up for the application, before Right Alt's target.
    std::vector<std::pair<std::uint16_t, bool>> ctrl;
    for (const Delivered& d : kb.app) {
      if (d.vk == kVkLControl) ctrl.push_back({d.vk, d.release});
    }
    EXPECT_EQ(ctrl, (std::vector<std::pair<std::uint16_t, bool>>{{kVkLControl, false},
                                                                  {kVkLControl, true}}));
    ASSERT_FALSE(kb.app.empty());
    EXPECT_EQ(kb.app.front().vk, kVkLControl);
    EXPECT_EQ(kb.translator.HeldKeyCount(), 0);
    EXPECT_FALSE(kb.AnyModifierDown());
  }
}

// Two keys held at once (Caps Lock as Ctrl, Right Alt as Win, with AltGr's Ctrl or without),
// let go of in either order: each target is let go exactly once, and nothing stays down.
TEST(KeyHeld, TwoHeldKeysLetGoInEitherOrderReleaseEachTargetOnce) {
  for (const bool altGr : {false, true}) {
    for (const bool capsFirst : {true, false}) {
      SCOPED_TRACE(std::string(altGr ? "AltGr" : "plain Right Alt") +
                   (capsFirst ? ", Caps Lock let go first" : ", Right Alt let go first"));
      FakeKeyboard kb;
      kb.UseScheme({HeldMapping(kCapital, kVkLControl), HeldMapping(kVkRMenu, kVkLWin)});
      auto rightAlt = [&](bool release) {
        if (altGr) {
          kb.AltGr(release);
        } else if (release) {
          kb.Release(kVkRMenu);
        } else {
          kb.Press(kVkRMenu);
        }
      };
      kb.Press(kCapital);
      rightAlt(false);
      kb.Press(kCapital);  // Caps Lock's repeats, then Right Alt's
      rightAlt(false);
      EXPECT_EQ(kb.translator.HeldKeyCount(), 2);
      if (capsFirst) {
        kb.Release(kCapital);
        rightAlt(true);
      } else {
        rightAlt(true);
        kb.Release(kCapital);
      }
      int ctrlUps = 0, winUps = 0;
      for (const Sent& e : kb.sent) {
        ctrlUps += e.vk == kVkLControl && e.release;
        winUps += e.vk == kVkLWin && e.release;
      }
      EXPECT_EQ(ctrlUps, 1);
      EXPECT_EQ(winUps, 1);
      EXPECT_EQ(kb.translator.HeldKeyCount(), 0);
      EXPECT_FALSE(kb.AnyModifierDown());
      EXPECT_FALSE(kb.Down(kVkLWin));
      const std::size_t sent = kb.sent.size();
      kb.translator.Resync(kb.RealModifiers());  // nothing is let go twice
      EXPECT_EQ(kb.sent.size(), sent);
    }
  }
}

// The window in front becomes one the hook cannot hear (of higher integrity): the hook
// thread's look lets go of every held target. Windows may drop that release without a word
// (then the target is still down when a key is heard again, and is let go then), or take it
// (then nothing more is sent).
TEST(KeyHeld, AWindowTheHookCannotHearLetsGoOfEveryHeldTarget) {
  for (const bool dropped : {true, false}) {
    SCOPED_TRACE(dropped ? "the release dropped" : "the release taken");
    FakeKeyboard kb;
    kb.AddSchemeFile("C:\\a.kbs", {HeldMapping(kCapital, kVkLControl),
                                   HeldMapping(kF2, kVkRShift)});
    kb.AssignWindow(10, "C:\\a.kbs");
    kb.foreground = 10;
    EXPECT_FALSE(kb.translator.WatchHeld()) << "nothing held: no look needed";
    kb.Press(kCapital);
    kb.Press(kF2);
    EXPECT_TRUE(kb.translator.WatchHeld()) << "a window the hook hears: the keys stay held";
    EXPECT_EQ(kb.sent.size(), 2u);

    kb.foreground = 20;  // an elevated window comes to the front
    kb.unheard = {20};
    kb.blockedUnseen = dropped;
    EXPECT_FALSE(kb.translator.WatchHeld());
    EXPECT_EQ(kb.steps.back(), 20u) << "the new window's step was asked for";
    EXPECT_EQ(kb.translator.HeldKeyCount(), 0);
    EXPECT_EQ(std::vector<Sent>(kb.sent.begin() + 2, kb.sent.end()),
              (std::vector<Sent>{Up(kVkRShift, true), Up(kVkLControl)}));
    EXPECT_EQ(kb.translator.OwedReleaseCount(), 2) << "not known to have gone in";

    // Back in a window it hears; the sources were let go there unseen.
    kb.foreground = 10;
    kb.blockedUnseen = false;
    kb.ReleaseUnseen(kCapital);
    kb.ReleaseUnseen(kF2);
    kb.Tap('K');
    EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{{'K', 0}}));
    EXPECT_EQ(kb.sent.size(), dropped ? 6u : 4u);
    EXPECT_EQ(kb.translator.OwedReleaseCount(), 0);
    EXPECT_FALSE(kb.AnyModifierDown());
  }
}

// A re-sync's releases that did not go in (fewer went in than were sent: the lock screen coming
// up) are told, and sent again at the next re-sync; the user's own key of the same slot let go
// meanwhile settles them.
TEST(KeyHeld, AReleaseThatDidNotGoInIsSentAgainAtTheNextResync) {
  for (const bool userLetGo : {false, true}) {
    SCOPED_TRACE(userLetGo);
    FakeKeyboard kb;
    kb.UseScheme({HeldMapping(kCapital, kVkLControl)});
    kb.Press(kCapital);
    kb.insertOnly = {0};
    kb.translator.ReleaseAllHeld();  // the session is locked
    EXPECT_EQ(kb.cuts, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
    EXPECT_EQ(kb.translator.OwedReleaseCount(), 1);
    EXPECT_TRUE(kb.Down(kVkLControl));
    if (userLetGo) kb.Tap(kVkLControl);
    const std::size_t sent = kb.sent.size();
    kb.translator.Resync(kb.RealModifiers());  // unlocked
    EXPECT_EQ(kb.sent.size(), sent + (userLetGo ? 0 : 1));
    EXPECT_EQ(kb.translator.OwedReleaseCount(), 0);
    EXPECT_FALSE(kb.AnyModifierDown());
  }
}

// --- texts ---

std::vector<std::uint32_t> TextTargets(const std::u16string& text) {
  std::vector<std::uint32_t> out;
  for (char16_t u : text) out.push_back(Chord(static_cast<std::uint16_t>(u), kModText));
  return out;
}
KeyMapping TextMapping(KeyChord source, const std::u16string& text) {
  return {Chord(source.vk, static_cast<ModifierFlags>(source.modifiers | kModText)),
          TextTargets(text), ""};
}
Sent CharDown(char16_t u) {
  return {static_cast<std::uint16_t>(u), false, false, true};
}
Sent CharUp(char16_t u) {
  return {static_cast<std::uint16_t>(u), true, false, true};
}

TEST(KeyText, ATextGoesOutAsCharactersInOneCallWithTheModifiersLetGoAround) {
  const std::u16string text = u"你好\U0001F600\r\nA\n\tb";
  FakeKeyboard kb;
  kb.UseScheme({TextMapping({'M', kModCtrl | kModShift}, text)});
  kb.Press(kVkLControl);
  kb.Press(kVkLShift);
  kb.Press('M');
  std::vector<Sent> expected = {kMaskDown, kMaskUp, Up(kVkControl), Up(kVkShift)};
  for (const Sent& e : {CharDown(u'你'), CharUp(u'你'), CharDown(u'好'), CharUp(u'好'),
                        CharDown(0xD83D), CharDown(0xDE00), CharUp(0xD83D), CharUp(0xDE00),
                        Down(kVkReturn), Up(kVkReturn), CharDown(u'A'), CharUp(u'A'),
                        Down(kVkReturn), Up(kVkReturn), Down(kVkTab), Up(kVkTab), CharDown(u'b'),
                        CharUp(u'b'), Down(kVkControl), Down(kVkShift), kMaskDown, kMaskUp}) {
    expected.push_back(e);
  }
  EXPECT_EQ(kb.sent, expected);
  EXPECT_EQ(kb.calls, 1) << "one call";
  EXPECT_EQ(kb.chars, (std::vector<std::uint16_t>{u'你', u'好', 0xD83D, 0xDE00, u'A', u'b'}));
  EXPECT_EQ(kb.UserKeysDelivered(false), (std::vector<std::uint16_t>{kVkLControl, kVkLShift}));
  kb.Release('M');
  kb.Release(kVkLShift);
  kb.Release(kVkLControl);
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished}));
  EXPECT_EQ(LoneModifiers(kb.app), 0);
  EXPECT_FALSE(kb.AnyModifierDown());
}

// What a console makes of the characters of a text: it joins a high surrogate only with the key
// event right after it, and only a low half's press completes the pair (microsoft/terminal
// #12977); anything else leaves a broken character (U+FFFD). Other units come from their
// presses.
std::u32string ConsoleReads(const std::vector<Sent>& sent) {
  std::u32string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const Sent& e = sent[i];
    if (!e.unicode || e.release) continue;
    if (e.vk >= 0xD800 && e.vk < 0xDC00) {
      const bool paired = i + 1 < sent.size() && sent[i + 1].unicode && !sent[i + 1].release &&
                          sent[i + 1].vk >= 0xDC00 && sent[i + 1].vk < 0xE000;
      text += paired ? 0x10000 + ((char32_t{e.vk} - 0xD800) << 10) + (sent[++i].vk - 0xDC00)
                     : U'\uFFFD';
    } else if (e.vk >= 0xDC00 && e.vk < 0xE000) {
      text += U'\uFFFD';
    } else {
      text += e.vk;
    }
  }
  return text;
}

// A pair's halves go down one after the other and then up, so that a console gets the character
// and a window gets its two halves in order; a half that stands alone, or a low one before a
// high one, goes down and up on its own, as any other character.
TEST(KeyText, ASurrogatePairIsPressedWholeBeforeItsHalvesAreReleased) {
  const struct {
    const char* name;
    std::u16string text;
    std::u32string console;  // what a console reads
  } cases[] = {
      {"one pair", u"\U0001F600", U"\U0001F600"},
      {"between characters", u"a\U0001F600b", U"a\U0001F600b"},
      {"two pairs", u"\U0001F600\U0001F64F", U"\U0001F600\U0001F64F"},
      {"a lone high half", std::u16string{0xD83D, u'x'}, U"\uFFFDx"},
      {"a low half before a high one", std::u16string{0xDE00, 0xD83D}, U"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard kb;
    kb.UseScheme({TextMapping({kF2, 0}, c.text)});
    kb.Tap(kF2);
    EXPECT_EQ(ConsoleReads(kb.sent), c.console);
    EXPECT_EQ(kb.chars, std::vector<std::uint16_t>(c.text.begin(), c.text.end()));
    // Every unit pressed is released, each exactly once.
    std::vector<std::uint16_t> released;
    for (const Sent& e : kb.sent) {
      if (e.unicode && e.release) released.push_back(e.vk);
    }
    EXPECT_EQ(released, std::vector<std::uint16_t>(c.text.begin(), c.text.end()));
    EXPECT_EQ(kb.calls, 1) << "one call";
  }
}

TEST(KeyText, WhichTextsAreTyped) {
  std::u16string pairs;  // 1,000 code units
  for (int i = 0; i < 500; ++i) pairs += u"\U0001F600";
  struct Case {
    const char* name;
    std::vector<KeyMapping> mappings;
    std::size_t chars;  // characters the application gets
    bool passes;        // F2 reaches the application as it is
  };
  KeyMapping unmarked = TextMapping({kF2, 0}, u"ab");
  unmarked.targets[1] = Chord('b');
  const Case cases[] = {
      {"1,000 code units", {TextMapping({kF2, 0}, std::u16string(1000, u'x'))}, 1000, false},
      {"1,001 code units", {TextMapping({kF2, 0}, std::u16string(1001, u'x'))}, 0, true},
      {"500 surrogate pairs", {TextMapping({kF2, 0}, pairs)}, 1000, false},
      {"one more character, a pair", {TextMapping({kF2, 0}, pairs + u"x")}, 0, true},
      {"a unit without the mark", {unmarked}, 0, true},
      {"no units", {{Chord(kF2, kModText), {}, ""}}, 0, true},
      {"the chord's targets first",
       {TextMapping({kF2, 0}, u"ab"), {Chord(kF2), {Chord(kY)}, ""}},
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard kb;
    kb.UseScheme(c.mappings);
    kb.Tap(kF2);
    EXPECT_EQ(kb.chars.size(), c.chars);
    EXPECT_EQ(kb.UserKeysDelivered(false),
              c.passes ? std::vector<std::uint16_t>{kF2} : std::vector<std::uint16_t>{});
  }
}

TEST(KeyText, AHeldModifierIsLetGoAroundATextToo) {
  FakeKeyboard kb;
  kb.UseScheme({HeldMapping(kCapital, kVkControl), TextMapping({'M', kModCtrl}, u"ok")});
  kb.Press(kCapital);
  kb.Press('M');
  kb.Release('M');
  kb.Release(kCapital);
  EXPECT_EQ(kb.chars, (std::vector<std::uint16_t>{u'o', u'k'}));
  for (const Delivered& d : kb.app) {
    if (d.vk == kVkPacket) {
      EXPECT_EQ(d.held, 0) << "a character typed with Ctrl down";
    }
  }
  EXPECT_FALSE(kb.AnyModifierDown());
  EXPECT_EQ(LoneModifiers(kb.app), 0);
}

}  // namespace
