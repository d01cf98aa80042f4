// The key path as timed scripts (key_sim.h): each row a scheme in the text form, what the user
// types, and what the application in front receives, in order, with the time between.
#include <gtest/gtest.h>

#include <string>

#include "key_sim.h"

namespace {

struct SimCase {
  const char* name;
  const char* scheme;
  const char* input;
  const char* expected;
};

class KeySim : public testing::TestWithParam<SimCase> {};

TEST_P(KeySim, TheApplicationReceivesExactlyThis) {
  const SimCase& c = GetParam();
  FakeKeyboard kb;
  EXPECT_EQ(key_sim::Run(kb, c.scheme, c.input), c.expected) << c.input;
  EXPECT_FALSE(kb.AnyModifierDown()) << "no modifier stays down";
  EXPECT_EQ(kb.translator.OpenTapHold(), 0) << "no decision stays open";
  EXPECT_EQ(kb.translator.AwaitedFirstStep().vk, 0) << "no first step stays awaited";
}

// Mask: the tap of an unused key before a modifier's release that would otherwise be a lone
// tap (a lone Alt opens the menu bar, a lone Shift switches the input method).
const SimCase kCases[] = {
    {"AnUnmappedKeyPasses",
     "Ctrl+B = Home",
     "d:A u:A",
     "dn:A up:A"},
    {"AChordIsReplayedWithTheUsersCtrlLetGoAndRestored",
     "Ctrl+B = Home, Shift+End",
     "d:LCtrl d:B u:B u:LCtrl",
     "dn:LCtrl dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask up:LCtrl "
     "dn:LShift dn:End up:End dn:LCtrl up:LShift dn:Mask up:Mask up:B up:LCtrl"},
    {"CtrlLetGoFirstStillEndsTheChord",
     "Ctrl+B = Home, Shift+End",
     "d:LCtrl d:B u:LCtrl u:B",
     "dn:LCtrl dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask up:LCtrl "
     "dn:LShift dn:End up:End dn:LCtrl up:LShift dn:Mask up:Mask up:LCtrl up:B"},
    {"RightCtrlIsLetGoAndRestoredByItsOwnKey",
     "Ctrl+B = Home, Shift+End",
     "d:RCtrl d:B u:B u:RCtrl",
     "dn:RCtrl dn:Mask up:Mask up:RCtrl dn:Home up:Home dn:RCtrl dn:Mask up:Mask up:RCtrl "
     "dn:LShift dn:End up:End dn:RCtrl up:LShift dn:Mask up:Mask up:B up:RCtrl"},
    {"AWindowsKeyHeldLetsEveryChordPass",
     "Ctrl+B = Home",
     "d:LWin d:LCtrl d:B u:B u:LCtrl u:LWin",
     "dn:LWin dn:LCtrl dn:B up:B up:LCtrl up:LWin"},
    {"AltIsNeverTappedAlone",
     "Alt+F = Ctrl+S",
     "d:LAlt d:F u:F u:LAlt",
     "dn:LAlt dn:Mask up:Mask up:LAlt dn:LCtrl dn:S up:S dn:LAlt up:LCtrl dn:Mask up:Mask up:F "
     "up:LAlt"},
    {"AHeldKeyActsAsItsTargetAtItsPressAndRelease",
     "Caps Lock = held Left Ctrl",
     "d:CapsLock t:50 d:T u:T t:20 u:CapsLock",
     "dn:LCtrl t:50 dn:T up:T t:20 up:LCtrl"},
    {"AHeldKeyRolledWithAnother",
     "Caps Lock = held Left Ctrl",
     "d:CapsLock d:A u:CapsLock u:A",
     "dn:LCtrl dn:A up:LCtrl up:A"},
    {"ShiftHeldBeforeAHeldKey",
     "Caps Lock = held Left Ctrl",
     "d:LShift d:CapsLock d:T u:T u:CapsLock u:LShift",
     "dn:LShift dn:LCtrl dn:T up:T up:LCtrl up:LShift"},
    {"AWindowSwitchWhileHeld",
     "Caps Lock = held Left Ctrl",
     "d:CapsLock w:2 d:T u:T u:CapsLock",
     "dn:LCtrl dn:T up:T up:LCtrl"},
    {"AResyncWhileHeldLetsGo",
     "Caps Lock = held Left Ctrl",
     "d:CapsLock resync u:CapsLock d:T u:T",
     "dn:LCtrl up:LCtrl up:CapsLock dn:T up:T"},
    {"AStopWhileHeldLetsGo",
     "Caps Lock = held Left Ctrl",
     "d:CapsLock stop u:CapsLock",
     "dn:LCtrl up:LCtrl up:CapsLock"},
    {"TwoHeldKeysEachLetGoOnce",
     "Caps Lock = held Left Ctrl\nRight Alt = held Left Win",
     "d:CapsLock d:RAlt u:CapsLock u:RAlt",
     "dn:LCtrl dn:LWin up:LCtrl up:LWin"},
    {"AHeldModifierMakesAChord",
     "Caps Lock = held Left Ctrl\nCtrl+T = Home",
     "d:CapsLock d:T u:T u:CapsLock",
     "dn:LCtrl dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask up:T up:LCtrl"},
    {"ATextIsTypedWithTheModifiersLetGo",
     "Ctrl+Shift+M = text \"Hi\"",
     "d:LCtrl d:LShift d:M u:M u:LShift u:LCtrl",
     "dn:LCtrl dn:LShift dn:Mask up:Mask up:LCtrl up:LShift ch:H ch:i dn:LCtrl dn:LShift "
     "dn:Mask up:Mask up:M up:LShift up:LCtrl"},
    {"ARunChordIsSwallowedAndItsAltNeverTappedAlone",
     "Ctrl+Alt+T = run \"wt.exe\"",
     "d:LCtrl d:LAlt d:T u:T u:LAlt u:LCtrl",
     "dn:LCtrl dn:LAlt dn:Mask up:Mask up:T up:LAlt up:LCtrl"},
    {"ARunChordHeldDownIsSwallowedThroughItsRepeats",
     "Ctrl+Alt+T = run \"wt.exe\"",
     "d:LCtrl d:LAlt d:T t:30 d:T t:30 d:T u:T u:LAlt u:LCtrl",
     "dn:LCtrl dn:LAlt dn:Mask up:Mask t:60 up:T up:LAlt up:LCtrl"},
    {"AutoRepeatReplaysAgain",
     "F2 = Ctrl+Home",
     "d:F2 t:30 d:F2 u:F2",
     "dn:LCtrl dn:Home up:Home up:LCtrl t:30 dn:LCtrl dn:Home up:Home up:LCtrl up:F2"},
    // The pause chord (Ctrl+Alt+Pause, which the hook sees as Ctrl+Alt+Break): never typed.
    {"PauseLetsAMappedChordThroughAndResumeMapsItAgain",
     "Ctrl+B = Home",
     "d:LCtrl d:LAlt d:Break u:Break u:LAlt u:LCtrl d:LCtrl d:B u:B u:LCtrl "
     "d:LCtrl d:LAlt d:Break u:Break u:LAlt u:LCtrl d:LCtrl d:B u:B u:LCtrl",
     "dn:LCtrl dn:LAlt dn:Mask up:Mask up:LAlt up:LCtrl dn:LCtrl dn:B up:B up:LCtrl "
     "dn:LCtrl dn:LAlt dn:Mask up:Mask up:LAlt up:LCtrl "
     "dn:LCtrl dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask up:B up:LCtrl"},
    {"WhilePausedHeldKeysAndTextsPassAsTyped",
     "Caps Lock = held Left Ctrl\nCtrl+Shift+M = text \"Hi\"",
     "pause d:CapsLock t:40 d:CapsLock u:CapsLock d:LCtrl d:LShift d:M u:M u:LShift u:LCtrl",
     "dn:CapsLock t:40 dn:CapsLock up:CapsLock dn:LCtrl dn:LShift dn:M up:M up:LShift up:LCtrl"},
    {"TheChordsRepeatsAndReleaseAreSwallowedAlsoWithCtrlLetGoFirst",
     "",
     "d:LCtrl d:LAlt d:Break t:500 d:Break t:30 d:Break u:LCtrl u:Pause u:LAlt d:A u:A",
     "dn:LCtrl dn:LAlt dn:Mask up:Mask t:530 up:LCtrl up:LAlt dn:A up:A"},
    {"APauseWhileAKeyIsHeldLetsItGoFirst",
     "Caps Lock = held Left Ctrl\nCtrl+T = Home",
     "d:CapsLock d:LAlt d:Pause u:Pause u:LAlt d:T u:T u:CapsLock",
     "dn:LCtrl dn:LAlt up:LCtrl dn:Mask up:Mask up:LAlt dn:T up:T up:CapsLock"},
    {"TheServicesPauseEndsAReplayAndTheReleasePasses",
     "Ctrl+B = Home",
     "d:LCtrl d:B pause u:B u:LCtrl resume d:LCtrl d:B u:B u:LCtrl",
     "dn:LCtrl dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask up:B up:LCtrl "
     "dn:LCtrl dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask up:B up:LCtrl"},
    {"OnlyTheChordPausesAndAnotherCanBeChosenOrNone",
     "",
     "d:LCtrl d:Break u:Break u:LCtrl d:LWin d:LCtrl d:LAlt d:Break u:Break u:LAlt u:LCtrl "
     "u:LWin pausekey:Ctrl+Shift+F12 d:LCtrl d:LAlt d:Break u:Break u:LAlt u:LCtrl "
     "pausekey:none d:LCtrl d:LShift d:F12 u:F12 u:LShift u:LCtrl",
     "dn:LCtrl dn:Break up:Break up:LCtrl dn:LWin dn:LCtrl dn:LAlt dn:Break up:Break up:LAlt "
     "up:LCtrl up:LWin dn:LCtrl dn:LAlt dn:Break up:Break up:LAlt up:LCtrl "
     "dn:LCtrl dn:LShift dn:F12 up:F12 up:LShift up:LCtrl"},
    {"AChosenChordPausesAndResumes",
     "F2 = Home",
     "pausekey:Ctrl+Shift+F12 d:LCtrl d:LShift d:F12 u:F12 u:LShift u:LCtrl d:F2 u:F2 "
     "d:RCtrl d:RShift d:F12 u:F12 u:RShift u:RCtrl d:F2 u:F2",
     "dn:LCtrl dn:LShift dn:Mask up:Mask up:LShift up:LCtrl dn:F2 up:F2 "
     "dn:RCtrl dn:RShift dn:Mask up:Mask up:RShift up:RCtrl dn:Home up:Home up:F2"},
};

INSTANTIATE_TEST_SUITE_P(Today, KeySim, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SimCase>& p) {
                           return std::string(p.param.name);
                         });

