// Each stage of the translator on its own, over the fake keyboard (fake_keyboard.h) as its
// port: what it takes, what it leaves to the next stage, what it sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ChordStage.h"
#include "HeldKeyStage.h"
#include "KeyTranslator.h"
#include "LaunchStage.h"
#include "MappingText.h"
#include "KeyOutput.h"
#include "OwnEventStage.h"
#include "PauseStage.h"
#include "SchemeStage.h"
#include "SequenceStage.h"
#include "TapHoldStage.h"
#include "TextStage.h"
#include "fake_keyboard.h"
#include "key_sim.h"

namespace {

SchemeSnapshot Snapshot(const std::vector<KeyMapping>& mappings) {
  return SchemeSnapshot(1, EncodeSchemeBytes("C:\\app.exe", mappings));
}

KeyMapping Held(std::uint16_t source, std::uint16_t target) {
  return {Chord(source, kModHeld), {Chord(target, kModHeld)}, ""};
}

// --- own events ---

struct OwnCase {
  const char* name;
  std::uint16_t vk;
  std::uint32_t flags;
  std::uintptr_t mark;
  bool ctrlLetGo;  // the user's left Ctrl went up since it went down
  KeyVerdict expected;
};

class OwnEventStageCases : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnEventStageCases, OnlyOurStaleRestoreIsSwallowedAndNoInjectedEventGoesOn) {
  const OwnCase& c = GetParam();
  FakeKeyboard kb;
  KeyOutput output(kb);
  output.NoteUserModifier(ModifierSlot(kVkLControl), false);
  if (c.ctrlLetGo) output.NoteUserModifier(ModifierSlot(kVkLControl), true);
  EXPECT_EQ(OwnEventStage(output).Handle(c.vk, c.flags, c.mark), c.expected);
}

constexpr std::uint32_t kInjected = kKeyEventInjected;
constexpr std::uint32_t kInjectedUp = kKeyEventInjected | kKeyEventReleased;

INSTANTIATE_TEST_SUITE_P(
    Own, OwnEventStageCases,
    testing::Values(
        OwnCase{"KeyboardPress", kVkLControl, 0, 0, true, KeyVerdict::Next},
        OwnCase{"KeyboardRelease", kVkLControl, kKeyEventReleased, 0, true, KeyVerdict::Next},
        OwnCase{"OtherProgram", 'B', kInjected, 0, true, KeyVerdict::Pass},
        OwnCase{"OurTarget", kVkLControl, kInjected, kOwnEventMark, true, KeyVerdict::Pass},
        OwnCase{"RestoreAfterLetGo", kVkLControl, kInjected, kOwnRestoreMark, true,
                KeyVerdict::Consume},
        OwnCase{"RestoreOfGenericCtrl", kVkControl, kInjected, kOwnRestoreMark, true,
                KeyVerdict::Consume},
        OwnCase{"RestoreWhileHeld", kVkLControl, kInjected, kOwnRestoreMark, false,
                KeyVerdict::Pass},
        OwnCase{"RestoreRelease", kVkLControl, kInjectedUp, kOwnRestoreMark, true,
                KeyVerdict::Pass},
        OwnCase{"RestoreOfOtherHand", kVkRControl, kInjected, kOwnRestoreMark, true,
                KeyVerdict::Pass}),
    [](const testing::TestParamInfo<OwnCase>& p) { return std::string(p.param.name); });

// --- the pause chord ---

constexpr std::uint16_t kPause = 0x13, kBreak = 0x03, kF12 = 0x7B;

// The stage with Ctrl+Alt+Pause, the held-key stage it lets go of, and the output they share.
struct PauseChain {
  explicit PauseChain(FakeKeyboard& kb, KeyChord chord = {kPause, kModCtrl | kModAlt})
      : output(kb), held(output), pause(output, held) {
    pause.SetChord(chord);
  }
  KeyOutput output;
  HeldKeyStage held;
  PauseStage pause;
};

TEST(PauseStage, EveryOtherKeyCostsNoKeyStateAndPassesHereOnlyWhilePaused) {
  FakeKeyboard kb;
  PauseChain chain(kb);
  PauseStage& pause = chain.pause;
  kb.PressUnseen(kVkLControl);
  kb.PressUnseen(kVkLMenu);
  for (const std::uint16_t vk : {kB, kF12, kVkLControl, kVkLMenu, kEscape}) {
    EXPECT_EQ(pause.Handle(vk, false), KeyVerdict::Next);
    EXPECT_EQ(pause.Handle(vk, true), KeyVerdict::Next);
  }
  EXPECT_EQ(kb.keyStateAsks, 0);
  pause.SetPaused(true);
  for (const std::uint16_t vk : {kB, kF12, kVkLControl}) {
    EXPECT_EQ(pause.Handle(vk, false), KeyVerdict::Pass);
    EXPECT_EQ(pause.Handle(vk, true), KeyVerdict::Pass);
  }
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kRemapPaused}));
}

