// The text form of schemes and the checks of the scheme tool, over the GBK code page (936).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CodePageIconv.h"
#include "MappingText.h"
#include "SchemeFormat.h"
#include "SchemeText.h"
#include "SchemeTool.h"

namespace {

std::uint32_t C(std::uint16_t vk, std::uint16_t modifiers = 0) {
  return PackChord({vk, modifiers});
}

class Gbk : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cp_.Open(936)); }
  IconvCodePage cp_;
};

struct SchemeCase {
  const char* name;
  std::string applicationPath;
  std::vector<KeyMapping> mappings;
};

std::vector<SchemeCase> RoundTripCases() {
  std::vector<KeyMapping> modifierCombinations;
  for (std::uint16_t m = 0; m < 8; ++m) modifierCombinations.push_back({C('A', m), {C('B', m)}, {}});
  return {
      {"empty scheme, empty path", "", {}},
      {"%VAR% path", "%WINDIR%\\system32\\notepad.exe", {{C('D', kModCtrl), {C(0x24)}, "x"}}},
      {"key-name classes",
       "C:\\Tools\\Edit.exe",
       {{C('Z'), {C('0'), C('9'), C(0x70), C(0x7B), C(0x87), C(0x60), C(0x69)}, {}},
        {C(0x25, kModCtrl), {C(0x25), C(0x26), C(0x27), C(0x28), C(0x21), C(0x22), C(0x14)}, {}},
        {C(0x6A), {C(0x6B), C(0x6C), C(0x6D), C(0x6E), C(0x6F), C(0x90), C(0x91), C(0x0D)}, {}},
        {C(0x09), {C(0x08), C(0x1B), C(0x20), C(0xBA), C(0xBB), C(0xBC), C(0xDE), C(0xE2)}, {}},
        {C(0x3A), {C(0x00), C(0x40), C(0x7C), C(0xFF), C(0x1234), C(0xFFFF)}, {}}}},
      {"every modifier combination", "a.exe", modifierCombinations},
      {"extra modifier bits",
       "a.exe",
       {{C('A', 0x08), {C('B', 0x0F)}, {}}, {C('A', 0x8007), {C('C', 0xFFF8)}, {}}}},
      {"targets in order, repeated, and none",
       "a.exe",
       {{C('Q'), {C('C'), C('B'), C('A'), C('B')}, {}}, {C('P'), {}, {}}, {C('O'), {}, "only a name"}}},
      {"descriptions: GBK, quotes, carets, controls, bytes that are no character",
       "C:\\\xB3\xCC\xD0\xF2\\\xB1\xED.exe",  // C:\程序\表.exe (表 ends in 0x5C)
       {{C('1'), {}, "\xC9\xBE\xB3\xFD\xB5\xB1\xC7\xB0\xD0\xD0"},  // 删除当前行
        {C('2'), {}, "say \"hi\" ^5E"},
        {C('3'), {}, "tab\there\nnew line\r\x01\x7F"},
        {C('4'), {}, "\x81 \xFF\x80\xA1"},
        {C('5'), {}, "  spaces around  "}}},
      {"held remaps: either hand, Windows keys, media keys, and sources with modifiers",
       "a.exe",
       {{C(0x14, kModHeld), {C(0xA2, kModHeld)}, "Caps Lock as Ctrl"},
        {C(0xA5, kModHeld), {C(0x5B, kModHeld)}, {}},
        {C(0x5D, kModHeld), {C(0x11, kModHeld)}, {}},
        {C(0x91, kModHeld), {C(0xB3, kModHeld)}, {}},
        {C(0x14, kModHeld | kModCtrl), {C(0x1B, kModHeld)}, {}}}},
      {"texts: Chinese, an emoji, controls, quotes, carets, lone surrogates, units no text shows",
       "a.exe",
       {{C('M', kModText | kModCtrl | kModShift),
         TextTargets(u"Kind regards,\n\u4F60\u597D \U0001F600\t\"q\" ^5E"), "sign"},
        {C('N', kModText), TextTargets(std::u16string{0xD800, u'a', 0xDC00, 0x85, 0x2028, 0xFEFF, 0x7F, 0, 0xA0}), {}},
        {C('O', kModText | kModAlt), {}, "an empty text"},
        {C('P', kModText), TextTargets(std::u16string(1200, u'x')), {}}}},
      {"marks that make neither kind keep the chord form",
       "a.exe",
       {{C('A', kModHeld), {C('B', kModHeld), C('C', kModHeld)}, {}},
        {C('B', kModHeld), {C('B')}, {}},
        {C('C', kModHeld | 0x08), {C('B', kModHeld)}, {}},
        {C('D', kModHeld), {C('B', kModHeld | kModShift)}, {}},
        {C('E', kModText), {C('x', kModText), C('Y')}, {}},
        {C('F', kModText | 0x10), {C('x', kModText)}, {}},
        {C('G'), {C('x', kModText)}, {}},
        {C('H', kModText | kModHeld), {C('x', kModHeld)}, {}}}},
      {"programs and addresses: %VAR%, Chinese, an emoji, quotes, carets, empty, too long",
       "a.exe",
       {{LaunchSource({'T', kModCtrl | kModAlt}),
         LaunchTargets(LaunchVerb::kRun, u"wt.exe -d %USERPROFILE%"), "Terminal"},
        {LaunchSource({'R', 0}),
         LaunchTargets(LaunchVerb::kRun, u"\"C:\\\u7A0B\u5E8F\\a b.exe\" ^5E \U0001F600\t"), {}},
        {LaunchSource({'H', kModShift}), LaunchTargets(LaunchVerb::kOpen, u"https://example.org/help"), {}},
        {LaunchSource({'E', 0}), LaunchTargets(LaunchVerb::kOpen, u""), {}},
        {LaunchSource({'L', 0}), LaunchTargets(LaunchVerb::kRun, std::u16string(1200, u'x')), {}}}},
      {"launch marks with no known verb keep the chord form",
       "a.exe",
       {{LaunchSource({'A', 0}), {C(3, kModLaunch), C('x', kModLaunch)}, {}},
        {LaunchSource({'B', 0}), {C(1, kModLaunch), C('x', kModText)}, {}},
        {LaunchSource({'C', 0}), {}, {}},
        {C('D', kModLaunch | 0x08), LaunchTargets(LaunchVerb::kRun, u"x"), {}}}},
      {"keys tapped or held: tap times, chords tapped, sources with modifiers, times out of range",
       "a.exe",
       {{TapHoldSource({0x14, 0}), TapHoldTargets({{0x1B, 0}, 0xA2, 0}), "Esc tapped, Ctrl held"},
        {TapHoldSource({0x09, 0}), TapHoldTargets({{0x09, 0}, 0xA4, 150}), {}},
        {TapHoldSource({0x78, 0}), TapHoldTargets({{'Z', kModCtrl | kModShift}, 0xA0, 1}), {}},
        {TapHoldSource({0x5D, kModCtrl}), TapHoldTargets({{0x1B, 0}, 0x11, 65535}), {}},
        {TapHoldSource({0x90, 0}), TapHoldTargets({{0x1B, 0}, 0xB3, 20}), {}}}},
      {"tapped-or-held marks that make no such key keep the chord form",
       "a.exe",
       {{TapHoldSource({'A', 0}), {C('B', kModTapHold), C('C', kModTapHold)}, {}},
        {TapHoldSource({'B', 0}), {C('B', kModTapHold | 0x08), C('C', kModTapHold), C(0, kModTapHold)}, {}},
        {TapHoldSource({'C', 0}), {C(0, kModTapHold), C('C', kModTapHold), C(0, kModTapHold)}, {}},
        {TapHoldSource({'D', 0x10}), TapHoldTargets({{'B', 0}, 'C', 0}), {}},
        {C('E', kModHeld), TapHoldTargets({{'B', 0}, 'C', 0}), {}}}},
      {"two steps: both with Ctrl, the second without, no chords, other bits, odd steps",
       "a.exe",
       {TwoStepMapping({{'K', kModCtrl}, {'C', kModCtrl}}, {C(0x24), C(0x23, kModShift)},
                       "Comment the line"),
        TwoStepMapping({{'K', kModCtrl}, {'C', 0}}, {C(0x23)}, {}),
        TwoStepMapping({{'K', kModCtrl}, {'U', kModCtrl | kModShift}}, {}, {}),
        TwoStepMapping({{'Q', kModAlt | 0x08}, {0xA2, 0x10}}, {C('X', kModTwoStep)}, {}),
        {C('W', kModTwoStep), {C('X')}, {}},             // the second step unmarked
        {C('V', kModCtrl), {C('X', kModTwoStep)}, {}},   // the source unmarked
        {C('T', kModTwoStep), {}, {}}}},
      {"repeated source chords keep their order", "a.exe",
       {{C('A', 2), {C('X')}, "second"}, {C('A', 2), {C('Y')}, "first"}, {C('A', 1), {}, {}}}},
  };
}

