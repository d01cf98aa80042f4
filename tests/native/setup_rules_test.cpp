// The editor's decisions: scheme names, the ".kbs" suffix, selections after a removal, moves,
// chords from a hot-key control, the mapping list's target text and the key pre-filter.
#include <gtest/gtest.h>

#include <algorithm>

#include "EditorRules.h"
#include "LaunchRules.h"
#include "MappingText.h"

namespace {

TEST(CheckSchemeName, RefusesPathsAndControlCharactersAndTellsReservedDeviceNamesApart) {
  struct Case {
    const wchar_t* name;
    NameVerdict verdict;
  };
  const Case cases[] = {
      {L"", NameVerdict::kEmpty},
      {L" ", NameVerdict::kAccepted},
      {L"abc", NameVerdict::kAccepted},
      {L"abc.kbs", NameVerdict::kAccepted},
      {L"\u8bb0\u4e8b\u672c", NameVerdict::kAccepted},  // 记事本
      {L"a.b.c", NameVerdict::kAccepted},
      {L"console", NameVerdict::kAccepted},
      {L"COM10", NameVerdict::kAccepted},
      {L"LPT00", NameVerdict::kAccepted},
      {L"COM\u2074", NameVerdict::kAccepted},  // COM⁴: only ¹ ² ³ are reserved
      {L"COM\u00BA", NameVerdict::kAccepted},  // COMº (0xBA, beside ¹ at 0xB9)
      {L"LPT", NameVerdict::kAccepted},
      {L"xCON", NameVerdict::kAccepted},
      {L"abc.con", NameVerdict::kAccepted},
      {L"..\\..\\x", NameVerdict::kNotFileName},
      {L"C:\\x", NameVerdict::kNotFileName},
      {L"C:x", NameVerdict::kNotFileName},
      {L"sub\\x", NameVerdict::kNotFileName},
      {L"sub/x", NameVerdict::kNotFileName},
      {L"a*b", NameVerdict::kNotFileName},
      {L"a?b", NameVerdict::kNotFileName},
      {L"a\"b", NameVerdict::kNotFileName},
      {L"a<b", NameVerdict::kNotFileName},
      {L"a>b", NameVerdict::kNotFileName},
      {L"a|b", NameVerdict::kNotFileName},
      {L"a\tb", NameVerdict::kNotFileName},
      {L"a\x1f", NameVerdict::kNotFileName},
      {L"a\x7f", NameVerdict::kNotFileName},
      {L"CON", NameVerdict::kReserved},
      {L"con", NameVerdict::kReserved},
      {L"nul", NameVerdict::kReserved},
      {L"Prn.txt", NameVerdict::kReserved},
      {L"aux.kbs", NameVerdict::kReserved},
      {L"COM1", NameVerdict::kReserved},
      {L"com9.x.y", NameVerdict::kReserved},
      {L"LPT1", NameVerdict::kReserved},
      {L"lpt9", NameVerdict::kReserved},
      {L"COM0", NameVerdict::kReserved},
      {L"lpt0.kbs", NameVerdict::kReserved},
      {L"COM\u00B9", NameVerdict::kReserved},      // COM¹
      {L"com\u00B2.kbs", NameVerdict::kReserved},  // com².kbs
      {L"COM\u00B3", NameVerdict::kReserved},      // COM³
      {L"LPT\u00B9", NameVerdict::kReserved},      // LPT¹
      {L"lpt\u00B2 .txt", NameVerdict::kReserved}, // lpt² .txt
      {L"LPT\u00B3", NameVerdict::kReserved},      // LPT³
      {L"con .txt", NameVerdict::kReserved},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckSchemeName(c.name), c.verdict) << testing::PrintToString(std::wstring(c.name));
  }
  // A zero inside the text would cut the file name short.
  EXPECT_EQ(CheckSchemeName(std::wstring(L"a\0b", 3)), NameVerdict::kNotFileName);
}