// A key tapped or held: Esc tapped, Left Ctrl held (200 ms unless the mapping says).
constexpr const char* kCaps = "Caps Lock = tap Esc, held Left Ctrl";
constexpr const char* kCapsAndTab = "Caps Lock = tap Esc, held Left Ctrl\nTab = tap Tab, held Left Alt";
const SimCase kTapHoldCases[] = {
    {"ATapTypesTheChordAtTheRelease", kCaps,
     "d:CapsLock t:50 u:CapsLock",
     "t:50 dn:Esc up:Esc"},
    {"RepeatsWhileUndecidedAreSwallowed", kCaps,
     "d:CapsLock t:30 d:CapsLock t:30 d:CapsLock t:30 u:CapsLock",
     "t:90 dn:Esc up:Esc"},
    {"HeldByTimeAtTheTapTime", kCaps,
     "d:CapsLock t:300 u:CapsLock",
     "t:200 dn:LCtrl t:100 up:LCtrl"},
    {"TheMappingsOwnTapTime", "Caps Lock = tap Esc, held Left Ctrl after 100 ms",
     "d:CapsLock t:150 u:CapsLock t:10 d:CapsLock t:90 u:CapsLock",
     "t:100 dn:LCtrl t:50 up:LCtrl t:100 dn:Esc up:Esc"},
    {"HeldByAnotherKeyAtOnceAndInOrder", kCaps,
     "d:CapsLock t:50 d:T u:T t:20 u:CapsLock",
     "t:50 dn:LCtrl dn:T up:T t:20 up:LCtrl"},
    {"ARollIsAHold", kCaps,
     "d:CapsLock d:A u:CapsLock u:A",
     "dn:LCtrl dn:A up:LCtrl up:A"},
    {"HeldByAKeyThatIsAChord", "Caps Lock = tap Esc, held Left Ctrl\nCtrl+T = Home",
     "d:CapsLock d:T u:T u:CapsLock",
     "dn:LCtrl dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask up:T up:LCtrl"},
    {"TapRepressTypesTheChordWithEveryRepeat", kCaps,
     "d:CapsLock t:30 u:CapsLock t:40 d:CapsLock t:500 d:CapsLock t:30 d:CapsLock u:CapsLock",
     "t:30 dn:Esc up:Esc t:40 dn:Esc up:Esc t:500 dn:Esc up:Esc t:30 dn:Esc up:Esc"},
    {"APressAfterTheTapTimeIsNoRepress", kCaps,
     "d:CapsLock u:CapsLock t:250 d:CapsLock t:300 u:CapsLock",
     "dn:Esc up:Esc t:450 dn:LCtrl t:100 up:LCtrl"},
    {"AnotherKeyBetweenEndsTheRepress", kCaps,
     "d:CapsLock u:CapsLock d:A u:A d:CapsLock t:300 u:CapsLock",
     "dn:Esc up:Esc dn:A up:A t:200 dn:LCtrl t:100 up:LCtrl"},
    {"TwoKeysAtOnceTheSecondTapped", kCapsAndTab,
     "d:CapsLock d:Tab u:Tab u:CapsLock",
     "dn:LCtrl dn:Tab up:Tab up:LCtrl"},
    {"TwoKeysAtOnceBothHeld", kCapsAndTab,
     "d:CapsLock d:Tab t:300 d:X u:X u:Tab u:CapsLock",
     "dn:LCtrl t:200 dn:LAlt t:100 dn:X up:X up:LAlt up:LCtrl"},
    {"ShiftHeldBeforeGoesWithTheHold", kCaps,
     "d:LShift d:CapsLock d:T u:T u:CapsLock u:LShift",
     "dn:LShift dn:LCtrl dn:T up:T up:LCtrl up:LShift"},
    {"ShiftHeldBeforeGoesWithTheTap", kCaps,
     "d:LShift d:CapsLock u:CapsLock u:LShift",
     "dn:LShift dn:Esc up:Esc up:LShift"},
    {"AChordTapped", "F9 = tap Ctrl+Z, held Left Shift",
     "d:F9 u:F9 t:250 d:F9 t:300 d:A u:A u:F9",
     "dn:LCtrl dn:Z up:Z up:LCtrl t:450 dn:LShift t:100 dn:A up:A up:LShift"},
    {"ASwitchWhileUndecidedTapsInTheNewWindow", kCaps,
     "d:CapsLock w:2 t:50 u:CapsLock",
     "t:50 dn:Esc up:Esc"},
    {"ASwitchWhileUndecidedHoldsInTheNewWindow", kCaps,
     "d:CapsLock w:2 d:T u:T u:CapsLock d:CapsLock u:CapsLock",
     "dn:LCtrl dn:T up:T up:LCtrl dn:CapsLock up:CapsLock"},
    {"AResyncWhileUndecidedDropsTheDecision", kCaps,
     "d:CapsLock t:50 resync t:300 u:CapsLock d:T u:T",
     "t:350 up:CapsLock dn:T up:T"},
    {"AStopWhileUndecidedTypesNothing", kCaps,
     "d:CapsLock stop t:300 u:CapsLock",
     "t:300 up:CapsLock"},
    {"AStopWhileHeldLetsGo", kCaps,
     "d:CapsLock t:250 stop u:CapsLock",
     "t:200 dn:LCtrl t:50 up:LCtrl up:CapsLock"},
    {"AHookReinstalledWhileHeldLetsGo", kCaps,
     "d:CapsLock d:T u:T resync u:CapsLock d:T u:T",
     "dn:LCtrl dn:T up:T up:LCtrl up:CapsLock dn:T up:T"},
    {"AWindowsKeyHeldLetsItPass", kCaps,
     "d:LWin d:CapsLock u:CapsLock u:LWin",
     "dn:LWin dn:CapsLock up:CapsLock up:LWin"},
};