// Export, import again, and the encoder's bytes: the same scheme, the same file.
TEST_F(Gbk, EveryKindOfSchemeRoundTripsToTheEncodersBytes) {
  for (const SchemeCase& c : RoundTripCases()) {
    SCOPED_TRACE(c.name);
    const auto original = EncodeSchemeBytes(c.applicationPath, c.mappings);
    ASSERT_FALSE(original.empty());
    // The file as the reader gives it back, in file order.
    const SchemeImage image(original);
    std::vector<KeyMapping> loaded(static_cast<std::size_t>(image.MappingCount()));
    for (std::int32_t i = 0; i < image.MappingCount(); ++i) ASSERT_TRUE(image.ReadMapping(i, loaded[i]));

    const std::string text = ExportSchemeText(image.ApplicationPath(), loaded, cp_);
    ParsedScheme parsed;
    std::vector<TextError> errors;
    ParseSchemeText(text, cp_, parsed, errors);
    ASSERT_TRUE(errors.empty()) << errors[0].line << ":" << errors[0].column << " "
                                << errors[0].message << "\n" << text;
    EXPECT_EQ(parsed.applicationPath, c.applicationPath);
    EXPECT_EQ(parsed.mappings, loaded) << text;
    EXPECT_EQ(EncodeSchemeBytes(parsed.applicationPath, parsed.mappings), original) << text;
    EXPECT_EQ(ExportSchemeText(parsed.applicationPath, parsed.mappings, cp_), text);
  }
}

TEST_F(Gbk, TheExampleNotepadSchemeReadsAsTheReadmeShowsIt) {
  const std::vector<KeyMapping> mappings = {
      {C('D', kModCtrl), {C(0x23), C(0x24, kModShift), C(0x25, kModShift), C(0x2E)},
       "Delete the current line"},
      {C('D', kModCtrl | kModShift),
       {C(0x24), C(0x23, kModShift), C('C', kModCtrl), C(0x23), C(0x0D), C('V', kModCtrl)},
       "Duplicate the current line"},
      {C('L', kModCtrl), {C(0x24), C(0x23, kModShift)}, "Select the line"},
      {C(0x71), {C(0x24, kModCtrl)}, "Go to the top"},
  };
  const auto bytes = EncodeSchemeBytes("notepad.exe", mappings);
  const SchemeImage image(bytes);
  std::vector<KeyMapping> loaded(4);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(image.ReadMapping(i, loaded[i]));
  EXPECT_EQ(ExportSchemeText(image.ApplicationPath(), loaded, cp_),
            "# Tavrel scheme\n"
            "application \"notepad.exe\"\n"
            "\n"
            "Ctrl+D = End, Shift+Home, Shift+\u2190, Delete \"Delete the current line\"\n"
            "Ctrl+Shift+D = Home, Shift+End, Ctrl+C, End, Enter, Ctrl+V \"Duplicate the current "
            "line\"\n"
            "Ctrl+L = Home, Shift+End \"Select the line\"\n"
            "F2 = Ctrl+Home \"Go to the top\"\n");
}