TEST(SchemeFileName, AddsTheSuffixUnlessItEndsInExactlyDotKbs) {
  EXPECT_EQ(SchemeFileName("abc"), "abc.kbs");
  EXPECT_EQ(SchemeFileName("abc.kbs"), "abc.kbs");
  EXPECT_EQ(SchemeFileName("abc.KBS"), "abc.KBS.kbs");
  EXPECT_EQ(SchemeFileName("abc.kb"), "abc.kb.kbs");
  EXPECT_EQ(SchemeFileName(".kbs"), ".kbs");
  EXPECT_EQ(SchemeFileName("kbs"), "kbs.kbs");
  EXPECT_EQ(SchemeFileName(" "), " .kbs");
  EXPECT_EQ(SchemeFileName("a.kbs.x"), "a.kbs.x.kbs");
}

TEST(SelectionAfterRemoval, FollowingThenNewLastThenNone) {
  struct Case {
    int removed, countAfter, selected;
  };
  const Case cases[] = {
      {1, 2, 1},   // b of a, b, c: c moved into its place
      {2, 2, 1},   // c, the last: the new last
      {0, 2, 0},   // the first: the one after it
      {0, 0, -1},  // the only one: nothing left to select
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectionAfterRemoval(c.removed, c.countAfter), c.selected)
        << c.removed << " of " << c.countAfter + 1;
  }
}

TEST(MoveDestination, StaysAtTheEndsAndWithoutSelection) {
  EXPECT_EQ(MoveDestination(1, 3, true), 0);
  EXPECT_EQ(MoveDestination(1, 3, false), 2);
  EXPECT_EQ(MoveDestination(0, 3, true), -1);
  EXPECT_EQ(MoveDestination(2, 3, false), -1);
  EXPECT_EQ(MoveDestination(-1, 3, true), -1);
  EXPECT_EQ(MoveDestination(0, 1, false), -1);
}

TEST(ChordFromHotKeyControl, KeepsOnlyShiftCtrlAndAlt) {
  EXPECT_EQ(ChordFromHotKeyControl(0x0A25), (KeyChord{0x25, kModCtrl}));  // Ctrl+<- with 0x08
  EXPECT_EQ(ChordFromHotKeyControl(0x0F2E), (KeyChord{0x2E, 0x07}));
  EXPECT_EQ(ChordFromHotKeyControl(0x0341), (KeyChord{0x41, 0x03}));
  EXPECT_EQ(ChordFromHotKeyControl(0xF841), (KeyChord{0x41, 0x00}));
  EXPECT_EQ(ChordFromHotKeyControl(0x0000), (KeyChord{0x00, 0x00}));
}

TEST(HotKeyValueToShow, ExtendedKeysCarryTheControlsFlag) {
  EXPECT_EQ(HotKeyValueToShow({0x25, kModCtrl}), 0x0A25);  // Ctrl+<-
  EXPECT_EQ(HotKeyValueToShow({0x2E, 0}), 0x082E);         // Delete
  EXPECT_EQ(HotKeyValueToShow({0x24, kModShift}), 0x0924);  // Shift+Home
  EXPECT_EQ(HotKeyValueToShow({0x41, 0x03}), 0x0341);
  EXPECT_EQ(HotKeyValueToShow({0x64, 0}), 0x0064);  // the keypad's 4 is not extended
  // What the control shows is read back as the plain chord.
  EXPECT_EQ(ChordFromHotKeyControl(HotKeyValueToShow({0x25, kModCtrl})), (KeyChord{0x25, kModCtrl}));
}

TEST(TargetsText, JoinedByCommaAndBlank) {
  const auto noLayout = [](std::uint16_t) -> wchar_t { return 0; };
  EXPECT_EQ(TargetsText({}, noLayout), L"");
  EXPECT_EQ(TargetsText({PackChord({0x43, kModCtrl})}, noLayout), L"Ctrl+C");
  EXPECT_EQ(TargetsText({PackChord({0x43, kModCtrl}), PackChord({0x56, kModCtrl}),
                         PackChord({0x0D, 0})},
                        noLayout),
            L"Ctrl+C, Ctrl+V, Enter");
}