INSTANTIATE_TEST_SUITE_P(TapHold, KeySim, testing::ValuesIn(kTapHoldCases),
                         [](const testing::TestParamInfo<SimCase>& p) {
                           return std::string(p.param.name);
                         });

// Two steps: Ctrl held through both, or let go before the second.
constexpr const char* kSteps = "Ctrl+K, Ctrl+C = Home, Shift+End\nCtrl+K, C = End";
const SimCase kTwoStepCases[] = {
    {"CtrlHeldThroughBothReplaysTheTargets", kSteps,
     "d:LCtrl d:K u:K t:300 d:C u:C u:LCtrl",
     "dn:LCtrl t:300 dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask "
     "up:LCtrl dn:LShift dn:End up:End dn:LCtrl up:LShift dn:Mask up:Mask up:C up:LCtrl"},
    {"CtrlLetGoBeforeTheSecondIsAnotherMapping", kSteps,
     "d:LCtrl d:K u:K u:LCtrl t:300 d:C u:C",
     "dn:LCtrl up:LCtrl t:300 dn:End up:End up:C"},
    {"AMissTypesTheFirstStepAsPressedThenTheKey", kSteps,
     "d:LCtrl d:K u:K u:LCtrl t:300 d:X u:X",
     "dn:LCtrl up:LCtrl t:300 dn:LCtrl dn:K up:K up:LCtrl dn:X up:X"},
    {"AMissWithCtrlStillHeld", kSteps,
     "d:LCtrl d:K u:K d:X u:X u:LCtrl",
     "dn:LCtrl dn:K up:K dn:X up:X up:LCtrl"},
    {"AMissByAShiftedKey", kSteps,
     "d:LCtrl d:K u:K u:LCtrl d:LShift d:X u:X u:LShift",
     "dn:LCtrl up:LCtrl dn:LShift dn:LCtrl dn:Mask up:Mask up:LShift dn:K up:K up:LCtrl "
     "dn:LShift dn:Mask up:Mask dn:X up:X up:LShift"},
    {"AMissByAChordTypesTheFirstStepThenReplays", "Ctrl+K, Ctrl+C = Home\nCtrl+X = End",
     "d:LCtrl d:K u:K d:X u:X u:LCtrl",
     "dn:LCtrl dn:K up:K up:LCtrl dn:End up:End dn:LCtrl dn:Mask up:Mask up:X up:LCtrl"},
    {"AMissByTheFirstStepAgainAwaitsAgain", kSteps,
     "d:LCtrl d:K u:K d:K u:K d:C u:C u:LCtrl",
     "dn:LCtrl dn:K up:K up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask up:LCtrl "
     "dn:LShift dn:End up:End dn:LCtrl up:LShift dn:Mask up:Mask up:C up:LCtrl"},
    {"RepeatsOfTheFirstStepAreSwallowed", kSteps,
     "d:LCtrl d:K t:30 d:K t:30 d:K u:K d:C u:C u:LCtrl",
     "dn:LCtrl t:60 dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask "
     "up:LCtrl dn:LShift dn:End up:End dn:LCtrl up:LShift dn:Mask up:Mask up:C up:LCtrl"},
    {"ASecondStepRolledWithTheFirst", kSteps,
     "d:LCtrl d:K d:C u:K u:C u:LCtrl",
     "dn:LCtrl dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask up:LCtrl "
     "dn:LShift dn:End up:End dn:LCtrl up:LShift dn:Mask up:Mask up:C up:LCtrl"},
    {"ARollOfTheFirstStepAndAMiss", kSteps,
     "d:LCtrl d:K d:X u:K u:X u:LCtrl",
     "dn:LCtrl dn:K dn:X up:K up:X up:LCtrl"},
    {"AFirstStepHeldPastTheSecondIsTypedDownAndRepeats", kSteps,
     "d:LCtrl d:K t:1200 d:K u:K u:LCtrl",
     "dn:LCtrl t:1000 dn:K t:200 dn:K up:K up:LCtrl"},
    {"ASecondWithNoKeyTypesTheFirstStep", kSteps,
     "d:LCtrl d:K u:K u:LCtrl t:1500 d:C u:C",
     "dn:LCtrl up:LCtrl t:1000 dn:LCtrl dn:K up:K up:LCtrl t:500 dn:C up:C"},
    {"TheSecondStepJustInTime", kSteps,
     "d:LCtrl d:K u:K u:LCtrl t:990 d:C u:C",
     "dn:LCtrl up:LCtrl t:990 dn:End up:End up:C"},
    {"AWindowSwitchBetweenTypesTheFirstStep", kSteps,
     "d:LCtrl d:K u:K u:LCtrl w:2 d:C u:C",
     "dn:LCtrl up:LCtrl dn:LCtrl dn:K up:K up:LCtrl dn:C up:C"},
    {"AResyncBetweenDropsTheFirstStep", kSteps,
     "d:LCtrl d:K u:K resync d:C u:C u:LCtrl",
     "dn:LCtrl dn:C up:C up:LCtrl"},
    {"AStopBetweenDropsTheFirstStep", kSteps,
     "d:LCtrl d:K u:K stop t:1500 u:LCtrl",
     "dn:LCtrl t:1500 up:LCtrl"},
    {"AKeyHeldAsCtrlIsCtrlOfBothSteps", "Caps Lock = held Left Ctrl\nCtrl+K, Ctrl+C = Home",
     "d:CapsLock d:K u:K d:C u:C u:CapsLock",
     "dn:LCtrl dn:Mask up:Mask up:LCtrl dn:Home up:Home dn:LCtrl dn:Mask up:Mask up:C "
     "up:LCtrl"},
    {"AChordOfItsOwnWinsOverAFirstStep", "Ctrl+K = End\nCtrl+K, Ctrl+C = Home",
     "d:LCtrl d:K u:K d:C u:C u:LCtrl",
     "dn:LCtrl dn:Mask up:Mask up:LCtrl dn:End up:End dn:LCtrl dn:Mask up:Mask up:K dn:C "
     "up:C up:LCtrl"},
    {"AKeyTappedOrHeldBetweenIsTheNextKey", "Ctrl+K, Ctrl+C = Home\nCaps Lock = tap Esc, held Left Ctrl",
     "d:LCtrl d:K u:K u:LCtrl d:CapsLock u:CapsLock",
     "dn:LCtrl up:LCtrl dn:LCtrl dn:K up:K up:LCtrl dn:Esc up:Esc"},
};

INSTANTIATE_TEST_SUITE_P(TwoSteps, KeySim, testing::ValuesIn(kTwoStepCases),
                         [](const testing::TestParamInfo<SimCase>& p) {
                           return std::string(p.param.name);
                         });

// The harness itself: a wrong expectation must show as a failure, with the difference.
TEST(KeySimHarness, ReportsWhatArrivedAndTheTimesBetween) {
  EXPECT_EQ(key_sim::Run("", "d:A t:20 u:A t:5 d:LShift u:LShift"),
            "dn:A t:20 up:A t:5 dn:LShift up:LShift");
  EXPECT_NE(key_sim::Run("A = B", "d:A u:A"), "dn:A up:A");
}

}  // namespace