struct PauseKeyCase {
  const char* name;
  KeyChord chord;  // as the setting names it
  std::vector<std::uint16_t> held;  // the keys down when vk is pressed
  std::uint16_t vk;  // as the hook sees it
  bool pauses;
};

class PauseStageKeys : public testing::TestWithParam<PauseKeyCase> {};

TEST_P(PauseStageKeys, TheChordIsMatchedAsTheHookSeesIt) {
  const PauseKeyCase& c = GetParam();
  FakeKeyboard kb;
  PauseChain chain(kb, c.chord);
  for (const std::uint16_t vk : c.held) kb.PressUnseen(vk);
  const KeyVerdict v = chain.pause.Handle(c.vk, false);
  EXPECT_EQ(v, c.pauses ? KeyVerdict::Consume : KeyVerdict::Next);
  EXPECT_EQ(chain.pause.Paused(), c.pauses);
}

constexpr ModifierFlags kCtrlAlt = kModCtrl | kModAlt;

INSTANTIATE_TEST_SUITE_P(
    Pause, PauseStageKeys,
    testing::Values(
        PauseKeyCase{"CtrlAltPauseAsBreak", {kPause, kCtrlAlt}, {kVkLControl, kVkLMenu}, kBreak,
                     true},
        // A key held as Ctrl is no Ctrl of the keyboard's: Windows reports Pause as itself.
        PauseKeyCase{"CtrlAltPauseAsPause", {kPause, kCtrlAlt}, {kVkLControl, kVkRMenu}, kPause,
                     true},
        PauseKeyCase{"CtrlAltBreakNamed", {kBreak, kCtrlAlt}, {kVkRControl, kVkLMenu}, kBreak, true},
        PauseKeyCase{"CtrlBreakWithoutAlt", {kPause, kCtrlAlt}, {kVkLControl}, kBreak, false},
        PauseKeyCase{"ShiftTooMany", {kPause, kCtrlAlt}, {kVkLControl, kVkLMenu, kVkLShift},
                     kBreak, false},
        PauseKeyCase{"AWindowsKeyHeld", {kPause, kCtrlAlt}, {kVkLControl, kVkLMenu, kVkLWin},
                     kBreak, false},
        PauseKeyCase{"AltPauseIsNoBreak", {kPause, kModAlt}, {kVkLMenu}, kPause, true},
        PauseKeyCase{"AltPauseNeverBreak", {kPause, kModAlt}, {kVkLMenu}, kBreak, false},
        PauseKeyCase{"AnotherChord", {kF12, kModCtrl | kModShift}, {kVkLControl, kVkLShift},
                     kF12, true},
        PauseKeyCase{"NoneNamed", {}, {}, 0, false},
        PauseKeyCase{"ABitNoKeyMakes", {kF12, 0x08}, {}, kF12, false}),
    [](const testing::TestParamInfo<PauseKeyCase>& p) { return std::string(p.param.name); });

TEST(PauseStage, TheChordsRepeatsAndReleaseAreSwallowedWhateverIsHeldBy) {
  FakeKeyboard kb;
  PauseChain chain(kb);
  PauseStage& pause = chain.pause;
  kb.PressUnseen(kVkLControl);
  kb.PressUnseen(kVkLMenu);
  EXPECT_EQ(pause.Handle(kBreak, false), KeyVerdict::Consume);
  EXPECT_EQ(pause.Handle(kBreak, false), KeyVerdict::Consume) << "a repeat";
  EXPECT_TRUE(pause.Paused()) << "a repeat pauses nothing again";
  kb.ReleaseUnseen(kVkLControl);
  EXPECT_EQ(pause.Handle(kPause, true), KeyVerdict::Consume) << "Ctrl let go: Pause";
  EXPECT_EQ(pause.Handle(kPause, true), KeyVerdict::Pass) << "a release of no chord's";
  kb.PressUnseen(kVkLControl);
  EXPECT_EQ(pause.Handle(kBreak, false), KeyVerdict::Consume);
  EXPECT_FALSE(pause.Paused());
  EXPECT_EQ(pause.Handle(kBreak, true), KeyVerdict::Consume);
  EXPECT_EQ(pause.Handle(kBreak, true), KeyVerdict::Next);
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kRemapPaused, kRemapResumed}));
}