// The control keys' layout characters, as a US layout types them.
// (A switch like scheme_keychord_test.cpp's UsLayout, over other keys: alike in shape only.)
wchar_t ControlCharLayout(std::uint16_t vk) {
  switch (vk) {
    case 0x08:
      return L'\b';
    case 0x09:
      return L'\t';
    case 0x1B:
      return 0x1B;
    case 0x03:
      return 0x03;
    case 0xBA:
      return L';';
    default:
      return 0;
  }
}

TEST(ChordDisplayText, NamesTheKeysThatTypeControlCharacters) {
  EXPECT_EQ(ChordDisplayText(0x08, 0, ControlCharLayout), L"Backspace");
  EXPECT_EQ(ChordDisplayText(0x09, kModCtrl, ControlCharLayout), L"Ctrl+Tab");
  EXPECT_EQ(ChordDisplayText(0x1B, kModShift, ControlCharLayout), L"Shift+Esc");
  EXPECT_EQ(ChordDisplayText(0x03, kModCtrl, ControlCharLayout), L"Ctrl+");
  // Everything else is the chord text itself.
  EXPECT_EQ(ChordDisplayText(0xBA, kModAlt, ControlCharLayout), L"Alt+;");
  EXPECT_EQ(ChordDisplayText(0x0D, kModCtrl, ControlCharLayout), L"Ctrl+Enter");
  EXPECT_EQ(ChordDisplayText(0x41, 0x0B, ControlCharLayout), L"Ctrl+Shift+A");
  EXPECT_EQ(ChordDisplayText(0, kModCtrl, ControlCharLayout), L"");
  EXPECT_EQ(TargetsText({PackChord({0x08, 0}), PackChord({0x41, kModCtrl})}, ControlCharLayout),
            L"Backspace, Ctrl+A");
}

TEST(PreFilterEntersKey, KeysTheHotKeyControlCannotHold) {
  struct Case {
    std::uint16_t vk;
    ModifierFlags modifiers;
    bool entered;
  };
  const Case cases[] = {
      {0x0D, 0, true},           {0x0D, kModCtrl, true},  {0x0D, kModAlt, true},
      {0x20, kModCtrl | kModShift, true},                 {0x20, 0, true},
      {0x08, 0, true},           {0x08, kModCtrl, true},  {0x2E, 0, true},
      {0x2E, kModShift, true},
      {0x09, 0, false},          // moves the focus on
      {0x09, kModShift, false},  // moves the focus back
      {0x09, kModCtrl, true},    {0x09, kModAlt, true},   {0x09, kModShift | kModCtrl, true},
      {0x1B, 0, false},  // cancels the dialog
      {0x1B, kModShift, true},   {0x41, 0, false},        {0x41, kModCtrl, false},
      {0x25, kModCtrl, false},   {0x10, kModShift, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreFilterEntersKey(c.vk, c.modifiers), c.entered) << c.vk << " " << c.modifiers;
  }
}

KeyMapping MappingOf(std::uint32_t source, std::vector<std::uint32_t> targets, const char* text) {
  KeyMapping m;
  m.source = source;
  m.targets = std::move(targets);
  m.description = text;
  return m;
}

