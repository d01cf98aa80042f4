// The editor's decisions on mappings pressed alike: which one an edit replaces, how the edit is
// made, the question's target text and the main dialog's note on which one acts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MappingEdits.h"
#include "MappingText.h"

namespace {

constexpr std::uint16_t kHome = 0x24, kEnd = 0x23, kCapsLock = 0x14, kLeftCtrl = 0xA2;
constexpr KeyChord kCtrlShiftK{'K', kModCtrl | kModShift};

KeyMapping Chords(KeyChord source, std::vector<KeyChord> targets, const std::string& name) {
  KeyMapping m;
  m.source = PackChord(source);
  for (KeyChord t : targets) m.targets.push_back(PackChord(t));
  m.description = name;
  return m;
}

KeyMapping Text(KeyChord source, const std::u16string& text, const std::string& name) {
  return {TextSource(source), TextTargets(text), name};
}

KeyMapping Held(std::uint16_t source, std::uint16_t target, const std::string& name) {
  return {HeldSource(source), {HeldTarget(target)}, name};
}

std::vector<std::string> Names(const std::vector<KeyMapping>& mappings) {
  std::vector<std::string> names;
  for (const KeyMapping& m : mappings) names.push_back(m.description);
  return names;
}

// a: Ctrl+A; k1, k2: two for Ctrl+Shift+K, as a file written elsewhere may hold; b: Ctrl+B.
std::vector<KeyMapping> Scheme() {
  return {Chords({'A', kModCtrl}, {{kHome, 0}}, "a"), Chords(kCtrlShiftK, {{kHome, 0}}, "k1"),
          Chords(kCtrlShiftK, {{kEnd, 0}}, "k2"), Chords({'B', kModCtrl}, {{kEnd, 0}}, "b")};
}

TEST(MappingToReplace, AnotherMappingOfTheChordPressedAndNotAModifyThatKeepsIt) {
  const struct {
    const char* name;
    KeyMapping edited;
    int editedIndex;
    int replaced;
  } cases[] = {
      {"Add of a chord not mapped", Chords({'C', kModCtrl}, {{kHome, 0}}, "new"), -1, -1},
      {"Add of a mapped chord: its first mapping", Chords(kCtrlShiftK, {{'X', 0}}, "new"), -1, 1},
      {"Add of a text on a mapped chord", Text(kCtrlShiftK, u"hi", "new"), -1, 1},
      {"Add of the chord with another modifier", Chords({'K', kModCtrl}, {}, "new"), -1, -1},
      {"Modify that keeps the chord of a duplicate", Chords(kCtrlShiftK, {{'X', 0}}, "k2"), 2, -1},
      {"Modify that makes a duplicate a text", Text(kCtrlShiftK, u"x", "k2"), 2, -1},
      {"Modify of a to Ctrl+Shift+K", Chords(kCtrlShiftK, {}, "a"), 0, 1},
      {"Modify of b to Ctrl+A", Chords({'A', kModCtrl}, {}, "b"), 3, 0},
      {"Modify of b to an unmapped chord", Chords({'Z', kModCtrl}, {}, "b"), 3, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MappingToReplace(Scheme(), c.edited, c.editedIndex), c.replaced);
  }
}

TEST(ApplyMappingEdit, ReplacesEveryOtherMappingOfTheChordAndKeepsTheEditedRow) {
  const struct {
    const char* name;
    KeyMapping edited;
    int editedIndex;
    std::vector<std::string> after;
    int index;
  } cases[] = {
      {"Add of a new chord goes last", Chords({'C', kModCtrl}, {}, "new"), -1,
       {"a", "k1", "k2", "b", "new"}, 4},
      {"Add of Ctrl+Shift+K takes the first's place", Chords(kCtrlShiftK, {}, "new"), -1,
       {"a", "new", "b"}, 1},
      {"Modify of a to Ctrl+Shift+K stays in its row", Chords(kCtrlShiftK, {}, "a2"), 0,
       {"a2", "b"}, 0},
      {"Modify of b to Ctrl+Shift+K moves up as rows go", Chords(kCtrlShiftK, {}, "b2"), 3,
       {"a", "b2"}, 1},
      {"Modify of the second duplicate changes it alone", Chords(kCtrlShiftK, {}, "k2b"), 2,
       {"a", "k1", "k2b", "b"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyMapping> mappings = Scheme();
    EXPECT_EQ(ApplyMappingEdit(mappings, c.editedIndex, c.edited), c.index);
    EXPECT_EQ(Names(mappings), c.after);
  }
}

// The note says which one the keyboard hook takes once the scheme is saved.
TEST(ClashNotes, NameTheChordAndTheMappingThatActs) {
  const std::wstring first = L"two for %1: first", row = L"%2 for %1: row %3";
  const struct {
    const char* name;
    std::vector<KeyMapping> mappings;
    std::vector<std::wstring> notes;
  } cases[] = {
      {"none", {Chords({'A', kModCtrl}, {{kHome, 0}}, ""), Chords({'A', kModAlt}, {}, "")}, {}},
      {"two alike: the first", Scheme(), {L"two for Ctrl+Shift+K: first"}},
      {"the first passes through: still the first",
       {Chords(kCtrlShiftK, {}, ""), Chords(kCtrlShiftK, {{kEnd, 0}}, "")},
       {L"two for Ctrl+Shift+K: first"}},
      {"a text before the chord: the chord",
       {Text(kCtrlShiftK, u"x", ""), Chords(kCtrlShiftK, {{kEnd, 0}}, "")},
       {L"2 for Ctrl+Shift+K: row 2"}},
      {"a chord without targets before a text: the text",
       {Chords(kCtrlShiftK, {}, ""), Text(kCtrlShiftK, u"x", "")},
       {L"2 for Ctrl+Shift+K: row 2"}},
      {"a held remap after the key's chord: the held remap",
       {Chords({'Q', 0}, {}, ""), Chords({kCapsLock, 0}, {{kEnd, 0}}, ""),
        Held(kCapsLock, kLeftCtrl, "")},
       {L"2 for Caps Lock: row 3"}},
      {"three alike, and a second pair",
       {Chords({'A', 0}, {{kEnd, 0}}, ""), Chords(kCtrlShiftK, {{kEnd, 0}}, ""),
        Chords({'A', 0}, {{kHome, 0}}, ""), Chords(kCtrlShiftK, {{kHome, 0}}, ""),
        Chords({'A', 0}, {}, "")},
       {L"3 for A: row 1", L"two for Ctrl+Shift+K: first"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClashNotes(c.mappings, nullptr, first, row), c.notes);
  }
}

TEST(BriefTargetsText, CutsALongChordListAfterTwo) {
  const std::wstring held = L" (held)", none = L"nothing";
  const KeyMapping three =
      Chords(kCtrlShiftK, {{kHome, 0}, {kEnd, kModShift}, {'C', kModCtrl}}, "");
  EXPECT_EQ(BriefTargetsText(three, nullptr, held, none),
            L"Home, Shift+End, \u2026");
  EXPECT_EQ(BriefTargetsText(Chords(kCtrlShiftK, {{kHome, 0}, {kEnd, kModShift}}, ""), nullptr,
                             held, none),
            L"Home, Shift+End");
  EXPECT_EQ(BriefTargetsText(Chords(kCtrlShiftK, {}, ""), nullptr, held, none), none);
  EXPECT_EQ(BriefTargetsText(Held(kCapsLock, kLeftCtrl, ""), nullptr, held, none),
            L"Left Ctrl (held)");
}

// Two steps are pressed alike only with both steps alike; a chord is a first step or a mapping
// of its own, never both.
TEST(TwoStepEdits, BothStepsArePressedAndAFirstStepIsNoMappingOfItsOwn) {
  const std::vector<KeyMapping> mappings = {
      TwoStepMapping({{'K', kModCtrl}, {'C', kModCtrl}}, {PackChord({kHome, 0})}, "kc"),
      Chords({'J', kModCtrl}, {{kEnd, 0}}, "j"),
  };
  const KeyMapping otherSecond = TwoStepMapping({{'K', kModCtrl}, {'U', 0}}, {}, "ku");
  EXPECT_EQ(MappingToReplace(mappings, otherSecond, -1), -1);
  EXPECT_EQ(MappingToReplace(mappings, TwoStepMapping({{'K', kModCtrl}, {'C', kModCtrl}}, {}, "x"),
                             -1),
            0);
  EXPECT_EQ(FirstStepClashOf(mappings, otherSecond, -1).vk, 0);
  EXPECT_EQ(FirstStepClashOf(mappings, Chords({'K', kModCtrl}, {{kEnd, 0}}, "k"), -1),
            (KeyChord{'K', kModCtrl}));
  EXPECT_EQ(FirstStepClashOf(mappings, Held('K', kLeftCtrl, "k"), -1).vk, 0) << "K alone";
  EXPECT_EQ(FirstStepClashOf(mappings, TwoStepMapping({{'J', kModCtrl}, {'C', 0}}, {}, "jc"), -1),
            (KeyChord{'J', kModCtrl}));
  EXPECT_EQ(FirstStepClashOf(mappings, TwoStepMapping({{'J', kModCtrl}, {'C', 0}}, {}, "jc"), 1)
                .vk,
            0)
      << "Ctrl+J made a first step in its own row";
  EXPECT_EQ(BriefTargetsText(otherSecond, nullptr, L"", L"none"), L"none");
}

TEST(JoinNotes, LeavesOutEmptyNotes) {
  EXPECT_EQ(JoinNotes({L"", L"a", L"", L"b"}, L"; "), L"a; b");
  EXPECT_EQ(JoinNotes({L""}, L"; "), L"");
}

TEST(PathFileName, WhatFollowsTheLastSeparator) {
  EXPECT_EQ(PathFileName(L"C:\\Tools\\edit.exe"), L"edit.exe");
  EXPECT_EQ(PathFileName(L"Z:/tmp/x/probe.exe"), L"probe.exe");
  EXPECT_EQ(PathFileName(L"notepad.exe"), L"notepad.exe");
}

}  // namespace