TEST(PauseStage, PausingLetsGoOfHeldKeysAndEndsAReplayResumingReadsTheModifiers) {
  FakeKeyboard kb;
  PauseChain chain(kb);
  const SchemeSnapshot scheme = Snapshot({Held(kCapital, kVkLControl)});
  chain.held.Start(kCapital, false, scheme);
  chain.output.BeginReplay(0, 0, 0);
  chain.output.SendReplay(Hands{});
  kb.notes.clear();
  kb.sent.clear();

  chain.pause.SetPaused(true);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Up(kVkLControl)}));
  EXPECT_EQ(chain.held.Count(), 0);
  EXPECT_FALSE(chain.output.Replaying());
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayFinished, kRemapPaused}));

  // Keys typed while paused are noted nowhere; the keyboard says what is down at the resume.
  kb.PressUnseen(kVkRMenu);
  chain.pause.SetPaused(false);
  EXPECT_FALSE(chain.output.PhysicallyUp(ModifierSlot(kVkRMenu)));
  EXPECT_TRUE(chain.output.PhysicallyUp(ModifierSlot(kVkLControl)));
  chain.pause.SetPaused(false);
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayFinished, kRemapPaused, kRemapResumed,
                                                  kRemapResumed}))
      << "the service hears every word, also one that changes nothing";
}

// --- held keys ---

TEST(HeldKeyStage, APressHoldsTheTargetThroughItsRepeatsUntilTheRelease) {
  FakeKeyboard kb;
  KeyOutput output(kb);
  HeldKeyStage held(output);
  const SchemeSnapshot scheme = Snapshot({Held(kCapital, kVkLControl)});

  EXPECT_EQ(held.Continue(kCapital, false), KeyVerdict::Next) << "nothing held yet";
  EXPECT_EQ(held.Start(kB, false, scheme), KeyVerdict::Next) << "not a held source";
  EXPECT_EQ(held.Start(kCapital, true, scheme), KeyVerdict::Next) << "a release starts nothing";
  EXPECT_EQ(held.Start(kCapital, false, scheme), KeyVerdict::Consume);
  EXPECT_EQ(held.Count(), 1);
  EXPECT_EQ(held.TargetModifiers(false), kModCtrl);
  EXPECT_EQ(held.TargetModifiers(true), 0);
  EXPECT_EQ(held.Continue(kCapital, false), KeyVerdict::Consume) << "a repeat";
  EXPECT_EQ(held.Continue(kCapital, true), KeyVerdict::Consume);
  EXPECT_EQ(held.Count(), 0);
  EXPECT_EQ(held.Continue(kCapital, true), KeyVerdict::Next);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkLControl), Down(kVkLControl), Up(kVkLControl)}));
}

TEST(HeldKeyStage, TheUsersOwnKeyTakesItsTargetUpAndReleaseAllLetsGoLastPressedFirst) {
  FakeKeyboard kb;
  KeyOutput output(kb);
  HeldKeyStage held(output);
  const SchemeSnapshot scheme = Snapshot({Held(kCapital, kVkLControl), Held(kF2, kVkRMenu)});
  held.Start(kCapital, false, scheme);
  held.Start(kF2, false, scheme);
  EXPECT_EQ(held.TargetModifiers(true), kModAlt);
  EXPECT_EQ(held.WithoutTargets(0x3F), 0x1B) << "left Ctrl and right Alt are the targets'";

  held.NoteUserRelease(ModifierSlot(kVkLControl));
  EXPECT_EQ(held.TargetModifiers(false), 0) << "one state per key: Ctrl is up";
  EXPECT_EQ(held.TargetModifiers(true), kModAlt);

  kb.sent.clear();
  kb.calls = 0;
  held.ReleaseAll();
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Up(kVkRMenu, true), Up(kVkLControl)}));
  EXPECT_EQ(kb.calls, 1);
  EXPECT_EQ(held.Count(), 0);
  EXPECT_FALSE(held.Release(kCapital));
}

// --- the window in front and its scheme ---