TEST(SchemeHasChanges, ThePathFieldOrAnyPartOfTheMappingListAsItStandsCounts) {
  const KeyMapping a = MappingOf(0x41, {0x58}, "a");
  const KeyMapping b = MappingOf(0x42, {0x59, 0x5A}, "b");
  const SchemeSnapshot saved{"C:\\a.exe", {a, b}};
  KeyMapping otherTarget = b;
  otherTarget.targets[1] = 0x00015A;  // Shift+Z
  KeyMapping otherText = b;
  otherText.description = "B";
  KeyMapping otherSource = b;
  otherSource.source = 0x020042;  // Ctrl+B
  struct Case {
    const char* what;
    std::string path;
    bool lossy;
    std::vector<KeyMapping> mappings;
    bool changed;
  };
  const Case cases[] = {
      {"as saved", "C:\\a.exe", false, {a, b}, false},
      {"path edited", "C:\\b.exe", false, {a, b}, true},
      {"path in other letter case", "c:\\a.exe", false, {a, b}, true},
      {"path emptied", "", false, {a, b}, true},
      {"path with a character of no ANSI form", "C:\\a.exe", true, {a, b}, true},
      {"a mapping added", "C:\\a.exe", false, {a, b, a}, true},
      {"a mapping deleted", "C:\\a.exe", false, {a}, true},
      {"order changed", "C:\\a.exe", false, {b, a}, true},
      {"a target changed", "C:\\a.exe", false, {a, otherTarget}, true},
      {"a description changed", "C:\\a.exe", false, {a, otherText}, true},
      {"a source changed", "C:\\a.exe", false, {a, otherSource}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SchemeHasChanges(saved, c.path, c.lossy, c.mappings), c.changed) << c.what;
  }
  // A modify that ends as it began, and an empty scheme left empty, are no changes.
  EXPECT_FALSE(SchemeHasChanges({"", {}}, "", false, {}));
}

TEST(TargetChordPending, AKeyInTheControlOtherThanTheOneAddedLast) {
  constexpr std::uint16_t kExt = 0x0800;  // the control's extended-key flag, in the high byte
  struct Case {
    std::uint16_t control, lastAdded;
    bool pending;
  };
  const Case cases[] = {
      {0x0000, 0x0000, false},          // nothing typed
      {0x0041, 0x0000, true},           // A typed, nothing added yet
      {0x0041, 0x0041, false},          // A added with "+"
      {0x0241, 0x0041, true},           // Ctrl+A typed after A was added
      {0x0042, 0x0041, true},           // B typed after A
      {0x0025 | kExt, 0x0025, false},   // the extended flag is no part of the chord
      {0x0025, 0x0025 | kExt, false},
      {0x0400 | 0x0000, 0x0000, false},  // modifiers alone are no key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TargetChordPending(c.control, c.lastAdded), c.pending)
        << std::hex << c.control << " after " << c.lastAdded;
  }
}

TEST(EditorInstanceName, OneNamePerFolderWhateverItsTrailingSeparator) {
  const std::wstring a = EditorInstanceName(L"C:\\TAVREL\\SCHEMES\\");
  EXPECT_EQ(a, EditorInstanceName(L"C:\\TAVREL\\SCHEMES"));
  EXPECT_NE(a, EditorInstanceName(L"C:\\TAVREL2\\SCHEMES\\"));
  EXPECT_NE(a, EditorInstanceName(L"D:\\TAVREL\\SCHEMES\\"));
  // Characters beyond one byte count with both of their bytes.
  EXPECT_NE(EditorInstanceName(L"C:\\\u8bb0"), EditorInstanceName(L"C:\\\u8b00"));
  // A name in the session's namespace, without a further backslash, of a bounded length.
  const std::wstring prefix = L"Local\\TavrelSetup.";
  ASSERT_EQ(a.compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(a.find(L'\\', prefix.size()), std::wstring::npos);
  EXPECT_EQ(EditorInstanceName(std::wstring(2000, L'x')).size(), a.size());
}

}  // namespace