// Held remaps, texts, programs and addresses as a person writes them, and the one text export
// gives them; the faults of every kind's line.
TEST_F(Gbk, HeldRemapsTextsAndLaunchesReadAndWriteAsTheReadmeShowsThem) {
  const std::string written =
      "application \"notepad.exe\"\n"
      "caps lock = held left ctrl \"Caps Lock as Ctrl\"\n"
      "Right Alt = HELD Right Win\n"
      "Ctrl+Shift+M = text \"Kind regards,^0A\u5F20\u4F1F\" \"Signs a mail\"\n"
      "Ctrl+Alt+E = Text\"\U0001F600^u00a0\" # a comment\n"
      "Ctrl+Alt+T = run \"wt.exe -d %USERPROFILE%\"\n"
      "ctrl+alt+h = OPEN \"https://example.org/help\" \"Help\"\n"
      "F9 = Run\"C:\\\u0E01\\x.exe\" # a command holds what the code page cannot\n"
      "caps lock = TAP esc, Held left ctrl\n"
      "F10 = Tap Ctrl+Z , HELD Left Shift  AFTER 150 MS\"Undo tapped\"\n"
      "ctrl+k ,ctrl+c= Home, Shift+End \"Comment the line\"\n"
      "Ctrl+K, C = End\n";
  ParsedScheme parsed;
  std::vector<TextError> errors;
  ParseSchemeText(written, cp_, parsed, errors);
  ASSERT_TRUE(errors.empty()) << errors[0].line << ":" << errors[0].column << " "
                              << errors[0].message;
  const std::vector<KeyMapping> expected = {
      {C(0x14, kModHeld), {C(0xA2, kModHeld)}, "Caps Lock as Ctrl"},
      {C(0xA5, kModHeld), {C(0x5C, kModHeld)}, {}},
      {C('M', kModText | kModCtrl | kModShift), TextTargets(u"Kind regards,\n\u5F20\u4F1F"),
       "Signs a mail"},
      {C('E', kModText | kModCtrl | kModAlt), TextTargets(u"\U0001F600\u00A0"), {}},
      {LaunchSource({'T', kModCtrl | kModAlt}),
       LaunchTargets(LaunchVerb::kRun, u"wt.exe -d %USERPROFILE%"), {}},
      {LaunchSource({'H', kModCtrl | kModAlt}),
       LaunchTargets(LaunchVerb::kOpen, u"https://example.org/help"), "Help"},
      {LaunchSource({0x78, 0}), LaunchTargets(LaunchVerb::kRun, u"C:\\\u0E01\\x.exe"), {}},
      {TapHoldSource({0x14, 0}), TapHoldTargets({{0x1B, 0}, 0xA2, 0}), {}},
      {TapHoldSource({0x79, 0}), TapHoldTargets({{'Z', kModCtrl}, 0xA0, 150}), "Undo tapped"},
      TwoStepMapping({{'K', kModCtrl}, {'C', kModCtrl}}, {C(0x24), C(0x23, kModShift)},
                     "Comment the line"),
      TwoStepMapping({{'K', kModCtrl}, {'C', 0}}, {C(0x23)}, {}),
  };
  EXPECT_EQ(parsed.mappings, expected);
  for (const KeyMapping& m : expected) {
    EXPECT_TRUE(IsHeldMapping(m) + IsTextMapping(m) + IsLaunchMapping(m) + IsTapHoldMapping(m) +
                    TwoStepActs(m) == 1);
  }
  EXPECT_EQ(ExportSchemeText(parsed.applicationPath, parsed.mappings, cp_),
            "# Tavrel scheme\n"
            "application \"notepad.exe\"\n"
            "\n"
            "Caps Lock = held Left Ctrl \"Caps Lock as Ctrl\"\n"
            "Right Alt = held Right Win\n"
            "Ctrl+Shift+M = text \"Kind regards,^0A\u5F20\u4F1F\" \"Signs a mail\"\n"
            "Ctrl+Alt+E = text \"\U0001F600\u00A0\"\n"
            "Ctrl+Alt+T = run \"wt.exe -d %USERPROFILE%\"\n"
            "Ctrl+Alt+H = open \"https://example.org/help\" \"Help\"\n"
            "F9 = run \"C:\\\u0E01\\x.exe\"\n"
            "Caps Lock = tap Esc, held Left Ctrl\n"
            "F10 = tap Ctrl+Z, held Left Shift after 150 ms \"Undo tapped\"\n"
            "Ctrl+K, Ctrl+C = Home, Shift+End \"Comment the line\"\n"
            "Ctrl+K, C = End\n");

  // A text holds what the code page cannot: it is stored as UTF-16, unlike a description.
  ParseSchemeText("A = text \"\u0E01\"\n", cp_, parsed, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(parsed.mappings[0].targets, TextTargets(u"\u0E01"));

  const struct {
    const char* line;
    int column;
    const char* words;
  } faults[] = {
      {"Caps Lock = held Ctrl, Alt", 22, "one target key"},
      {"Caps Lock = held Ctrl+A", 18, "without modifiers"},
      {"Caps Lock = held", 17, "key name is missing"},
      {"Caps Lock = held Bogus", 18, "unknown key name 'Bogus'"},
      {"Ctrl+M = text Kind", 15, "the text in quotes"},
      {"Ctrl+M = text \"open", 15, "no closing quote"},
      {"Ctrl+M = text \"^uD8\"", 16, "u and four"},
      {"Ctrl+M = text \"x\" \"d\" y", 23, "unexpected text"},
      {"Ctrl+M = text \"x\", A", 18, "unexpected text"},
      {"Ctrl+R = run wt.exe", 14, "the command line in quotes after 'run'"},
      {"Ctrl+R = open", 14, "the address in quotes after 'open'"},
      {"Ctrl+R = run \"wt.exe", 14, "no closing quote"},
      {"Ctrl+R = run \"wt.exe\", A", 22, "unexpected text"},
      {"Ctrl+R = runner", 10, "unknown key name"},
      {"Caps Lock = tap Esc", 20, "', held'"},
      {"Caps Lock = tap Esc, Left Ctrl", 22, "expected 'held'"},
      {"Caps Lock = tap Esc, held Ctrl+A", 27, "without modifiers"},
      {"Caps Lock = tap Mod0x08+Esc, held A", 17, "Shift, Ctrl and Alt only"},
      {"Caps Lock = tap Esc, held A after", 34, "the tap time in ms"},
      {"Caps Lock = tap Esc, held A after 0 ms", 35, "the tap time in ms"},
      {"Caps Lock = tap Esc, held A after 70000 ms", 35, "the tap time in ms"},
      {"Caps Lock = tap Esc, held A after 150", 38, "expected 'ms'"},
      {"Caps Lock = tap Esc, held A after 150 ms x", 42, "unexpected text"},
      {"Ctrl+K, Ctrl+C, Ctrl+U = Home", 15, "at most two steps"},
      {"Ctrl+K, = Home", 8, "key name is missing"},
      {"Ctrl+K, Ctrl+C = held A", 18, "chords as its targets"},
      {"Ctrl+K, Ctrl+C = text \"x\"", 18, "chords as its targets"},
      {"Ctrl+K, Ctrl+C = tap Esc, held A", 18, "chords as its targets"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.line);
    errors.clear();
    ParseSchemeText(std::string(f.line) + "\n", cp_, parsed, errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].column, f.column) << errors[0].message;
    EXPECT_NE(errors[0].message.find(f.words), std::string::npos) << errors[0].message;
  }
}