TEST(SchemeStage, AWindowIsLookedUpOnceAndItsSchemeFollowsTheGeneration) {
  FakeKeyboard kb;
  SchemeStage stage(kb);
  EXPECT_EQ(stage.Follow(), nullptr) << "nothing published";
  EXPECT_EQ(stage.SeenGeneration(), 0);

  kb.AddSchemeFile("C:\\a.kbs", {{Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
  kb.AssignWindow(7, "C:\\a.kbs");
  kb.foreground = 7;
  const SchemeSnapshot* scheme = stage.Follow();
  ASSERT_NE(scheme, nullptr);
  EXPECT_TRUE(scheme->MapsChord(kB, kModCtrl));
  EXPECT_EQ(stage.SeenGeneration(), kb.SchemeGeneration());
  EXPECT_EQ(stage.Follow(), scheme) << "the same window, the same image";
  EXPECT_EQ(kb.steps, (std::vector<std::uintptr_t>{7}));
  EXPECT_EQ(kb.opens, 1);

  kb.foreground = 8;  // a window of no scheme
  EXPECT_EQ(stage.Follow(), nullptr);
  stage.NoteActivation(7);  // the shell hook's word, before any key
  EXPECT_EQ(kb.steps, (std::vector<std::uintptr_t>{7, 8, 7}));
  kb.foreground = 7;
  EXPECT_NE(stage.Follow(), nullptr);
  stage.ForgetForeground();
  stage.Follow();
  EXPECT_EQ(kb.steps.size(), 4u);
  EXPECT_TRUE(kb.lookUps.back()) << "looked up again though it is the published one";
}

// --- chords and texts ---

// The chain from the chord stage on, for one event: the text stage only where the chord stage
// leaves the event.
struct ChordAndText {
  explicit ChordAndText(FakeKeyboard& kb) : output(kb), held(output), chords(output, held),
                                            texts(output, held) {}
  KeyVerdict Handle(std::uint16_t vk, bool released, const SchemeSnapshot& scheme) {
    const KeyVerdict v = chords.Handle(vk, released, scheme);
    return v == KeyVerdict::Next ? texts.Handle(vk, released, scheme) : v;
  }
  KeyOutput output;
  HeldKeyStage held;
  ChordStage chords;
  TextStage texts;
};

TEST(ChordStage, TheGatePassesUnmappedKeysUnaskedAndEveryChordWithAWindowsKey) {
  FakeKeyboard kb;
  ChordAndText chain(kb);
  ChordStage& chords = chain.chords;
  const SchemeSnapshot scheme = Snapshot({{Chord(kB, kModCtrl), {Chord(kHome)}, ""}});
  EXPECT_EQ(chords.Handle(kQ, false, scheme), KeyVerdict::Pass);
  EXPECT_EQ(kb.keyStateAsks, 0) << "a key no mapping starts with costs no key state";
  kb.PressUnseen(kVkLControl);
  kb.PressUnseen(kVkRWin);
  EXPECT_EQ(chords.Handle(kB, false, scheme), KeyVerdict::Pass) << "Win+Ctrl+B is Windows'";
  kb.ReleaseUnseen(kVkRWin);
  EXPECT_EQ(chords.Handle(kB, false, scheme), KeyVerdict::Consume);
  EXPECT_EQ(chords.Handle(kX, false, scheme), KeyVerdict::Pass) << "unmapped during a replay";
}

TEST(ChordStage, AChordIsReplayedInOneCallAndATextOnlyWhereTheChordHasNoTargets) {
  FakeKeyboard kb;
  ChordAndText chain(kb);
  const SchemeSnapshot scheme = Snapshot({
      {Chord(kB, kModCtrl), {Chord(kHome), Chord(kEnd, kModShift)}, ""},
      {Chord(kB, kModCtrl | kModText), TextTargets(u"no"), ""},
      {Chord(kX, kModCtrl | kModText), TextTargets(u"hi"), ""},
      {Chord(kY, kModCtrl), {}, ""},  // no targets: passes
  });
  kb.PressUnseen(kVkLControl);
  EXPECT_EQ(chain.Handle(kB, false, scheme), KeyVerdict::Consume);
  EXPECT_EQ(kb.calls, 1);
  EXPECT_TRUE(kb.chars.empty()) << "the chord's targets, not its text";
  EXPECT_TRUE(chain.output.Replaying());
  EXPECT_EQ(chain.Handle(kB, true, scheme), KeyVerdict::Pass) << "the release reaches the app";
  EXPECT_FALSE(chain.output.Replaying());

  EXPECT_EQ(chain.Handle(kX, false, scheme), KeyVerdict::Consume);
  EXPECT_EQ(kb.chars, (std::vector<std::uint16_t>{u'h', u'i'}));
  EXPECT_EQ(chain.Handle(kX, true, scheme), KeyVerdict::Pass);
  EXPECT_EQ(chain.Handle(kY, false, scheme), KeyVerdict::Pass);
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished, kReplayStarted,
                                                  kReplayFinished}));
  EXPECT_TRUE(kb.HeldModifiers() == kModCtrl) << "the user's Ctrl is down again";
}