// The mapping list's two columns for each kind of target, as the rows read.
TEST(MappingListTexts, HeldRemapsAndTextsReadAsTheirKinds) {
  const KeyLayoutChar noLayout = nullptr;
  const DisplayText held = L" (\u6309\u4F4F)";  // " (按住)"
  const struct {
    const char* name;
    KeyMapping mapping;
    const wchar_t* from;
    const wchar_t* to;
  } cases[] = {
      {"Caps Lock held as Ctrl", {HeldSource(0x14), {HeldTarget(0x11)}, {}}, L"Caps Lock",
       L"Ctrl (\u6309\u4F4F)"},
      {"a hand's key held as a Windows key", {HeldSource(0xA5), {HeldTarget(0x5B)}, {}},
       L"Right Alt", L"Left Win (\u6309\u4F4F)"},
      {"a media key", {HeldSource(0x5D), {HeldTarget(0xAD)}, {}}, L"Apps",
       L"Volume Mute (\u6309\u4F4F)"},
      {"a text", {TextSource({'M', kModCtrl | kModShift}), TextTargets(u"Kind regards,"), {}},
       L"Ctrl+Shift+M", L"\"Kind regards,\""},
      {"a text's line ends and tabs",
       {TextSource({0x71, 0}), TextTargets(u"\u4F60\u597D\n\t!"), {}}, L"F2",
       L"\"\u4F60\u597D\u21B5 !\""},
      {"a long text is cut", {TextSource({'L', kModAlt}), TextTargets(std::u16string(41, u'x')), {}},
       L"Alt+L", L"\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\u2026\""},
      {"chords, a key of the list among them",
       {PackChord({0xA2, kModShift}), {PackChord({'C', kModCtrl}), PackChord({0x24, 0})}, {}},
       L"Shift+Left Ctrl", L"Ctrl+C, Home"},
      {"a key tapped or held",
       {TapHoldSource({0x14, 0}), TapHoldTargets({{0x1B, 0}, 0x11, 0}), {}}, L"Caps Lock",
       L"Esc / Ctrl (\u6309\u4F4F)"},
      {"a chord tapped, a key of one hand held",
       {TapHoldSource({0x78, 0}), TapHoldTargets({{'Z', kModCtrl}, 0xA0, 150}), {}}, L"F9",
       L"Ctrl+Z / Left Shift (\u6309\u4F4F)"},
      {"two steps", TwoStepMapping({{'K', kModCtrl}, {'C', kModCtrl}}, {PackChord({0x24, 0})}, {}),
       L"Ctrl+K, Ctrl+C", L"Home"},
      {"two steps, the second a key of the list", TwoStepMapping({{'K', kModCtrl}, {0x14, 0}}, {}, {}),
       L"Ctrl+K, Caps Lock", L""},
      {"a program run",
       {LaunchSource({'T', kModCtrl | kModAlt}),
        LaunchTargets(LaunchVerb::kRun, u"wt.exe -d %USERPROFILE%"), {}},
       L"Ctrl+Alt+T", L"run \"wt.exe -d %USERPROFILE%\""},
      {"an address opened, cut as a text is",
       {LaunchSource({0x70, 0}),
        LaunchTargets(LaunchVerb::kOpen, u"https://example.org/help/" + std::u16string(20, u'a')),
        {}},
       L"F1", L"open \"https://example.org/help/aaaaaaaaaaaaaaa\u2026\""},
      {"marks that make neither kind: chords as stored",
       {PackChord({'A', kModHeld}), {PackChord({'B', kModHeld}), PackChord({'C', kModHeld})}, {}},
       L"A", L"B, C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SourceText(c.mapping, noLayout), c.from);
    EXPECT_EQ(MappingTargetsText(c.mapping, noLayout, held), c.to);
  }
}

// The list's tooltip shows a text whole, line ends and all; the other kinds as the column does.
// Only a chord mapping without targets passes its chord through.
TEST(MappingListTexts, TheTooltipHasTheWholeTextAndAMappingWithoutTargetsPassesThrough) {
  const DisplayText held = L" (held)";
  const KeyMapping longText{TextSource({'L', kModAlt}), TextTargets(std::u16string(41, u'x') + u"\ny"), {}};
  EXPECT_EQ(MappingTargetsWholeText(longText, nullptr, held),
            L"\"" + std::wstring(41, L'x') + L"\r\ny\"");
  const KeyMapping chords{PackChord({'D', kModCtrl}), {PackChord({0x24, 0}), PackChord({0x23, kModShift})}, {}};
  EXPECT_EQ(MappingTargetsWholeText(chords, nullptr, held), L"Home, Shift+End");
  const KeyMapping heldRemap{HeldSource(0x14), {HeldTarget(0x11)}, {}};
  EXPECT_EQ(MappingTargetsWholeText(heldRemap, nullptr, held), L"Ctrl (held)");
  const std::u16string address = u"https://example.org/" + std::u16string(40, u'a');
  const KeyMapping open{LaunchSource({'H', kModCtrl}), LaunchTargets(LaunchVerb::kOpen, address), {}};
  EXPECT_EQ(MappingTargetsWholeText(open, nullptr, held),
            L"open \"" + std::wstring(address.begin(), address.end()) + L"\"");

  EXPECT_TRUE(MappingPassesThrough({PackChord({'K', kModCtrl}), {}, "d"}));
  EXPECT_FALSE(MappingPassesThrough(chords));
  EXPECT_FALSE(MappingPassesThrough(heldRemap));
  EXPECT_FALSE(MappingPassesThrough(longText));
  EXPECT_FALSE(MappingPassesThrough(open));
}

// Tab moves the focus out of a hot-key control, so the key list is where it is chosen.
TEST(KeyListEntries, OffersTab) {
  const auto& keys = KeyListEntries();
  const auto tab = std::find_if(keys.begin(), keys.end(), [](const ListedKey& k) { return k.vk == 0x09; });
  ASSERT_NE(tab, keys.end());
  EXPECT_STREQ(tab->name, L"Tab");
}

// OK of the mapping dialog: each kind's mapping, or why the fields make none.
TEST(BuildEditedMapping, EachKindMarkedAsStoredAndEachRefusal) {
  const std::vector<std::uint32_t> chords = {PackChord({'V', kModCtrl})};
  const struct {
    const char* name;
    TargetKind kind;
    KeyChord source;
    std::uint16_t heldVk;
    std::u16string text;
    MappingEditVerdict verdict;
    KeyMapping result;
    KeyChord tap{};
    std::uint16_t tapMs = 0;
    KeyChord second{};
  } cases[] = {
      {"chords", TargetKind::kChords, {'C', kModCtrl}, 0, u"", MappingEditVerdict::kAccepted,
       {PackChord({'C', kModCtrl}), chords, "d"}},
      {"held", TargetKind::kHeld, {0x14, 0}, 0xA2, u"", MappingEditVerdict::kAccepted,
       {PackChord({0x14, kModHeld}), {PackChord({0xA2, kModHeld})}, "d"}},
      {"text", TargetKind::kText, {'M', kModCtrl | kModShift}, 0, u"Hi\n\u4F60",
       MappingEditVerdict::kAccepted,
       {PackChord({'M', kModCtrl | kModShift | kModText}),
        {PackChord({'H', kModText}), PackChord({'i', kModText}), PackChord({'\n', kModText}),
         PackChord({0x4F60, kModText})},
        "d"}},
      {"a text of 1,000 units", TargetKind::kText, {'M', 0}, 0, std::u16string(1000, u'x'),
       MappingEditVerdict::kAccepted, {TextSource({'M', 0}), TextTargets(std::u16string(1000, u'x')), "d"}},
      {"no source", TargetKind::kChords, {0, kModCtrl}, 0, u"", MappingEditVerdict::kNoSourceKey, {}},
      {"held with a modifier", TargetKind::kHeld, {0x14, kModShift}, 0xA2, u"",
       MappingEditVerdict::kHeldSourceModifiers, {}},
      {"Number Lock held", TargetKind::kHeld, {0x90, 0}, 0xA2, u"",
       MappingEditVerdict::kHeldSourceToggles, {}},
      {"Scroll Lock held", TargetKind::kHeld, {0x91, 0}, 0xA2, u"",
       MappingEditVerdict::kHeldSourceToggles, {}},
      {"held as nothing", TargetKind::kHeld, {0x14, 0}, 0, u"", MappingEditVerdict::kNoHeldKey, {}},
      {"an empty text", TargetKind::kText, {'M', 0}, 0, u"", MappingEditVerdict::kTextEmpty, {}},
      {"a text too long", TargetKind::kText, {'M', 0}, 0, std::u16string(1001, u'x'),
       MappingEditVerdict::kTextTooLong, {}},
      {"tapped or held", TargetKind::kTapHold, {0x14, 0}, 0xA2, u"", MappingEditVerdict::kAccepted,
       {TapHoldSource({0x14, 0}), TapHoldTargets({{0x1B, 0}, 0xA2, 0}), "d"}, {0x1B, 0}, 0},
      {"tapped or held, its own time", TargetKind::kTapHold, {0x14, 0}, 0xA2, u"",
       MappingEditVerdict::kAccepted,
       {TapHoldSource({0x14, 0}), TapHoldTargets({{'Z', kModCtrl}, 0xA2, 1000}), "d"},
       {'Z', kModCtrl}, 1000},
      {"tapped or held with a modifier", TargetKind::kTapHold, {0x14, kModCtrl}, 0xA2, u"",
       MappingEditVerdict::kHeldSourceModifiers, {}, {0x1B, 0}, 0},
      {"Number Lock tapped or held", TargetKind::kTapHold, {0x90, 0}, 0xA2, u"",
       MappingEditVerdict::kHeldSourceToggles, {}, {0x1B, 0}, 0},
      {"nothing tapped", TargetKind::kTapHold, {0x14, 0}, 0xA2, u"",
       MappingEditVerdict::kNoTapChord, {}, {0, 0}, 0},
      {"nothing held", TargetKind::kTapHold, {0x14, 0}, 0, u"", MappingEditVerdict::kNoHeldKey, {},
       {0x1B, 0}, 0},
      {"a tap time too short", TargetKind::kTapHold, {0x14, 0}, 0xA2, u"",
       MappingEditVerdict::kTapTimeOutOfRange, {}, {0x1B, 0}, 49},
      {"a tap time too long", TargetKind::kTapHold, {0x14, 0}, 0xA2, u"",
       MappingEditVerdict::kTapTimeOutOfRange, {}, {0x1B, 0}, 1001},
      {"two steps", TargetKind::kChords, {'K', kModCtrl}, 0, u"", MappingEditVerdict::kAccepted,
       TwoStepMapping({{'K', kModCtrl}, {'C', 0}}, chords, "d"), {}, 0, {'C', 0}},
      {"a second step of a modifier key alone", TargetKind::kChords, {'K', kModCtrl}, 0, u"",
       MappingEditVerdict::kStepKey, {}, {}, 0, {0xA2, 0}},
      {"a first step of a Windows key", TargetKind::kChords, {0x5B, 0}, 0, u"",
       MappingEditVerdict::kStepKey, {}, {}, 0, {'C', 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyMapping mapping{PackChord({'Z', 0}), {PackChord({'Y', 0})}, "d"};
    const KeyMapping before = mapping;
    EXPECT_EQ(BuildEditedMapping(c.kind, c.source, chords, c.heldVk, c.text, mapping, c.tap,
                                 c.tapMs, c.second),
              c.verdict);
    if (c.verdict == MappingEditVerdict::kAccepted) {
      EXPECT_EQ(mapping, c.result);
      EXPECT_EQ(MappingTargetKind(mapping), c.kind);
    } else {
      EXPECT_EQ(mapping, before);
    }
  }
}

// OK of the fifth kind: the command as typed, marked as a launch of the verb chosen, or the
// refusals that check also makes.
TEST(BuildLaunchMapping, TheVerbAndCommandAsStoredAndEachRefusal) {
  const KeyChord ctrlAltT{'T', kModCtrl | kModAlt};
  const struct {
    const char* name;
    KeyChord source;
    LaunchVerb verb;
    std::u16string command;
    MappingEditVerdict verdict;
  } cases[] = {
      {"a run", ctrlAltT, LaunchVerb::kRun, u"wt.exe -d %USERPROFILE%", MappingEditVerdict::kAccepted},
      {"an open, blanks kept", ctrlAltT, LaunchVerb::kOpen, u" https://example.org/帮助 ",
       MappingEditVerdict::kAccepted},
      {"1,000 units", ctrlAltT, LaunchVerb::kRun, std::u16string(1000, u'x'),
       MappingEditVerdict::kAccepted},
      {"no source", {0, kModCtrl}, LaunchVerb::kRun, u"x.exe", MappingEditVerdict::kNoSourceKey},
      {"an empty run", ctrlAltT, LaunchVerb::kRun, u"", MappingEditVerdict::kCommandEmpty},
      {"a run of blanks", ctrlAltT, LaunchVerb::kRun, u" \t ", MappingEditVerdict::kCommandEmpty},
      {"an empty open", ctrlAltT, LaunchVerb::kOpen, u"  ", MappingEditVerdict::kAddressEmpty},
      {"1,001 units", ctrlAltT, LaunchVerb::kOpen, std::u16string(1001, u'x'),
       MappingEditVerdict::kCommandTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyMapping mapping{PackChord({'Z', 0}), {PackChord({'Y', 0})}, "d"};
    const KeyMapping before = mapping;
    ASSERT_EQ(BuildLaunchMapping(c.source, c.verb, c.command, mapping), c.verdict);
    if (c.verdict != MappingEditVerdict::kAccepted) {
      EXPECT_EQ(mapping, before);
      continue;
    }
    EXPECT_EQ(MappingTargetKind(mapping), TargetKind::kLaunch);
    EXPECT_EQ(UnpackChord(mapping.source), (KeyChord{c.source.vk, static_cast<ModifierFlags>(
                                                                      c.source.modifiers | kModLaunch)}));
    EXPECT_EQ(PressedChord(mapping.source), c.source);
    EXPECT_EQ(MappingVerb(mapping), c.verb);
    EXPECT_EQ(LaunchCommand(mapping), c.command);
    EXPECT_EQ(mapping.description, "d");
  }
}

TEST(TextForEdit, LineEndsAsTheEditShowsThemAndBack) {
  EXPECT_EQ(TextForEdit(u"a\nb\n"), L"a\r\nb\r\n");
  EXPECT_EQ(TextFromEdit(L"a\r\nb\rc\nd"), u"a\nb\nc\nd");
  EXPECT_EQ(TextFromEdit(TextForEdit(u"\u4F60\n\n\t")), u"\u4F60\n\n\t");
}

// Schemes that could not be read and schemes without a program have an empty application path:
// they name no program, so they are never another's rival, nor each other's.
TEST(FindProgramRivals, SchemesWithoutAProgramAreNobodysRivals) {
  const std::string folder = "C:\\Tavrel\\Schemes\\";
  auto record = [&](const char* file, const char* app) {
    IndexRecord r{};
    EXPECT_TRUE(SetField(r.schemePath, folder + file));
    EXPECT_TRUE(SetField(r.applicationPath, app));
    return r;
  };
  const std::vector<IndexRecord> records = {
      record("damaged.kbs", ""), record("unreadable.kbs", ""), record("a.kbs", "C:\\a.exe"),
      record("b.kbs", "C:\\a.exe"), record("c.kbs", "C:\\c.exe")};
  const struct {
    const char* own;
    bool found;
    const char* inForce;
    std::vector<std::string> others;
  } cases[] = {
      {"damaged.kbs", false, "", {}},  // no program: no note, no question at Save
      {"unreadable.kbs", false, "", {}},
      {"c.kbs", false, "", {}},
      {"b.kbs", true, "a.kbs", {"a.kbs"}},
      {"a.kbs", true, "a.kbs", {"b.kbs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    ProgramRivals rivals;
    ASSERT_EQ(FindProgramRivals(records, folder + c.own, folder.size(), rivals), c.found);
    if (!c.found) continue;
    EXPECT_EQ(rivals.applicationPath, "C:\\a.exe");
    EXPECT_EQ(rivals.inForce, c.inForce);
    EXPECT_EQ(rivals.others, c.others);
  }
}