// What check says of a program or an address: an empty one, one too long, and a program that
// is not found now, which is a warning (PATH may differ when the chord is pressed).
TEST_F(Gbk, CheckNamesEmptyAndLongCommandsAndWarnsOfAProgramNotFound) {
  const EnvironmentLookup lookup = [](const std::string&, std::string&) { return false; };
  std::vector<std::u16string> asked;
  const ProgramLookup programs = [&](const std::u16string& command) {
    asked.push_back(command);
    return command.starts_with(u"nowhere") ? ProgramFound::kNotFound : ProgramFound::kFound;
  };
  const std::string ok = "application \"a.exe\"\n";
  const struct {
    const char* name;
    std::string text;
    const char* words;
    bool warning;
    int line = 2;
  } cases[] = {
      {"empty command", ok + "A = run \"\"\n", "command line is empty", false},
      {"blank command", ok + "A = run \" \"\n", "command line is empty", false},
      {"empty address", ok + "A = open \"\"\n", "address is empty", false},
      {"too long", ok + "A = run \"" + std::string(1001, 'x') + "\"\n", "1001 characters long",
       false},
      {"not found", ok + "A = run \"nowhere.exe -x\"\n", "warning: the program of", true},
      {"unknown verb", ok + "Mod0xC000+A = Mod0xC000+0x03, Mod0xC000+X\n", "launch verb 3", false},
      {"a launch and the plain chord", ok + "Ctrl+M = open \"x\"\nCtrl+M = text \"y\"\n",
       "only line 2 acts", false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Finding> findings;
    CheckSchemeText(c.text, cp_, lookup, findings, programs);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, c.line);
    EXPECT_EQ(findings[0].warning, c.warning);
    EXPECT_NE(findings[0].message.find(c.words), std::string::npos) << findings[0].message;
  }
  std::vector<Finding> none;
  asked.clear();
  CheckSchemeText(ok + "A = run \"wt.exe\"\nB = open \"nowhere\"\nC = run \"" +
                      std::string(1000, 'x') + "\"\n",
                  cp_, lookup, none, programs);
  EXPECT_TRUE(none.empty()) << none[0].message;
  EXPECT_EQ(asked.size(), 2u) << "only a run's program is looked for, not an address";
}

// Each chord's canonical text names it alone: parsing it gives the chord back.
// A text as PowerShell 5.1 writes "export A.kbs > A.txt": UTF-16 with its byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

TEST_F(Gbk, AUtf16TextWithItsByteOrderMarkReadsAsItsUtf8) {
  // 删除当前行, and a character beyond the BMP that GBK lacks on line 3
  const std::u16string good =
      u"# Tavrel scheme\r\napplication \"C:\\\u7a0b\u5e8f\\a.exe\"\r\n"
      u"Ctrl+D = Home \"\u5220\u9664\u5f53\u524d\u884c\"\r\n";
  const std::string utf8 =
      "# Tavrel scheme\r\napplication \"C:\\\xE7\xA8\x8B\xE5\xBA\x8F\\a.exe\"\r\n"
      "Ctrl+D = Home \"\xE5\x88\xA0\xE9\x99\xA4\xE5\xBD\x93\xE5\x89\x8D\xE8\xA1\x8C\"\r\n";
  ParsedScheme expected;
  std::vector<TextError> errors;
  ParseSchemeText(utf8, cp_, expected, errors);
  ASSERT_TRUE(errors.empty());
  ASSERT_EQ(expected.mappings.size(), 1u);

  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    errors.clear();
    ParsedScheme parsed;
    ParseSchemeText(Utf16(good, bigEndian), cp_, parsed, errors);
    EXPECT_TRUE(errors.empty()) << errors[0].line << ":" << errors[0].message;
    EXPECT_EQ(parsed.applicationPath, expected.applicationPath);
    EXPECT_EQ(parsed.mappings, expected.mappings);
    EXPECT_EQ(parsed.mappingLines, std::vector<int>{3});
  }

  // Broken UTF-16 is named at its line and column, never read as something else.
  const struct {
    const char* name;
    std::string bytes;
    int line, column;
  } broken[] = {
      {"a lone high surrogate", Utf16(u"F2 = Home\nF3 = End \"a\xD800\"\n", false), 2, 12},
      {"a lone low surrogate", Utf16(u"F3 = End \"\xDC00\"\n", true), 1, 11},
      {"an odd last byte", Utf16(u"F2 = Home\nF3 = End\n", false) + "\xAA", 3, 1},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    errors.clear();
    ParsedScheme parsed;
    ParseSchemeText(b.bytes, cp_, parsed, errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, b.line) << errors[0].message;
    EXPECT_EQ(errors[0].column, b.column) << errors[0].message;
  }
}

TEST(ChordText, EveryKeyCodeAndModifierWordComesBack) {
  std::vector<std::uint16_t> codes;
  for (unsigned vk = 0; vk < 0x200; ++vk) codes.push_back(static_cast<std::uint16_t>(vk));
  codes.push_back(0xFFFF);
  for (std::uint16_t vk : codes) {
    for (std::uint16_t m : {0x00, 0x07, 0x08, 0x05, 0xFFFF}) {
      const KeyChord chord{vk, m};
      const std::string text = ChordToSchemeText(chord);
      KeyChord back;
      std::string error;
      std::size_t offset = 0;
      ASSERT_TRUE(ParseChordText(text, back, error, offset)) << text << ": " << error;
      ASSERT_EQ(back, chord) << text;
    }
  }
}

TEST(ChordText, PeopleMaySpellChordsInOtherWays) {
  const struct {
    const char* text;
    KeyChord chord;
  } cases[] = {
      {"Ctrl+Left", {0x25, kModCtrl}},        {"Ctrl+\u2190", {0x25, kModCtrl}},
      {"alt+shift+ctrl+f5", {0x74, 7}},       {" Shift + Page Up ", {0x21, kModShift}},
      {"PageDown", {0x22, 0}},                {"num3", {0x63, 0}},
      {"Escape", {0x1B, 0}},                  {"a", {'A', 0}},
      {"Mod0x8+Ctrl+0x41", {'A', 0x0A}},      {"0x0000fF", {0xFF, 0}},
      {"Ctrl+Alt+Cancel", {0x03, 6}},         {"ctrl+break", {0x03, kModCtrl}},
  };
  for (const auto& c : cases) {
    KeyChord chord;
    std::string error;
    std::size_t offset = 0;
    EXPECT_TRUE(ParseChordText(c.text, chord, error, offset)) << c.text << ": " << error;
    EXPECT_EQ(chord, c.chord) << c.text;
  }
}

// Windows reports Pause pressed with Ctrl as VK_CANCEL: the chord the hook sees has a name.
TEST(ChordText, PauseWithCtrlHeldIsWrittenAsBreak) {
  EXPECT_EQ(ChordToSchemeText({0x03, kModCtrl | kModAlt}), "Ctrl+Alt+Break");
  EXPECT_EQ(ChordToSchemeText({0x13, kModCtrl | kModAlt}), "Ctrl+Alt+Pause");
}