// --- programs and addresses ---

// What the hook hands the service: the verb's code, then the command, copied; once a press.
TEST(LaunchStage, APressHandsOverItsCommandOnceAndNothingElseStartsOne) {
  const std::string scheme =
      "Ctrl+Alt+T = run \"wt.exe -d %USERPROFILE%\"\n"
      "Ctrl+Alt+H = open \"https://example.org/\u5E2E\u52A9\"\n"
      "Ctrl+Alt+E = run \"\"\n"
      "Ctrl+Alt+L = run \"" + std::string(1001, 'x') + "\"\n"
      "Ctrl+B = Home\n"
      "Ctrl+B = run \"calc.exe\"\n"
      "Ctrl+M = text \"hi\"\n"
      "Ctrl+M = open \"x\"\n";
  FakeKeyboard kb;
  key_sim::Run(kb, scheme,
               "d:LCtrl d:LAlt d:T d:T d:T u:T d:T u:T d:H u:H d:E u:E d:L u:L u:LAlt "
               "d:B u:B d:M u:M u:LCtrl");
  EXPECT_EQ(kb.launches, (std::vector<std::u16string>{
                             u"\x0001wt.exe -d %USERPROFILE%", u"\x0001wt.exe -d %USERPROFILE%",
                             u"\x0002https://example.org/\u5E2E\u52A9",
                             u"\x0001", u"\x0002x"}))
      << "one a press, not a repeat; an empty command goes to the service, which says so; one "
         "over 1,000 characters is no launch; a chord's targets come first, then a launch, "
         "then a text";
  EXPECT_EQ(kb.chars, (std::vector<std::uint16_t>{}))
      << "Ctrl+M runs nothing and types nothing: the launch comes before the text";
  EXPECT_EQ(kb.TypedChords(),
            (std::vector<std::pair<std::uint16_t, ModifierFlags>>{
                {'L', kModCtrl | kModAlt}, {kHome, 0}}))
      << "the long one passes as typed";
}

// The records of a launch as a reader of the first two kinds sees them: none of its key path's
// searches finds one, and it is neither a held remap nor a text, so the key passes.
TEST(LaunchStage, AReaderOfTheEarlierKindsPassesALaunchThrough) {
  const KeyChord t{'T', kModCtrl | kModAlt};
  const KeyMapping run{LaunchSource(t), LaunchTargets(LaunchVerb::kRun, u"wt.exe"), ""};
  const auto bytes = EncodeSchemeBytes("C:\\app.exe", {run});
  const SchemeImage image(bytes);
  KeyChord source;
  ChordTargets targets;
  for (ModifierFlags mods = 0; mods <= 7; ++mods) {
    EXPECT_FALSE(image.FindChord({t.vk, mods}, source, targets));
    EXPECT_FALSE(image.FindChord({t.vk, static_cast<ModifierFlags>(mods | kModText)}, source,
                                 targets));
  }
  EXPECT_FALSE(image.FindChord({t.vk, kModHeld}, source, targets));
  EXPECT_FALSE(IsHeldMapping(run));
  EXPECT_FALSE(IsTextMapping(run));
  EXPECT_TRUE(IsLaunchMapping(run));
  KeyMapping read;
  ASSERT_TRUE(image.ReadMapping(0, read));
  EXPECT_EQ(read, run) << "the command is stored whole, a UTF-16 unit a target";
}

// --- keys tapped or held ---

KeyMapping TapHoldMapping(std::uint16_t source, KeyChord tap, std::uint16_t held,
                          std::uint16_t ms = 0) {
  return {TapHoldSource({source, 0}), TapHoldTargets({tap, held, ms}), ""};
}

