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

// The harness itself: a wrong expectation must show as a failure, with the difference.
TEST(KeySimHarness, ReportsWhatArrivedAndTheTimesBetween) {
  EXPECT_EQ(key_sim::Run("", "d:A t:20 u:A t:5 d:LShift u:LShift"),
            "dn:A t:20 up:A t:5 dn:LShift up:LShift");
  EXPECT_NE(key_sim::Run("A = B", "d:A u:A"), "dn:A up:A");
}

}  // namespace