// What check reports for bad texts, each on its line and, for syntax, its column.
TEST_F(Gbk, CheckNamesTheLineOfEveryBadInput) {
  const std::map<std::string, std::string> env = {{"WINDIR", "C:\\windows"},
                                                  {"LONG", std::string(200, 'y')}};
  const EnvironmentLookup lookup = [&](const std::string& name, std::string& value) {
    const auto it = env.find(name);
    if (it == env.end()) return false;
    value = it->second;
    return true;
  };
  const std::string ok = "application \"C:\\a.exe\"\n";
  const struct {
    const char* name;
    std::string text;
    int line;
    int column;  // 0: not a syntax error
    const char* words;
  } cases[] = {
      {"unknown key", ok + "Ctrl+Foo = A\n", 2, 6, "unknown key name 'Foo'"},
      {"unknown target key", ok + "A = B, Bogus\n", 2, 8, "unknown key name 'Bogus'"},
      {"key before a modifier", ok + "A+Ctrl = B\n", 2, 1, "is a key, not a modifier"},
      {"no '='", ok + "\n# note\nCtrl+A B\n", 4, 9, "expected '='"},
      {"missing key", ok + "Ctrl+ = B\n", 2, 6, "missing after '+'"},
      {"dangling comma", ok + "A = B,\n", 2, 7, "expected a chord after ','"},
      {"open quote", ok + "A = B \"oops\n", 2, 7, "no closing quote"},
      {"bad caret", ok + "A = B \"x^G1\"\n", 2, 9, "two hexadecimal digits"},
      {"text after the description", ok + "A = B \"x\" C\n", 2, 11, "unexpected text"},
      {"character GBK lacks", ok + "A = B \"\u0E01\"\n", 2, 8, "cannot be written in code page 936"},
      {"not UTF-8", ok + "A = B \"\xC3\"\n", 2, 8, "not UTF-8"},
      {"second application line", ok + "application \"b.exe\"\n", 2, 1, "first is line 1"},
      {"repeated modifier", ok + "Ctrl+ctrl+A = B\n", 2, 6, "written twice"},
      {"Mod with a named bit", ok + "Mod0x01+A = B\n", 2, 1, "write those by name"},
      {"repeated source chord", ok + "Ctrl+A = B\n\nctrl+a = C\n", 4, 0,
       "same source chord as line 2"},
      {"extra modifier bits", ok + "Mod0x08+A = B\n", 2, 0, "modifier bits 0x08"},
      {"held source with a modifier", ok + "Ctrl+Caps Lock = held Esc\n", 2, 0,
       "one key without modifiers"},
      {"Number Lock held", ok + "Number Lock = held Esc\n", 2, 0, "Windows toggles it"},
      {"Scroll Lock held", ok + "Scroll Lock = held Esc\n", 2, 0, "Windows toggles it"},
      {"a held modifier of neither hand", ok + "Ctrl = held Esc\n", 2, 0, "write the hand"},
      {"empty text", ok + "Ctrl+M = text \"\"\n", 2, 0, "the text is empty"},
      {"text too long", ok + "Ctrl+M = text \"" + std::string(1001, 'x') + "\"\n", 2, 0,
       "1001 characters long"},
      {"text and chords", ok + "Mod0x8000+Ctrl+M = Mod0x8000+0x41, B\n", 2, 0,
       "a text target mixed with chords"},
      {"text units among chords", ok + "Ctrl+M = B, Mod0x8000+0x41\n", 2, 0,
       "replayed as chords"},
      {"held with two targets", ok + "Mod0x4000+A = Mod0x4000+B, Mod0x4000+C\n", 2, 0,
       "exactly one target key"},
      {"a text's source and the plain chord", ok + "Ctrl+M = B\nCtrl+M = text \"x\"\n", 3, 0,
       "same source chord as line 2"},
      {"a held source and the plain key", ok + "Caps Lock = held Esc\nCaps Lock = A\n", 3, 0,
       "same source chord as line 2"},
      {"tapped or held, with a modifier", ok + "Ctrl+Caps Lock = tap Esc, held Left Ctrl\n", 2, 0,
       "one key without modifiers"},
      {"a tap time too short", ok + "Caps Lock = tap Esc, held Left Ctrl after 49 ms\n", 2, 0,
       "the tap time is 49 ms"},
      {"a tap time too long", ok + "Caps Lock = tap Esc, held Left Ctrl after 1001 ms\n", 2, 0,
       "the tap time is 1001 ms"},
      {"Number Lock tapped or held", ok + "Number Lock = tap Esc, held Left Ctrl\n", 2, 0,
       "Windows toggles it"},
      {"Scroll Lock tapped or held", ok + "Scroll Lock = tap Esc, held Left Ctrl\n", 2, 0,
       "Windows toggles it"},
      {"tapped or held, after a held remap: the held remap acts",
       ok + "Caps Lock = held Esc\nCaps Lock = tap Esc, held A\n", 3, 0, "only line 2 acts"},
      {"a chord before a key tapped or held: that key acts",
       ok + "F9 = B\nF9 = tap Esc, held A\n", 3, 0, "only this one acts"},
      {"repeated chord: the first acts", ok + "Ctrl+A = B\nCtrl+A = C\n", 3, 0,
       "line 2: only line 2 acts"},
      {"a text before the plain chord: the chord acts", ok + "Ctrl+M = text \"x\"\nCtrl+M = B\n",
       3, 0, "line 2: only this one acts"},
      {"the plain key before a held source: the held remap acts",
       ok + "Caps Lock = A\nCaps Lock = held Esc\n", 3, 0, "only this one acts"},
      {"a first step that is a chord of its own", ok + "Ctrl+K = B\nCtrl+K, Ctrl+C = D\n", 3, 0,
       "Ctrl+K is a first step here and a mapping of its own on line 2"},
      {"a first step that is a held key", ok + "F9, C = D\nF9 = held Left Ctrl\n", 2, 0,
       "a mapping of its own on line 3: a chord is one or the other in a scheme; only line 3"},
      {"the same two steps", ok + "Ctrl+K, C = B\nCtrl+K, C = D\n", 3, 0,
       "same source chord as line 2"},
      {"a step of a modifier alone", ok + "Ctrl+K, Left Shift = D\n", 2, 0,
       "ends with Left Shift: a step ends with a key other than"},
      {"a step with other bits", ok + "Ctrl+K, Mod0x08+C = D\n", 2, 0, "modifier bits 0x08"},
      {"empty path", "application \"\"\nA = B\n", 1, 0, "application path is empty"},
      {"no application line", "A = B\n", 0, 0, "application path is empty"},
      {"path too long", "application \"" + std::string(255, 'x') + "\"\n", 1, 0,
       "255 bytes long"},
      {"undefined variable", "application \"%NOPE%\\a.exe\"\n", 1, 0, "%NOPE%, which is not defined"},
      {"expansion too long", "application \"%LONG%" + std::string(100, 'x') + "\"\n", 1, 0,
       "once %LONG% is expanded"},
      {"relative path", "application \"Tools\\notepad.exe\"\n", 1, 0, "neither a full path"},
      {"drive without a folder", "application \"C:notepad.exe\"\n", 1, 0, "neither a full path"},
      {"wildcard in a name", "application \"*.exe\"\n", 1, 0, "only \"*\" alone"},
      {"wildcard in a path", "application \"C:\\Tools\\?.exe\"\n", 1, 0, "only \"*\" alone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Finding> findings;
    CheckSchemeText(c.text, cp_, lookup, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, c.line);
    EXPECT_EQ(findings[0].column, c.column);
    EXPECT_NE(findings[0].message.find(c.words), std::string::npos) << findings[0].message;
  }
  std::vector<Finding> none;
  CheckSchemeText("# fine\r\napplication \"%WINDIR%\\a.exe\" # trailing\r\nA = B\r\n", cp_, lookup,
                  none);
  EXPECT_TRUE(none.empty()) << none[0].message;
  CheckSchemeText(ok + "Caps Lock = held Left Ctrl\nRight Win = held Volume Mute\n"
                       "Ctrl+M = text \"" + std::string(1000, 'x') + "\"\nCtrl+Shift+M = B\n"
                       "Tab = tap Tab, held Left Alt after 50 ms\nF9 = tap Ctrl+Z, held Left Shift "
                       "after 1000 ms\nApps = tap Esc, held Right Ctrl\n"
                       "Ctrl+K, Ctrl+C = Home\nCtrl+K, C = End\nCtrl+J, Ctrl+C = B\n",
                  cp_, lookup, none);
  EXPECT_TRUE(none.empty()) << none[0].message;
  // A held Windows key acts, but Windows ignores it for Win+L and Ctrl+Alt+Del: a note, no
  // problem; the Windows key as a source is no such case.
  std::vector<Finding> notes;
  CheckSchemeText(ok + "Right Alt = held Left Win\nCaps Lock = held Right Win\n"
                       "Left Win = held Left Ctrl\n",
                  cp_, lookup, notes);
  ASSERT_EQ(notes.size(), 2u);
  for (const Finding& f : notes) {
    EXPECT_TRUE(f.note);
    EXPECT_NE(f.message.find("Win+L"), std::string::npos) << f.message;
    EXPECT_NE(f.message.find("Ctrl+Alt+Del"), std::string::npos) << f.message;
  }
  EXPECT_EQ(notes[0].line, 2);
  for (const char* app : {"notepad.exe", "*", "C:\\Tools\\Edit.exe", "\\\\server\\share\\x.exe",
                          "Z:/tmp/probe.exe"}) {
    CheckSchemeText("application \"" + std::string(app) + "\"\nA = B\n", cp_, lookup, none);
    EXPECT_TRUE(none.empty()) << app << ": " << (none.empty() ? "" : none[0].message);
  }
}

TEST(CheckBytes, DamagedSchemeFilesAreNamedAsSuch) {
  const EnvironmentLookup lookup = [](const std::string&, std::string&) { return false; };
  auto good = EncodeSchemeBytes("a.exe", {{C('A'), {C('B')}, "d"}, {C('C'), {}, {}}});
  auto version2 = good;
  version2[0] = 2;
  auto bigCount = good;
  bigCount[259] = 9;
  auto badOffset = good;
  badOffset[263 + 4] = 0xF0;
  auto unsorted = EncodeSchemeBytes("a.exe", {{C('A'), {}, {}}, {C('C'), {}, {}}});
  std::swap(unsorted[263], unsorted[271]);  // the two records' vk, bodies alike
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* words;
  } cases[] = {
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 100), "shorter than"},
      {"version 2", version2, "version 2"},
      {"count beyond the file", bigCount, "does not fit"},
      {"body outside", badOffset, "body of mapping 1"},
      {"records out of order", unsorted, "out of order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Finding> findings;
    CheckSchemeBytes(std::string(c.bytes.begin(), c.bytes.end()), lookup, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].message.find(c.words), std::string::npos) << findings[0].message;
  }
  std::vector<Finding> none;
  CheckSchemeBytes(std::string(good.begin(), good.end()), lookup, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace

namespace {

// The commands over files in memory, with a GBK code page and no windows.
class FakePlatform final : public ToolPlatform {
 public:
  FakePlatform() { codePage.Open(936); }
  const char* ProgramName() const override { return "tavrel-scheme"; }
  bool TakesCodePageOption() const override { return true; }
  const CodePage* OpenCodePage(int number, std::string& error) override {
    if (number == 0 || number == 936) return &codePage;
    error = "no code page " + std::to_string(number);
    return nullptr;
  }
  bool ProgramPath(const std::string& argument, const CodePage& cp, std::string& path,
                   std::string&) override {
    return cp.FromUtf8(argument, path);
  }
  bool ReadFile(const std::string& path, std::string& bytes, std::string& error) override {
    const auto it = files.find(path);
    if (it == files.end()) return error = "no such file", false;
    bytes = it->second;
    return true;
  }
  bool Exists(const std::string& path) override { return files.count(path) != 0; }
  // A folder is a prefix "NAME/" of the files' names.
  bool IsFolder(const std::string& path) override {
    const std::string prefix = path + "/";
    for (const auto& [name, bytes] : files) {
      if (name.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  LeadBytePredicate LeadBytes() const override { return nullptr; }
  bool WriteTextFile(const std::string& path, const std::string& text, std::string&) override {
    files[path] = text;
    return true;
  }
  bool SaveScheme(const std::string& path, const std::string& app,
                  const std::vector<KeyMapping>& mappings, std::string&) override {
    const auto bytes = EncodeSchemeBytes(app, mappings);
    files[path] = std::string(bytes.begin(), bytes.end());
    return true;
  }
  bool Environment(const std::string&, std::string&) override { return false; }
  std::string DefaultSchemeFolder() override { return "S/"; }
  std::string SchemeFolder(const std::string& given) override { return given + "/"; }
  std::string FolderFile(const std::string& folder, const std::string& name) override {
    return folder + name;
  }
  std::vector<std::string> ListSchemeFiles(const std::string& folder) override {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
      if (name.rfind(folder, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".kbs")
        names.push_back(name.substr(folder.size()));
    }
    return names;
  }
  // The library's look-up over the folder's Schemes.lst, when there is one.
  bool FindScheme(const std::string& folder, const std::string& program, std::string& scheme,
                  IndexMatch& match) override {
    const auto it = files.find(folder + kSchemeIndexName);
    if (it == files.end()) return false;
    char found[kIndexFieldSize];
    if (!FindInIndexImage(reinterpret_cast<const std::uint8_t*>(it->second.data()),
                          it->second.size(), program, found, &match)) {
      return false;
    }
    scheme = found;
    return true;
  }
  // "S/" is a scheme folder: an import there rebuilds its index from its files.
  IndexRebuild RebuildIndexOf(const std::string& file, std::string& index,
                              std::string& error) override {
    if (file.rfind("S/", 0) != 0) return IndexRebuild::kNotSchemeFolder;
    index = "S/" + std::string(kSchemeIndexName);
    return RebuildIndex("S/", error) ? IndexRebuild::kRebuilt : IndexRebuild::kFailed;
  }
  bool ListApps(std::vector<App>&) override { return false; }
  bool RebuildIndex(const std::string& folder, std::string&) override {
    std::vector<IndexRecord> records = SchemeFolderRecords(*this, folder);
    SortIndexRecords(records);
    const auto bytes = EncodeIndex(records);
    files[folder + kSchemeIndexName] = std::string(bytes.begin(), bytes.end());
    return true;
  }
  bool TypingChord(char32_t, KeyChord&) override { return false; }

  IconvCodePage codePage;
  std::map<std::string, std::string> files;
};

TEST(ToolCommandLine, OptionsStandAnywhereAndExitCodesTellWhatHappened) {
  const std::string text = "application \"C:\\a.exe\"\nCtrl+D = Home\n";
  const auto kbs = EncodeSchemeBytes("C:\\a.exe", {{C('D', kModCtrl), {C(0x24)}, {}}});
  const struct {
    std::vector<std::string> args;
    int code;
    const char* written;  // a file that must then hold the scheme's bytes, or null
  } cases[] = {
      {{"import", "a.txt", "-o", "x.kbs"}, 0, "x.kbs"},
      {{"-o", "y.kbs", "import", "a.txt"}, 0, "y.kbs"},
      {{"import", "--force", "-o", "old.kbs", "a.txt"}, 0, "old.kbs"},
      {{"import", "a.txt", "-o", "old.kbs"}, 1, nullptr},
      {{"import", "bad.txt", "-o", "z.kbs"}, 1, nullptr},
      {{"import", "a.txt"}, 2, nullptr},
      {{"export", "old.kbs", "--force"}, 2, nullptr},
      {{"export"}, 2, nullptr},
      {{"frob"}, 2, nullptr},
      {{}, 2, nullptr},
      {{"check", "--bogus", "a.txt"}, 2, nullptr},
      {{"check", "a.txt", "--codepage", "12345"}, 2, nullptr},
      {{"--help", "check"}, 0, nullptr},
      {{"check", "a.txt", "x.kbs"}, 1, nullptr},  // x.kbs does not exist
      {{"check", "--codepage", "936", "a.txt"}, 0, nullptr},
      {{"check", "win.txt"}, 0, nullptr},  // a note alone is no problem
      {{"which", "C:\\a.exe"}, 1, nullptr},
      {{"apps"}, 2, nullptr},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.files = {{"a.txt", text},
                      {"bad.txt", "Ctrl+Nope = A\n"},
                      {"old.kbs", "old"},
                      {"win.txt", "application \"C:\\a.exe\"\nRight Alt = held Left Win\n"}};
    std::string out, err, joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(RunSchemeTool(c.args, platform, out, err), c.code) << out << err;
    if (c.code == 2) {
      EXPECT_EQ(err.rfind("tavrel-scheme: ", 0), 0u) << "a message says why";
    }
    if (c.code == 1) {
      EXPECT_FALSE((out + err).empty()) << "a problem is named";
    }
    if (c.args.size() == 2 && c.args[1] == "win.txt") {
      EXPECT_EQ(out.find("win.txt: no problem found\n"), 0u) << out;
      EXPECT_NE(out.find("win.txt:2: note: Right Alt: "), std::string::npos) << out;
    }
    if (c.written) {
      EXPECT_EQ(platform.files[c.written], std::string(kbs.begin(), kbs.end()));
    }
    if (c.code != 0 || !c.written) {
      EXPECT_EQ(platform.files["old.kbs"], "old") << "a refused command keeps the old file";
    }
  }
}

TEST(ToolCheckFolder, NamesSchemesForOneProgramAndTheOneInForce) {
  auto kbs = [](const std::string& app) {
    const auto bytes = EncodeSchemeBytes(app, {{C('D', kModCtrl), {C(0x24)}, {}}});
    return std::string(bytes.begin(), bytes.end());
  };
  FakePlatform platform;
  platform.files = {{"S/b-notepad.kbs", kbs("notepad.exe")},
                    {"S/a-notepad.kbs", kbs("NOTEPAD.EXE")},
                    {"S/c-every.kbs", kbs("*")},
                    {"S/d-every.kbs", kbs("*")},
                    {"S/e-every.kbs", kbs("*")},
                    {"S/path.kbs", kbs("C:\\Tools\\notepad.exe")},  // another form: no clash
                    {"S/Schemes.lst", "not a scheme file"}};
  std::string out, err;
  EXPECT_EQ(RunSchemeTool({"check", "S"}, platform, out, err), 1) << out << err;
  EXPECT_EQ(out,
            "S/a-notepad.kbs: no problem found\n"
            "S/b-notepad.kbs: no problem found\n"
            "S/c-every.kbs: no problem found\n"
            "S/d-every.kbs: no problem found\n"
            "S/e-every.kbs: no problem found\n"
            "S/path.kbs: no problem found\n"
            "S: c-every.kbs, d-every.kbs and e-every.kbs are all for * (every other program): "
            "c-every.kbs is in force (its file name comes first)\n"
            "S: a-notepad.kbs and b-notepad.kbs are both for NOTEPAD.EXE: a-notepad.kbs is in "
            "force (its file name comes first)\n");

  platform.files.erase("S/b-notepad.kbs");
  platform.files.erase("S/d-every.kbs");
  platform.files.erase("S/e-every.kbs");
  out.clear();
  EXPECT_EQ(RunSchemeTool({"check", "S"}, platform, out, err), 0) << out << err;
}

std::string Kbs(const std::string& app) {
  const auto bytes = EncodeSchemeBytes(app, {{C('D', kModCtrl), {C(0x24)}, {}}});
  return std::string(bytes.begin(), bytes.end());
}

// An import into a scheme folder names the scheme that the written one keeps from acting, or
// the one that keeps it from acting, and counts either as a problem.
TEST(ToolImportIntoSchemeFolder, SaysWhichSchemeOfTheProgramIsInForce) {
  const struct {
    const char* name;
    const char* target;
    const char* app;
    int code;
    const char* note;  // the line about the other scheme, or null
  } cases[] = {
      {"written after the one there", "S/Editor.kbs", "NotePad.exe", 1,
       "note: Editor.kbs does not act: Basic.kbs is also for notepad.exe and is in force (its "
       "file name comes first)\n"},
      {"written before the one there", "S/A.kbs", "notepad.exe", 1,
       "note: A.kbs takes the place of Basic.kbs, which is also for notepad.exe: A.kbs is in force "
       "(its file name comes first), Basic.kbs no longer acts\n"},
      {"both for every other program", "S/Zed.kbs", "*", 1,
       "note: Zed.kbs does not act: All.kbs is also for * (every other program) and is in force "
       "(its file name comes first)\n"},
      {"another form of the same program is no rival", "S/A.kbs", "C:\\Tools\\notepad.exe", 0,
       nullptr},
      {"outside a scheme folder nothing is compared", "T/A.kbs", "notepad.exe", 0, nullptr},
      {"replacing the one there with --force leaves it alone", "S/Basic.kbs", "notepad.exe", 0,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.files = {{"S/Basic.kbs", Kbs("notepad.exe")}, {"S/All.kbs", Kbs("*")},
                      {"a.txt", std::string("application \"") + c.app + "\"\nCtrl+D = Home\n"}};
    std::string out, err;
    EXPECT_EQ(RunSchemeTool({"import", "a.txt", "-o", c.target, "--force"}, platform, out, err),
              c.code)
        << out << err;
    EXPECT_EQ(platform.files.count(c.target), 1u) << "the scheme is written in any case";
    if (c.note) {
      EXPECT_NE(out.find(c.note), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("note:"), std::string::npos) << out;
    }
  }
}

// which names the schemes of the index that the program would get but for the one in force,
// and a program named without .exe is pointed at the name the system gives it.
TEST(ToolWhich, NamesTheSchemesNotInForceAndTheNameWithItsExtension) {
  FakePlatform platform;
  platform.files = {{"S/Basic.kbs", Kbs("notepad.exe")},
                    {"S/Editor.kbs", Kbs("NOTEPAD.EXE")},
                    {"S/Full.kbs", Kbs("C:\\Win\\notepad.exe")},
                    {"S/Every.kbs", Kbs("*")},
                    {"S/Every2.kbs", Kbs("*")}};
  std::string error;
  ASSERT_TRUE(platform.RebuildIndex("S/", error));
  const struct {
    const char* program;
    int code;
    std::string out;
    const char* errPart;
  } cases[] = {
      {"D:\\notepad.exe", 0,
       "S/Basic.kbs (by program name)\n"
       "  not in force: S/Editor.kbs (by program name): the same application path as the one in "
       "force, whose file name comes first\n",
       nullptr},
      {"C:\\Win\\notepad.exe", 0,
       "S/Full.kbs (by full path)\n"
       "  not in force: S/Basic.kbs (by program name): a scheme by full path comes first\n"
       "  not in force: S/Editor.kbs (by program name): a scheme by full path comes first\n",
       nullptr},
      {"calc.exe", 0,
       "S/Every.kbs (for every other program)\n"
       "  not in force: S/Every2.kbs (for every other program): the same application path as the "
       "one in force, whose file name comes first\n",
       nullptr},
      {"notepad", 0,
       "S/Every.kbs (for every other program)\n"
       "  not in force: S/Every2.kbs (for every other program): the same application path as the "
       "one in force, whose file name comes first\n"
       "hint: the system names a program with its extension: notepad.exe gets S/Basic.kbs (by "
       "program name)\n",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    std::string out, err;
    EXPECT_EQ(RunSchemeTool({"which", c.program, "--folder", "S"}, platform, out, err), c.code)
        << out << err;
    EXPECT_EQ(out, c.out);
  }
  // Without the scheme for every other program, "notepad" has none, and the hint says why.
  platform.files.erase("S/Every.kbs");
  platform.files.erase("S/Every2.kbs");
  ASSERT_TRUE(platform.RebuildIndex("S/", error));
  std::string out, err;
  EXPECT_EQ(RunSchemeTool({"which", "notepad", "--folder", "S"}, platform, out, err), 1);
  EXPECT_NE(err.find("\nhint: the system names a program with its extension: notepad.exe gets "
                     "S/Basic.kbs (by program name)\n"),
            std::string::npos)
      << err;
}

// A copy cut short and a file of text: the index leaves both out, so the good scheme stays in
// force; which and check name each of them and why.
TEST(ToolWhich, DamagedSchemesAreLeftOutOfTheIndexAndNamed) {
  const std::string good = Kbs("notepad.exe");
  FakePlatform platform;
  platform.files = {{"S/Broken.kbs", good.substr(0, good.size() - 2)},
                    {"S/Garbage.kbs", "notepad.exe\r\n" + std::string(300, 'x')},
                    {"S/Notepad.kbs", good}};
  std::string error;
  ASSERT_TRUE(platform.RebuildIndex("S/", error));
  const std::string& index = platform.files["S/Schemes.lst"];
  EXPECT_EQ(IndexRecordCount(reinterpret_cast<const std::uint8_t*>(index.data()), index.size()),
            1)
      << "only Notepad.kbs has a record";
  const std::string leftOut =
      "  left out of the index, so it acts for no program: S/Broken.kbs: damaged: the body of "
      "mapping 1 lies outside the file\n"
      "  left out of the index, so it acts for no program: S/Garbage.kbs: not a scheme file: it "
      "does not begin with a version number (text, perhaps)\n";
  std::string out, err;
  EXPECT_EQ(RunSchemeTool({"which", "C:\\Windows\\notepad.exe", "--folder", "S"}, platform, out,
                          err),
            0)
      << err;
  EXPECT_EQ(out, "S/Notepad.kbs (by program name)\n" + leftOut);
  out.clear();
  EXPECT_EQ(RunSchemeTool({"which", "calc.exe", "--folder", "S"}, platform, out, err), 1);
  EXPECT_NE(err.find(leftOut.substr(0, leftOut.size() - 1)), std::string::npos) << err;

  out.clear();
  EXPECT_EQ(RunSchemeTool({"check", "S"}, platform, out, err), 1);
  EXPECT_EQ(out,
            "S/Broken.kbs: damaged: the body of mapping 1 lies outside the file; the index "
            "leaves it out, so it acts for no program\n"
            "S/Garbage.kbs: not a scheme file: it does not begin with a version number (text, "
            "perhaps); the index leaves it out, so it acts for no program\n"
            "S/Notepad.kbs: no problem found\n")
      << "and no word of two schemes for notepad.exe";
}

}  // namespace