TEST(TapHoldStage, TodaysLookupsPassTheSourceAndOnlyASoundMappingActs) {
  // What a key path that knows only chords, held keys and texts asks of an image.
  const SchemeSnapshot scheme = Snapshot({
      TapHoldMapping(kCapital, {kEscape, 0}, kVkLControl),
      TapHoldMapping(kF2, {kEscape, 0}, kVkLControl, 40),      // tap time too short
      TapHoldMapping(kF4, {kEscape, 0}, kVkLControl, 1000),
      TapHoldMapping(0x90, {kEscape, 0}, kVkLControl),         // Number Lock
      TapHoldMapping(kHome, {kEscape, 0x08}, kVkLControl),  // a bit beside Shift, Ctrl, Alt
  });
  for (const std::uint16_t vk : {kCapital, kF2, kF4, std::uint16_t{0x90}, kHome}) {
    EXPECT_FALSE(scheme.MapsKey(vk)) << vk;
    EXPECT_EQ(scheme.HeldTarget(vk), 0) << vk;
    KeyChord source;
    ChordTargets targets;
    for (ModifierFlags mods = 0; mods <= 7; ++mods) {
      EXPECT_FALSE(scheme.Image().FindChord({vk, static_cast<ModifierFlags>(mods | kModText)},
                                            source, targets));
      EXPECT_FALSE(scheme.Image().FindChord({vk, kModHeld}, source, targets));
    }
  }
  for (const KeyMapping& m : {TapHoldMapping(kCapital, {1, 0}, 'a', 98)}) {
    EXPECT_FALSE(IsLaunchMapping(m)) << "a tap of VK 1 is no launch's verb";
  }
  EXPECT_FALSE(IsTapHoldMapping({LaunchSource({kCapital, 0}),
                                 LaunchTargets(LaunchVerb::kRun, u"ab"), ""}))
      << "a launch of two characters is no key tapped or held";
  ASSERT_NE(scheme.TapHoldOf(kCapital), nullptr);
  EXPECT_EQ(scheme.TapHoldOf(kCapital)->tapMs, kDefaultTapMs);
  EXPECT_EQ(scheme.TapHoldOf(kCapital)->held, kVkLControl);
  EXPECT_EQ(scheme.TapHoldOf(kF2), nullptr);
  ASSERT_NE(scheme.TapHoldOf(kF4), nullptr);
  EXPECT_EQ(scheme.TapHoldOf(0x90), nullptr);
  EXPECT_EQ(scheme.TapHoldOf(kHome), nullptr);
}

TEST(TapHoldStage, TheHeldKeyAndTheKeyThatDecidedItGoOutInOneCall) {
  FakeKeyboard kb;
  kb.UseScheme({TapHoldMapping(kCapital, {kEscape, 0}, kVkLControl)});
  kb.Press(kCapital);
  EXPECT_TRUE(kb.timerSet);
  EXPECT_EQ(kb.calls, 0) << "nothing goes out while undecided";
  kb.Press(kX);
  EXPECT_FALSE(kb.timerSet) << "decided: the timer is off";
  EXPECT_EQ(kb.calls, 1);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkLControl), Down(kX)}));
  EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{
                                  {kX, kModCtrl}}));
  kb.Release(kX);
  kb.Release(kCapital);
  EXPECT_FALSE(kb.AnyModifierDown());
}

TEST(TapHoldStage, AReleaseAfterTheTapTimeBeforeALateTimerIsAHoldNotATap) {
  FakeKeyboard kb;
  kb.UseScheme({TapHoldMapping(kCapital, {kEscape, 0}, kVkLControl)});
  kb.Press(kCapital);
  kb.now += 250;  // the timer did not come in time: the hook thread was busy
  kb.Release(kCapital);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkLControl), Up(kVkLControl)}));
  EXPECT_EQ(kb.calls, 1);
  EXPECT_FALSE(kb.timerSet);
  kb.now += 1;
  kb.translator.OnTimer();  // the late timer finds nothing to decide
  EXPECT_EQ(kb.sent.size(), 2u);
}

TEST(TapHoldStage, AnEarlyTimerWaitsForTheRest) {
  FakeKeyboard kb;
  kb.UseScheme({TapHoldMapping(kCapital, {kEscape, 0}, kVkLControl)});
  kb.step = 0;
  const std::uint32_t pressed = kb.now;
  kb.Press(kCapital);
  kb.now += 190;
  kb.translator.OnTimer();
  EXPECT_TRUE(kb.sent.empty());
  EXPECT_TRUE(kb.timerSet);
  EXPECT_EQ(kb.timerDue, pressed + kDefaultTapMs);
  kb.Advance(10);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkLControl)}));
  EXPECT_EQ(kb.translator.HeldKeyCount(), 1) << "a held key of the held keys' stage now";
  kb.Release(kCapital);
  EXPECT_FALSE(kb.AnyModifierDown());
}

// The rules of held keys against real Windows hold for a key tapped or held: Caps Lock's lock
// goes off at its press (once: not again when it is decided held), AltGr's own left Ctrl goes
// with a Right Alt source, and no decision ends held in front of a window the hook cannot hear.
TEST(TapHoldStage, CapsLocksLockGoesOffAtThePressWhateverTheDecision) {
  for (const bool tapped : {true, false}) {
    SCOPED_TRACE(tapped);
    FakeKeyboard kb;
    kb.UseScheme({TapHoldMapping(kCapital, {kEscape, 0}, kVkLControl)});
    kb.SetLock(kCapital, true);
    kb.Press(kCapital);
    EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kCapital), Up(kCapital)}));
    EXPECT_FALSE(kb.LockOn(kCapital));
    if (!kb.sent.empty()) kb.sent.clear();
    if (tapped) {
      kb.Release(kCapital);
      EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kEscape), Up(kEscape)}));
    } else {
      kb.Advance(kDefaultTapMs);
      kb.Release(kCapital);
      EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kVkLControl), Up(kVkLControl)}));
    }
    EXPECT_FALSE(kb.LockOn(kCapital));
  }
}

TEST(TapHoldStage, AltGrsCtrlGoesWithARightAltTappedOrHeld) {
  FakeKeyboard kb;
  kb.UseScheme({TapHoldMapping(kVkRMenu, {kEscape, 0}, kVkLWin)});
  kb.AltGr(false);
  kb.AltGr(true);  // tapped
  kb.Advance(kDefaultTapMs);  // past the time of a repress
  kb.AltGr(false);
  kb.Tap('D');     // held: Win+D
  kb.AltGr(true);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kEscape), Up(kEscape), Down(kVkLWin, true),
                                        Down('D'), Up(kVkLWin, true)}));
  for (const Delivered& d : kb.app) EXPECT_NE(d.vk, kVkLControl) << "the Ctrl reached the app";
  EXPECT_FALSE(kb.AnyModifierDown());
}

TEST(TapHoldStage, TheTapTimeInFrontOfAWindowTheHookCannotHearDropsTheDecision) {
  FakeKeyboard kb;
  kb.UseScheme({TapHoldMapping(kCapital, {kEscape, 0}, kVkLControl)});
  kb.foreground = 10;
  kb.Press(kCapital);
  kb.foreground = 20;  // an elevated window comes to the front; the release goes by unseen
  kb.unheard = {20};
  kb.Advance(kDefaultTapMs);
  EXPECT_TRUE(kb.sent.empty());
  EXPECT_EQ(kb.translator.OpenTapHold(), 0);
  EXPECT_EQ(kb.translator.HeldKeyCount(), 0);
}

// --- two steps ---

constexpr std::uint16_t kK = 'K', kC = 'C';

KeyMapping Steps(KeyChord first, KeyChord second, std::vector<std::uint32_t> targets) {
  return TwoStepMapping({first, second}, targets, "");
}

TEST(SequenceStage, TodaysLookupsPassTheFirstStepAndOnlyAStepOfItsOwnStarts) {
  const SchemeSnapshot scheme = Snapshot({
      Steps({kK, kModCtrl}, {kC, kModCtrl}, {Chord(kHome)}),
      Steps({kK, kModCtrl}, {kC, 0}, {Chord(kEnd)}),
      Steps({kQ, kModCtrl}, {kC, kModCtrl}, {Chord(kHome)}),  // Ctrl+Q is a chord of its own
      {Chord(kQ, kModCtrl), {Chord(kEnd)}, ""},
      Steps({kX, kModAlt}, {kVkLControl, 0}, {Chord(kHome)}),  // a modifier key as a step
      Steps({kY, kModAlt}, {kC, 0}, {}),                        // nothing to replay
  });
  // What a key path that knows only chords, held keys, texts and keys tapped or held asks.
  KeyChord source;
  ChordTargets targets;
  for (ModifierFlags mods = 0; mods <= 7; ++mods) {
    EXPECT_FALSE(scheme.Image().FindChord({kK, mods}, source, targets)) << mods;
    EXPECT_FALSE(scheme.Image().FindChord({kK, static_cast<ModifierFlags>(mods | kModText)},
                                          source, targets));
  }
  EXPECT_FALSE(scheme.Image().FindChord({kK, kModHeld}, source, targets));
  EXPECT_FALSE(scheme.Image().FindChord({kK, kModTapHold}, source, targets));
  EXPECT_FALSE(scheme.MapsKey(kK)) << "no chord's gate opens for it";

  EXPECT_TRUE(scheme.StartsTwoStep(kK, kModCtrl));
  EXPECT_FALSE(scheme.StartsTwoStep(kK, 0));
  EXPECT_FALSE(scheme.StartsTwoStep(kQ, kModCtrl)) << "the chord of its own acts";
  EXPECT_FALSE(scheme.StartsTwoStepKey(kX));
  EXPECT_FALSE(scheme.StartsTwoStepKey(kY));
  const std::uint32_t* found = nullptr;
  std::size_t count = 0;
  ASSERT_TRUE(scheme.FindSecondStep({kK, kModCtrl}, {kC, 0}, found, count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(found[0], Chord(kEnd));
  EXPECT_FALSE(scheme.FindSecondStep({kK, kModCtrl}, {kC, kModShift}, found, count));
}

TEST(SequenceStage, AKeyNoStepStartsWithCostsNoKeyState) {
  FakeKeyboard kb;
  KeyOutput output(kb);
  HeldKeyStage held(output);
  ChordStage chords(output, held);
  SequenceStage steps(output, chords);
  const SchemeSnapshot scheme = Snapshot({Steps({kK, kModCtrl}, {kC, kModCtrl}, {Chord(kHome)})});
  EXPECT_EQ(steps.Continue(kX, false, 1, &scheme), KeyVerdict::Next);
  EXPECT_EQ(steps.Start(kX, false, 1, scheme), KeyVerdict::Next);
  EXPECT_EQ(kb.keyStateAsks, 0);
  EXPECT_EQ(steps.Start(kK, false, 1, scheme), KeyVerdict::Next) << "K without Ctrl";
  kb.PressUnseen(kVkLControl);
  EXPECT_EQ(steps.Start(kK, false, 1, scheme), KeyVerdict::Consume);
  EXPECT_TRUE(kb.timerSet);
  EXPECT_EQ(kb.timerDue, kb.now + kSecondStepMs) << "due a second after the first step";
  EXPECT_EQ(steps.Continue(kVkLShift, false, 1, &scheme), KeyVerdict::Next) << "a modifier";
  EXPECT_EQ(steps.Awaited(), (KeyChord{kK, kModCtrl}));
}

TEST(SequenceStage, OnWindowsAMissSendsTheFirstStepAndTheKeyInOneCallInOrder) {
  FakeKeyboard kb;
  kb.queued = true;  // our events are worked off after the hook returns, as on Windows
  kb.UseScheme({Steps({kK, kModCtrl}, {kC, kModCtrl}, {Chord(kHome)})});
  kb.Press(kVkLControl);
  kb.Tap(kK);
  EXPECT_EQ(kb.calls, 0);
  kb.Press(kX);
  EXPECT_EQ(kb.calls, 1);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kK), Up(kK), Down(kX)}));
  EXPECT_EQ(kb.TypedChords(), (std::vector<std::pair<std::uint16_t, ModifierFlags>>{
                                  {kK, kModCtrl}, {kX, kModCtrl}}));
  EXPECT_FALSE(kb.timerSet);
  kb.Release(kX);
  kb.Release(kVkLControl);
  EXPECT_FALSE(kb.AnyModifierDown());
}

TEST(SequenceStage, AnEarlyTimerWaitsAndAnotherWindowsWordTypesTheFirstStep) {
  FakeKeyboard kb;
  kb.AddSchemeFile("C:\\s.kbs", {Steps({kK, kModCtrl}, {kC, kModCtrl}, {Chord(kHome)})});
  kb.AssignWindow(1, "C:\\s.kbs");
  kb.foreground = 1;
  kb.Press(kVkLControl);
  kb.Tap(kK);
  kb.now += 900;
  kb.translator.OnTimer();
  EXPECT_TRUE(kb.sent.empty());
  EXPECT_TRUE(kb.timerSet);
  kb.translator.NoteActivation(1);
  EXPECT_TRUE(kb.sent.empty()) << "the same window";
  kb.translator.NoteActivation(2);
  EXPECT_EQ(kb.sent, (std::vector<Sent>{Down(kK), Up(kK)}));
  EXPECT_FALSE(kb.timerSet);
  EXPECT_EQ(kb.translator.AwaitedFirstStep().vk, 0);
  EXPECT_EQ(kb.notes, (std::vector<std::uint32_t>{kReplayStarted, kReplayFinished}));
}

}  // namespace
