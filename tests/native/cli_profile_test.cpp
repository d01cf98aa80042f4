// Keyboard Manager profiles into schemes: the reader and converter over a table of profiles, and
// the from-powertoys command over an in-memory scheme folder, its files read back with the
// scheme reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CodePageIconv.h"
#include "KeyboardManagerProfile.h"
#include "SchemeFormat.h"
#include "SchemeIndexFormat.h"
#include "SchemeText.h"
#include "SchemeTool.h"

namespace {

IconvCodePage& Gbk() {
  static IconvCodePage cp;
  static const bool opened = cp.Open(936);
  EXPECT_TRUE(opened);
  return cp;
}

// A scheme written the way a person reads it, in the project's text form.
struct Expected {
  const char* fileName;
  std::string text;  // "application ..." and the mappings
};

// The scheme file bytes of a text: the converter must give exactly these.
std::vector<std::uint8_t> TextBytes(const std::string& text) {
  ParsedScheme parsed;
  std::vector<TextError> errors;
  ParseSchemeText(text, Gbk(), parsed, errors);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].message) << "\n" << text;
  return EncodeSchemeBytes(parsed.applicationPath, parsed.mappings);
}

std::string Shown(const std::vector<std::uint8_t>& bytes) {
  const SchemeImage image(bytes);
  std::vector<KeyMapping> mappings(static_cast<std::size_t>(image.MappingCount()));
  for (std::int32_t i = 0; i < image.MappingCount(); ++i) image.ReadMapping(i, mappings[i]);
  return ExportSchemeText(image.ApplicationPath(), mappings, Gbk());
}

// A layout of another country: é on the 2 key, as on a French keyboard; the rest as US.
bool FrenchE(char32_t c, KeyChord& chord) {
  if (c == U'\u00E9') {
    chord = {'2', 0};
    return true;
  }
  return UsLayoutChord(c, chord);
}

struct ProfileCase {
  const char* name;
  std::string json;
  bool textAsKeys = false;
  CharacterChord layout = UsLayoutChord;
  std::vector<Expected> schemes;
  // Each report as "where: original: part of the reason".
  std::vector<std::string> reports;
  bool handed = false;
};

std::string Lists(const std::string& keys, const std::string& keysToText,
                  const std::string& global, const std::string& perApp,
                  const std::string& globalText, const std::string& perAppText) {
  return "{\"remapKeys\":{\"inProcess\":[" + keys + "]},\"remapKeysToText\":{\"inProcess\":[" +
         keysToText + "]},\"remapShortcuts\":{\"global\":[" + global + "],\"appSpecific\":[" +
         perApp + "]},\"remapShortcutsToText\":{\"global\":[" + globalText +
         "],\"appSpecific\":[" + perAppText + "]}}";
}

std::vector<ProfileCase> Cases() {
  // The remaps for all programs of the first case, as each program's scheme holds them too.
  const std::string globals =
      "Ctrl+C = Ctrl+V\n"
      "Ctrl+Alt+S = text \"A b!^0A\u4F60\u597D\U0001F600\"\n"
      "Caps Lock = held Left Ctrl\n"
      "Right Alt = held Left Win\n"
      "Left Ctrl = held Esc\n"
      "Right Ctrl = held Esc\n"
      "F2 = text \"ok\"\nShift+F2 = text \"ok\"\nCtrl+F2 = text \"ok\"\nCtrl+Shift+F2 = text \"ok\"\n"
      "Alt+F2 = text \"ok\"\nShift+Alt+F2 = text \"ok\"\nCtrl+Alt+F2 = text \"ok\"\n"
      "Ctrl+Shift+Alt+F2 = text \"ok\"\n";
  return {
      {"an empty profile, as Keyboard Manager writes one", Lists("", "", "", "", "", ""), false,
       UsLayoutChord, {}, {}},
      {"every list carried over: single keys held, texts as texts, programs named as processes",
       Lists(R"({"originalKeys":"20","newRemapKeys":"162"},
                {"originalKeys":"165","newRemapKeys":"91"},
                {"originalKeys":"17","newRemapKeys":"27"})",
             R"({"originalKeys":"113","unicodeText":"ok"})",
             R"({"originalKeys":"162;67","exactMatch":true,"operationType":0,"secondKeyOfChord":0,"newRemapKeys":"17;86"})",
             R"({"originalKeys":"163;65","exactMatch":true,"newRemapKeys":"36","targetApp":"chrome"},
                {"originalKeys":"17;67","exactMatch":true,"newRemapKeys":"17;16;67","targetApp":"Chrome"},
                {"originalKeys":"16;112","exactMatch":true,"newRemapKeys":"46","targetApp":"Code.Insiders"},
                {"originalKeys":"17;69","exactMatch":true,"newRemapKeys":"35","targetApp":"Microsoft.Photos"})",
             R"({"originalKeys":"17;18;83","exactMatch":true,"unicodeText":"A b!\r\n\u4F60\u597D\uD83D\uDE00"})",
             R"({"originalKeys":"18;49","exactMatch":true,"unicodeText":"x@","targetApp":"chrome"})"),
       false,
       UsLayoutChord,
       {{"Every other program.kbs", "application \"*\"\n" + globals},
        {"chrome.exe.kbs",
         "application \"chrome.exe\"\n"
         "Ctrl+A = Home\n"
         "Ctrl+C = Ctrl+Shift+C\n"
         "Alt+1 = text \"x@\"\n" +
             globals.substr(globals.find('\n') + 1)},
        {"Code.Insiders.exe.kbs", "application \"Code.Insiders.exe\"\nShift+F1 = Delete\n" + globals},
        {"Microsoft.Photos.exe.kbs",
         "application \"Microsoft.Photos.exe\"\nCtrl+E = End\n" + globals}},
       {},
       true},
      {"exactMatch false: each combination of the modifiers the shortcut does not hold",
       Lists("", "",
             R"({"originalKeys":"18;74","exactMatch":false,"newRemapKeys":"37"},
                {"originalKeys":"17;18;74","exactMatch":true,"newRemapKeys":"36"},
                {"originalKeys":"17;16;18;75","newRemapKeys":"16;35"})",
             "",
             R"({"originalKeys":"17;16;77","unicodeText":"hi"})", ""),
       false,
       UsLayoutChord,
       {{"Every other program.kbs",
         "application \"*\"\n"
         "Alt+J = \u2190\nShift+Alt+J = Shift+\u2190\nCtrl+Shift+Alt+J = Ctrl+Shift+\u2190\n"
         "Ctrl+Alt+J = Home\n"
         "Ctrl+Shift+Alt+K = Shift+End\n"
         "Ctrl+Shift+M = text \"hi\"\nCtrl+Shift+Alt+M = text \"hi\"\n"}},
       {}},
      {"a single key remapped to a shortcut acts with any modifiers held, as there",
       R"({"remapKeys":{"inProcess":[{"originalKeys":"45","newRemapKeys":"17;86"}]}})",
       false,
       UsLayoutChord,
       {{"Every other program.kbs",
         "application \"*\"\n"
         "Insert = Ctrl+V\nShift+Insert = Ctrl+Shift+V\nCtrl+Insert = Ctrl+V\n"
         "Ctrl+Shift+Insert = Ctrl+Shift+V\nAlt+Insert = Ctrl+Alt+V\n"
         "Shift+Alt+Insert = Ctrl+Shift+Alt+V\nCtrl+Alt+Insert = Ctrl+Alt+V\n"
         "Ctrl+Shift+Alt+Insert = Ctrl+Shift+Alt+V\n"}},
       {}},
      {"a text typed as chords of the layout passed in (--text-as-keys)",
       R"({"remapShortcutsToText":{"global":[{"originalKeys":"17;69","exactMatch":true,"unicodeText":"é"}]}})",
       true,
       FrenchE,
       {{"Every other program.kbs", "application \"*\"\nCtrl+E = 2 \"Types ^22\u00E9^22\"\n"}},
       {}},
      {"each reason for a report",
       Lists(R"({"originalKeys":"20","newRemapKeys":"256"})",
             R"({"originalKeys":"162","unicodeText":"ok"})",
             R"({"originalKeys":"91;68","newRemapKeys":"36"},
                {"originalKeys":"17;68","newRemapKeys":"260;68"},
                {"originalKeys":"17;75","secondKeyOfChord":162,"newRemapKeys":"36"},
                {"originalKeys":"17;18;78","operationType":1,"runProgramFilePath":"C:\\Tools\\x.exe",
                 "runProgramElevationLevel":1},
                {"originalKeys":"17;18;85","operationType":2,"openUri":" "},
                {"originalKeys":"17;77","newRemapKeys":"162"},
                {"originalKeys":"17;300","newRemapKeys":"36"},
                {"originalKeys":"17;65;66","newRemapKeys":"36"},
                {"originalKeys":"162;67","exactMatch":true,"newRemapKeys":"36"},
                {"originalKeys":"163;67","exactMatch":true,"newRemapKeys":"35"},
                {"originalKeys":"17;88","newRemapKeys":"256"},
                {"originalKeys":"17;89","newRemapKeys":"256;65"})",
             R"({"originalKeys":"17;69","newRemapKeys":"36","targetApp":"a/b"},
                {"originalKeys":"17;69","newRemapKeys":"36","targetApp":"con"},
                {"originalKeys":"17;69","newRemapKeys":"36","targetApp":"\u0E01app"})",
             R"({"originalKeys":"17;84","unicodeText":")" + std::string(1001, 'x') + R"("},
                {"originalKeys":"17;85","unicodeText":""})",
             ""),
       false,
       UsLayoutChord,
       {{"Every other program.kbs", "application \"*\"\nCtrl+C = Home\n"}},
       {"remapKeys.inProcess[0]: Caps Lock: a remap to \"Disable\": a mapping here without "
        "targets lets the key through",
        "remapKeysToText.inProcess[0]: Left Ctrl: a remap of a modifier key to a text",
        "remapShortcuts.global[0]: Left Win+D: a Windows-key chord",
        "remapShortcuts.global[1]: Ctrl+D: a Windows-key chord",
        "remapShortcuts.global[2]: Ctrl+K, Left Ctrl: a chord whose second key (Left Ctrl) is no "
        "key that ends a step",
        "remapShortcuts.global[3]: Ctrl+Alt+N: runs a program (C:\\Tools\\x.exe) elevated: a "
        "program here runs as the signed-in user, never elevated",
        "remapShortcuts.global[4]: Ctrl+Alt+U: opens an empty URI",
        "remapShortcuts.global[5]: Ctrl+M: a remap to a modifier key alone",
        "remapShortcuts.global[6]: Ctrl+key code 300: key code 300 is no key",
        "remapShortcuts.global[7]: Ctrl+A+B: more than one key besides the modifiers",
        "remapShortcuts.global[9]: Right Ctrl+C: the same chord here (Ctrl+C) as "
        "remapShortcuts.global[8] Left Ctrl+C, with other targets: left- and right-hand",
        "remapShortcuts.global[10]: Ctrl+X: a remap to \"Disable\"",
        "remapShortcuts.global[11]: Ctrl+Y: \"Disable\" stands with other keys",
        "remapShortcuts.appSpecific[0] (a/b): Ctrl+E: is no program name",
        "remapShortcuts.appSpecific[1] (con): Ctrl+E: a device name",
        "remapShortcuts.appSpecific[2] (\u0E01app): Ctrl+E: cannot be written in code page 936",
        "remapShortcutsToText.global[0]: Ctrl+T: a text of 1001 characters",
        "remapShortcutsToText.global[1]: Ctrl+U: a remap to an empty text"},
       true},
      {"chords of two shortcuts: the second key with the first's modifiers held and let go, "
       "never a first step that is remapped alone, never to a text",
       R"({"remapShortcuts":{"global":[
             {"originalKeys":"17;75","secondKeyOfChord":67,"newRemapKeys":"36"},
             {"originalKeys":"17;74","exactMatch":true,"newRemapKeys":"35"},
             {"originalKeys":"17;74","secondKeyOfChord":67,"newRemapKeys":"36"},
             {"originalKeys":"113","secondKeyOfChord":68,"newRemapKeys":"17;36"}]},
           "remapShortcutsToText":{"global":[
             {"originalKeys":"17;76","secondKeyOfChord":84,"unicodeText":"x"}]}})",
       false,
       UsLayoutChord,
       {{"Every other program.kbs",
         "application \"*\"\nCtrl+J = End\nCtrl+K, Ctrl+C = Home\nCtrl+K, C = Home\n"
         "F2, D = Ctrl+Home\n"}},
       {"remapShortcuts.global[2]: Ctrl+J, C: its first shortcut Ctrl+J is remapped alone too",
        "remapShortcutsToText.global[0]: Ctrl+L, T: a chord of two shortcuts to a text"}},
      {"programs run and URIs opened; what a run cannot keep is named, and an elevated one "
       "stays behind",
       Lists("", "",
             R"({"originalKeys":"17;18;84","exactMatch":true,"operationType":1,
                 "runProgramFilePath":"C:\\Program Files\\T\\t.exe","runProgramArgs":"-d %USERPROFILE%",
                 "runProgramStartInDir":"","runProgramElevationLevel":0,
                 "runProgramAlreadyRunningAction":1,"runProgramStartWindowType":0},
                {"originalKeys":"17;18;72","exactMatch":true,"operationType":2,
                 "openUri":"https://example.org/帮助"},
                {"originalKeys":"17;18;65","exactMatch":true,"operationType":1,
                 "runProgramFilePath":"a.exe","runProgramStartInDir":"D:\\Work",
                 "runProgramStartWindowType":1,"runProgramAlreadyRunningAction":0},
                {"originalKeys":"17;18;66","exactMatch":true,"operationType":1,
                 "runProgramFilePath":"b.exe","runProgramAlreadyRunningAction":4},
                {"originalKeys":"17;18;67","exactMatch":true,"operationType":1,
                 "runProgramFilePath":"c.exe","runProgramElevationLevel":2},
                {"originalKeys":"17;18;68","exactMatch":true,"operationType":1,
                 "runProgramFilePath":"d.exe","runProgramElevationLevel":5},
                {"originalKeys":"17;18;69","exactMatch":true,"operationType":1,
                 "runProgramFilePath":"","runProgramArgs":"-x"},
                {"originalKeys":"17;18;70","exactMatch":true,"operationType":1,
                 "runProgramFilePath":"f.exe","runProgramArgs":")" + std::string(995, 'x') + R"("})",
             "", "", ""),
       false,
       UsLayoutChord,
       {{"Every other program.kbs",
         "application \"*\"\n"
         "Ctrl+Alt+A = run \"a.exe\"\n"
         "Ctrl+Alt+B = run \"b.exe\"\n"
         "Ctrl+Alt+H = open \"https://example.org/\u5E2E\u52A9\"\n"
         "Ctrl+Alt+T = run \"^22C:\\Program Files\\T\\t.exe^22 -d %USERPROFILE%\"\n"}},
       {"remapShortcuts.global[2]: Ctrl+Alt+A: the start-in folder D:\\Work: a program here starts "
        "in the user's profile folder; the mapping came over without it",
        "remapShortcuts.global[2]: Ctrl+Alt+A: the hidden window",
        "remapShortcuts.global[2]: Ctrl+Alt+A: \"if running\": shows the program's window; here "
        "each press starts the program again",
        "remapShortcuts.global[3]: Ctrl+Alt+B: \"if running\": ends the program's task",
        "remapShortcuts.global[4]: Ctrl+Alt+C: runs a program (c.exe) as a different user: a "
        "program here runs as the signed-in user",
        "remapShortcuts.global[5]: Ctrl+Alt+D: runs a program (d.exe) at an elevation level of "
        "kind 5 that this system does not know",
        "remapShortcuts.global[6]: Ctrl+Alt+E: runs a program without its path",
        "remapShortcuts.global[7]: Ctrl+Alt+F: a command line of 1001 characters"}},
      {"single keys: held as keys of either hand, and what cannot be held",
       R"({"remapKeys":{"inProcess":[{"originalKeys":"162","newRemapKeys":"20"},
                                     {"originalKeys":"91","newRemapKeys":"20"},
                                     {"originalKeys":"20","newRemapKeys":"162"},
                                     {"originalKeys":"45","newRemapKeys":"256"},
                                     {"originalKeys":"260","newRemapKeys":"17"},
                                     {"originalKeys":"18","newRemapKeys":"260"},
                                     {"originalKeys":"256","newRemapKeys":"20"},
                                     {"originalKeys":"300","newRemapKeys":"20"},
                                     {"originalKeys":"161","newRemapKeys":"17;67"},
                                     {"originalKeys":"65","newRemapKeys":"91;68"},
                                     {"originalKeys":"66","newRemapKeys":"301"},
                                     {"originalKeys":"144","newRemapKeys":"27"}]}})",
       false,
       UsLayoutChord,
       {{"Every other program.kbs",
         "application \"*\"\n"
         "Left Ctrl = held Caps Lock\nLeft Win = held Caps Lock\nCaps Lock = held Left Ctrl\n"
         "Right Win = held Ctrl\nLeft Alt = held Left Win\nRight Alt = held Left Win\n"}},
       {"remapKeys.inProcess[3]: Insert: a remap to \"Disable\"",
        "remapKeys.inProcess[4]: Win: the same chord here (Left Win) as remapKeys.inProcess[1] "
        "Left Win, with other targets",
        "remapKeys.inProcess[6]: Disable: \"Disable\" is no key to press",
        "remapKeys.inProcess[7]: key code 300: key code 300 is no key",
        "remapKeys.inProcess[8]: Right Shift: a remap of a modifier key to a shortcut",
        "remapKeys.inProcess[9]: A: a Windows-key chord",
        "remapKeys.inProcess[10]: B: key code 301 is no key",
        "remapKeys.inProcess[11]: Number Lock: Windows toggles it before a keyboard hook"}},
      {"a program that remaps the same chord as a global remap keeps its own, quietly",
       R"({"remapShortcuts":{"global":[{"originalKeys":"17;67","exactMatch":true,"newRemapKeys":"36"}],
           "appSpecific":[{"originalKeys":"17;67","exactMatch":true,"newRemapKeys":"35","targetApp":"x.EXE"},
                          {"originalKeys":"17;67","exactMatch":true,"newRemapKeys":"35","targetApp":"X.exe"}]}})",
       false,
       UsLayoutChord,
       {{"Every other program.kbs", "application \"*\"\nCtrl+C = Home\n"},
        {"x.EXE.kbs", "application \"x.EXE\"\nCtrl+C = End\n"}},
       {}},
      {"what this import does not read is named",
       R"({"remapKeys":{"inProcess":[],"toMouse":[{"originalKeys":"20"}]},
           "remapMouseButtons":{"global":[{"button":1}]}, "remapShortcutsToText":{}})",
       false,
       UsLayoutChord,
       {},
       {"remapKeys.toMouse: : a list of the profile that this import does not read",
        "remapMouseButtons: : a part of the profile that this import does not read"}},
  };
}

TEST(ProfileConversion, EveryListAndEveryReasonAsATable) {
  for (const ProfileCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ProfileOptions options;
    options.textAsKeys = c.textAsKeys;
    options.layout = c.layout;
    options.codePage = &Gbk();
    ProfileConversion conversion;
    ASSERT_TRUE(ConvertKeyboardManagerProfile(c.json, options, conversion)) << conversion.error;
    ASSERT_EQ(conversion.schemes.size(), c.schemes.size());
    for (std::size_t i = 0; i < c.schemes.size(); ++i) {
      const ProfileScheme& s = conversion.schemes[i];
      EXPECT_EQ(s.fileName, c.schemes[i].fileName);
      const auto bytes = EncodeSchemeBytes(s.applicationPath, s.mappings);
      EXPECT_EQ(bytes, TextBytes(c.schemes[i].text))
          << Shown(bytes) << "\nexpected\n" << Shown(TextBytes(c.schemes[i].text));
    }
    std::vector<std::string> reports;
    for (const ProfileReport& r : conversion.reports) {
      reports.push_back(r.where + ": " + r.original + ": " + r.reason);
    }
    ASSERT_EQ(reports.size(), c.reports.size()) << ::testing::PrintToString(reports);
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const std::string& want = c.reports[i];
      const std::size_t colon = want.find(": ", want.find(": ") + 2);
      EXPECT_EQ(reports[i].substr(0, colon + 2), want.substr(0, colon + 2));
      EXPECT_NE(reports[i].find(want.substr(colon + 2)), std::string::npos) << reports[i];
    }
    EXPECT_EQ(conversion.handedModifiers, c.handed);
  }
}

// A newcomer's profile as Keyboard Manager writes it: single keys, texts, shortcuts for all and
// for one program, a program run, a URI opened and a chord of two shortcuts. Only what no
// mapping here can do is left behind: the mouse, and the run's "if running" action (show the
// window), without which it comes over.
TEST(ProfileConversion, ARealProfileLeavesBehindOnlyWhatNoMappingDoes) {
  const std::string json = R"({
  "remapKeys": {"inProcess": [
    {"originalKeys": "20", "newRemapKeys": "162"},
    {"originalKeys": "165", "newRemapKeys": "91"},
    {"originalKeys": "93", "newRemapKeys": "17"},
    {"originalKeys": "44", "newRemapKeys": "173"}]},
  "remapKeysToText": {"inProcess": [{"originalKeys": "19", "unicodeText": "\u00AF\\_(\u30C4)_/\u00AF"}]},
  "remapShortcuts": {
    "global": [
      {"originalKeys": "162;160;86", "exactMatch": false, "operationType": 0,
       "secondKeyOfChord": 0, "newRemapKeys": "17;86"},
      {"originalKeys": "17;18;84", "exactMatch": false, "operationType": 1, "secondKeyOfChord": 0,
       "runProgramFilePath": "C:\\Windows\\System32\\cmd.exe", "runProgramArgs": "",
       "runProgramStartInDir": "", "runProgramElevationLevel": 0, "runProgramAlreadyRunningAction": 0,
       "runProgramStartWindowType": 0},
      {"originalKeys": "17;18;71", "exactMatch": false, "operationType": 2, "secondKeyOfChord": 0,
       "openUri": "https://github.com"},
      {"originalKeys": "17;75", "exactMatch": false, "operationType": 0, "secondKeyOfChord": 67,
       "newRemapKeys": "17;47"}],
    "appSpecific": [
      {"originalKeys": "17;87", "exactMatch": false, "operationType": 0, "secondKeyOfChord": 0,
       "newRemapKeys": "17;115", "targetApp": "msedge"},
      {"originalKeys": "17;69", "exactMatch": true, "operationType": 0, "secondKeyOfChord": 0,
       "newRemapKeys": "46", "targetApp": "Microsoft.Photos"}]},
  "remapShortcutsToText": {
    "global": [{"originalKeys": "17;16;77", "exactMatch": false, "unicodeText": "Kind regards,\r\n\u5F20\u4F1F"}],
    "appSpecific": [{"originalKeys": "18;72", "exactMatch": true, "unicodeText": "\u4F60\u597D", "targetApp": "WeChat.exe"}]},
  "remapMouseButtons": {"global": [{"originalButton": 2, "newRemapKeys": "17;67"}]}
})";
  ProfileOptions options;
  options.layout = UsLayoutChord;
  options.codePage = &Gbk();
  ProfileConversion conversion;
  ASSERT_TRUE(ConvertKeyboardManagerProfile(json, options, conversion)) << conversion.error;
  EXPECT_EQ(conversion.remaps, 13u);
  std::vector<std::string> reports;
  for (const ProfileReport& r : conversion.reports) reports.push_back(r.where + ": " + r.reason);
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "remapShortcuts.global[1]: \"if running\": shows the program's window; "
                         "here each press starts the program again; the mapping came over "
                         "without it",
                         "remapMouseButtons: a part of the profile that this import does not read"}));
  ASSERT_EQ(conversion.schemes.size(), 4u);
  const ProfileScheme& every = conversion.schemes[0];
  EXPECT_EQ(every.fileName, "Every other program.kbs");
  EXPECT_EQ(Shown(EncodeSchemeBytes(every.applicationPath, every.mappings)),
            "# Tavrel scheme\n"
            "application \"*\"\n"
            "\n"
            "Pause = text \"\u00AF\\_(\u30C4)_/\u00AF\"\n"
            "Shift+Pause = text \"\u00AF\\_(\u30C4)_/\u00AF\"\n"
            "Ctrl+Pause = text \"\u00AF\\_(\u30C4)_/\u00AF\"\n"
            "Ctrl+Shift+Pause = text \"\u00AF\\_(\u30C4)_/\u00AF\"\n"
            "Alt+Pause = text \"\u00AF\\_(\u30C4)_/\u00AF\"\n"
            "Shift+Alt+Pause = text \"\u00AF\\_(\u30C4)_/\u00AF\"\n"
            "Ctrl+Alt+Pause = text \"\u00AF\\_(\u30C4)_/\u00AF\"\n"
            "Ctrl+Shift+Alt+Pause = text \"\u00AF\\_(\u30C4)_/\u00AF\"\n"
            "Caps Lock = held Left Ctrl\n"
            "Print Screen = held Volume Mute\n"
            "Ctrl+Alt+G = open \"https://github.com\"\n"
            "Ctrl+Shift+Alt+G = open \"https://github.com\"\n"
            "Ctrl+K, Ctrl+C = Ctrl+Help\n"
            "Ctrl+K, C = Ctrl+Help\n"
            "Ctrl+Shift+M = text \"Kind regards,^0A\u5F20\u4F1F\"\n"
            "Ctrl+Shift+Alt+M = text \"Kind regards,^0A\u5F20\u4F1F\"\n"
            "Ctrl+Alt+T = run \"C:\\Windows\\System32\\cmd.exe\"\n"
            "Ctrl+Shift+Alt+T = run \"C:\\Windows\\System32\\cmd.exe\"\n"
            "Ctrl+Shift+V = Ctrl+V\n"
            "Ctrl+Shift+Alt+V = Ctrl+Alt+V\n"
            "Apps = held Ctrl\n"
            "Right Alt = held Left Win\n");
  EXPECT_EQ(conversion.schemes[1].applicationPath, "msedge.exe");
  EXPECT_EQ(conversion.schemes[2].applicationPath, "Microsoft.Photos.exe");
  EXPECT_EQ(conversion.schemes[3].applicationPath, "WeChat.exe");
  EXPECT_EQ(conversion.schemes[3].ownMappings, 1u);
}

// What is not a profile is named: the JSON fault with its line and column, or the field, its
// place and its line. Nothing is converted then.
TEST(ProfileConversion, WhatIsNoProfileIsNamedWithItsPlace) {
  const struct {
    const char* name;
    std::string json;
    const char* message;
  } cases[] = {
      {"empty file", "", "not JSON: parse error at line 1, column 1"},
      {"cut short", "{\n  \"remapKeys\": {\n    \"inProcess\": [\n", "not JSON: parse error at line 4"},
      {"a stray comma", "{\"remapKeys\": {\n\"inProcess\": [,]}}", "not JSON: parse error at line 2, column 15"},
      {"UTF-16", std::string("\xFF\xFE{\0}\0", 6), "UTF-16"},
      {"bad UTF-8 in a string", "{\"remapKeys\":{\"inProcess\":[{\"originalKeys\":\"\xC3\"}]}}",
       "not JSON"},
      {"an array", "[1, 2]", "the top level is an array, not an object"},
      {"some other JSON", "{\"name\": \"x\"}", "none of remapKeys"},
      {"a group of the wrong kind", "{\n\"remapShortcuts\": []}", "remapShortcuts is an array, not an object (line 2)"},
      {"a list of the wrong kind", "{\"remapKeys\": {\n\n \"inProcess\": {}}}",
       "remapKeys.inProcess is an object, not an array (line 3)"},
      {"an entry of the wrong kind", "{\"remapKeys\": {\"inProcess\": [\n{},\n 7]}}",
       "remapKeys.inProcess[0] has no originalKeys (line 2)"},
      {"a number at the end of its line", "{\"remapKeys\": {\"inProcess\": [\n\n 7\n]}}",
       "remapKeys.inProcess[0] is a number, not an object (line 3)"},
      {"a number for a string",
       "{\"remapShortcuts\": {\"global\": [\n  {\"originalKeys\": \"17;65\",\n   \"newRemapKeys\": 36}]}}",
       "remapShortcuts.global[0].newRemapKeys is a number, not a string (line 3)"},
      {"codes that are no list",
       "{\"remapShortcuts\": {\"global\": [{\"originalKeys\": \"17;x\", \"newRemapKeys\": \"36\"}]}}",
       "remapShortcuts.global[0].originalKeys is \"17;x\", not a list of key codes"},
      {"a code beyond 16 bits",
       "{\"remapShortcuts\": {\"global\": [{\"originalKeys\": \"17;65536\", \"newRemapKeys\": \"36\"}]}}",
       "originalKeys is \"17;65536\", not a list"},
      {"no program for a per-program remap",
       "{\"remapShortcuts\": {\"appSpecific\": [\n{\"originalKeys\": \"17;65\", \"newRemapKeys\": \"36\"}]}}",
       "remapShortcuts.appSpecific[0] has no targetApp (line 2)"},
      {"a text that is no string",
       "{\"remapShortcutsToText\": {\"global\": [{\"originalKeys\": \"17;65\",\n\"unicodeText\": null}]}}",
       "remapShortcutsToText.global[0].unicodeText is null, not a string (line 2)"},
      {"an action that is no number",
       "{\"remapShortcuts\": {\"global\": [{\"originalKeys\": \"17;65\", \"operationType\": \"1\"}]}}",
       "operationType is a string, not a whole number"},
      {"an elevation that is no number",
       "{\"remapShortcuts\": {\"global\": [{\"originalKeys\": \"17;65\", \"operationType\": 1,\n"
       "\"runProgramFilePath\": \"a.exe\", \"runProgramElevationLevel\": \"admin\"}]}}",
       "remapShortcuts.global[0].runProgramElevationLevel is a string, not a whole number (line 2)"},
      {"a URI that is no string",
       "{\"remapShortcuts\": {\"global\": [{\"originalKeys\": \"17;65\", \"operationType\": 2,\n"
       "\"openUri\": 7}]}}",
       "remapShortcuts.global[0].openUri is a number, not a string (line 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileOptions options;
    options.layout = UsLayoutChord;
    options.codePage = &Gbk();
    ProfileConversion conversion;
    EXPECT_FALSE(ConvertKeyboardManagerProfile(c.json, options, conversion));
    EXPECT_NE(conversion.error.find(c.message), std::string::npos) << conversion.error;
    EXPECT_TRUE(conversion.schemes.empty());
    EXPECT_TRUE(conversion.reports.empty());
  }
}

// The command over files in memory: the folder "S/" exists, the index is rebuilt by the fake.
class FolderPlatform final : public ToolPlatform {
 public:
  FolderPlatform() { codePage.Open(936); }
  const char* ProgramName() const override { return "tavrel-scheme"; }
  bool TakesCodePageOption() const override { return true; }
  const CodePage* OpenCodePage(int, std::string&) override { return &codePage; }
  bool ProgramPath(const std::string& a, const CodePage&, std::string& p, std::string&) override {
    p = a;
    return true;
  }
  bool ReadFile(const std::string& path, std::string& bytes, std::string& error) override {
    const auto it = files.find(path);
    if (it == files.end()) return error = "no such file", false;
    bytes = it->second;
    return true;
  }
  bool Exists(const std::string& path) override { return IsFolder(path) || files.count(path); }
  bool IsFolder(const std::string& path) override { return path == "S/"; }
  LeadBytePredicate LeadBytes() const override { return nullptr; }
  bool WriteTextFile(const std::string&, const std::string&, std::string&) override {
    return false;
  }
  // The files half of cli_text_test.cpp's fake platform; this one can fail a save
  // (failingPath), which the text tests never need. Each test program keeps its fake whole.
  bool SaveScheme(const std::string& path, const std::string& app,
                  const std::vector<KeyMapping>& mappings, std::string& error) override {
    if (path == failingPath) return error = "disk full", false;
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
    for (const auto& [path, bytes] : files) {
      if (path.rfind(folder, 0) == 0 && path.size() > 4 && path.substr(path.size() - 4) == ".kbs")
        names.push_back(path.substr(folder.size()));
    }
    return names;
  }
  bool FindScheme(const std::string&, const std::string&, std::string&, IndexMatch&) override {
    return false;
  }
  bool ListApps(std::vector<App>&) override { return false; }
  bool RebuildIndex(const std::string& folder, std::string&) override {
    rebuilt.push_back(folder);
    return true;
  }
  bool TypingChord(char32_t c, KeyChord& chord) override { return UsLayoutChord(c, chord); }

  IconvCodePage codePage;
  std::map<std::string, std::string> files;
  std::vector<std::string> rebuilt;
  std::string failingPath;
};

const char kProfile[] = R"({
  "remapKeys": {"inProcess": []},
  "remapShortcuts": {
    "global": [{"originalKeys": "162;68", "exactMatch": true, "newRemapKeys": "36"}],
    "appSpecific": [{"originalKeys": "17;69", "exactMatch": true, "newRemapKeys": "35",
                     "targetApp": "notepad"}]
  }
})";
const char kProfileWithWin[] = R"({"remapShortcuts": {"global": [
  {"originalKeys": "17;68", "exactMatch": true, "newRemapKeys": "36"},
  {"originalKeys": "91;69", "newRemapKeys": "35"}]}})";

std::string Bytes(const char* text) {
  const auto b = TextBytes(text);
  return std::string(b.begin(), b.end());
}

TEST(ProfileCommand, WritesEachSchemeOnceAndReplacesOnlyWithForce) {
  const std::string every = Bytes("application \"*\"\nCtrl+D = Home\n");
  const std::string notepad = Bytes("application \"notepad.exe\"\nCtrl+E = End\nCtrl+D = Home\n");
  const std::string old = "old bytes";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> before;  // besides the profiles
    int code;
    std::map<std::string, std::string> after;  // the scheme files then
    bool rebuilt;
  } cases[] = {
      {"first run", {"from-powertoys", "p.json"}, {}, 0,
       {{"S/Every other program.kbs", every}, {"S/notepad.exe.kbs", notepad}}, true},
      {"--folder", {"from-powertoys", "--folder", "S", "p.json"}, {}, 0,
       {{"S/Every other program.kbs", every}, {"S/notepad.exe.kbs", notepad}}, true},
      {"second run: one file there already, nothing written",
       {"from-powertoys", "p.json"}, {{"S/notepad.exe.kbs", old}}, 1,
       {{"S/notepad.exe.kbs", old}}, false},
      {"second run with --force", {"from-powertoys", "p.json", "--force"},
       {{"S/notepad.exe.kbs", old}, {"S/Every other program.kbs", old}}, 0,
       {{"S/Every other program.kbs", every}, {"S/notepad.exe.kbs", notepad}}, true},
      {"a reported remap: the rest is written", {"from-powertoys", "w.json"}, {}, 1,
       {{"S/Every other program.kbs", every}}, true},
      {"a damaged profile: nothing written", {"from-powertoys", "bad.json"}, {}, 2, {}, false},
      {"an empty profile", {"from-powertoys", "empty.json"}, {}, 0, {}, false},
      {"no such profile", {"from-powertoys", "none.json"}, {}, 2, {}, false},
      {"no such folder", {"from-powertoys", "p.json", "--folder", "T"}, {}, 2, {}, false},
      {"no profile named", {"from-powertoys"}, {}, 2, {}, false},
      {"two profiles", {"from-powertoys", "p.json", "w.json"}, {}, 2, {}, false},
      {"-o is not for it", {"from-powertoys", "p.json", "-o", "x.kbs"}, {}, 2, {}, false},
      {"--text-as-keys is for it alone", {"import", "a.txt", "-o", "x.kbs", "--text-as-keys"}, {},
       2, {}, false},
      {"--single-keys is gone: single keys come over as held remaps",
       {"from-powertoys", "p.json", "--single-keys"}, {}, 2, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FolderPlatform platform;
    platform.files = c.before;
    platform.files["p.json"] = kProfile;
    platform.files["w.json"] = kProfileWithWin;
    platform.files["bad.json"] = "{\"remapShortcuts\": ";
    platform.files["empty.json"] = R"({"remapKeys":{"inProcess":[]}})";
    std::string out, err;
    EXPECT_EQ(RunSchemeTool(c.args, platform, out, err), c.code) << out << err;
    std::map<std::string, std::string> schemes;
    for (const auto& [path, bytes] : platform.files) {
      if (path.rfind("S/", 0) == 0) schemes[path] = bytes;
    }
    EXPECT_EQ(schemes.size(), c.after.size());
    for (const auto& [path, bytes] : c.after) {
      EXPECT_EQ(schemes[path], bytes) << path << "\n"
                                      << Shown({bytes.begin(), bytes.end()});
      if (bytes == old) continue;
      // What the library reads of it.
      const SchemeImage image(reinterpret_cast<const std::uint8_t*>(schemes[path].data()),
                              schemes[path].size());
      EXPECT_TRUE(image.IsSound()) << path;
    }
    EXPECT_EQ(!platform.rebuilt.empty(), c.rebuilt);
    if (c.code == 1) {
      EXPECT_FALSE((out + err).empty());
    }
    if (c.code == 2) {
      EXPECT_EQ(err.rfind("tavrel-scheme: ", 0), 0u) << err;
    }
  }
}

TEST(ProfileCommand, TheRunSaysWhatItDidAndWhatItLeftOut) {
  FolderPlatform platform;
  platform.files["p.json"] = kProfile;
  platform.files["w.json"] = kProfileWithWin;
  std::string out, err;
  ASSERT_EQ(RunSchemeTool({"from-powertoys", "p.json"}, platform, out, err), 0) << err;
  EXPECT_EQ(out,
            "note: left- and right-hand modifiers became plain Shift, Ctrl and Alt: a chord here "
            "does not tell the hands apart\n"
            "note: the remaps for all programs are also in each program's own scheme, since a "
            "program with a scheme of its own does not get the one for every other program\n"
            "wrote Every other program.kbs: 1 mapping for every other program (*)\n"
            "wrote notepad.exe.kbs: 2 mappings for notepad.exe (1 of its own)\n"
            "rebuilt S/Schemes.lst\n");
  EXPECT_EQ(err, "");

  out.clear();
  platform.files.clear();
  platform.files["w.json"] = kProfileWithWin;
  ASSERT_EQ(RunSchemeTool({"from-powertoys", "w.json"}, platform, out, err), 1);
  EXPECT_EQ(out,
            "w.json: remapShortcuts.global[1]: Left Win+E: not carried over: a Windows-key chord: "
            "chords here have Shift, Ctrl and Alt only\n"
            "wrote Every other program.kbs: 1 mapping for every other program (*)\n"
            "rebuilt S/Schemes.lst\n");
}

// Written next to schemes of the folder for the same programs: the run says which one acts and
// ends with 1, as for a remap that did not come over.
TEST(ProfileCommand, ASchemeThatAnotherKeepsFromActingOrThatTakesAPlaceIsNamed) {
  FolderPlatform platform;
  platform.files["p.json"] = kProfile;
  platform.files["S/Notepad.kbs"] = Bytes("application \"notepad.exe\"\nF2 = Home\n");
  platform.files["S/Another.kbs"] = Bytes("application \"*\"\nF3 = End\n");
  std::string out, err;
  EXPECT_EQ(RunSchemeTool({"from-powertoys", "p.json"}, platform, out, err), 1) << out << err;
  EXPECT_NE(out.find("wrote notepad.exe.kbs: 2 mappings for notepad.exe (1 of its own)\n"
                     "rebuilt S/Schemes.lst\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("note: Every other program.kbs does not act: Another.kbs is also for * "
                     "(every other program) and is in force (its file name comes first)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("note: notepad.exe.kbs takes the place of Notepad.kbs, which is also for "
                     "notepad.exe: notepad.exe.kbs is in force (its file name comes first), "
                     "Notepad.kbs no longer acts\n"),
            std::string::npos)
      << out;
}

// The README's example profile and its run, word for word.
TEST(ProfileCommand, TheReadmesExampleRunsAsItShows) {
  FolderPlatform platform;
  platform.files["default.json"] = R"({
  "remapKeys": {"inProcess": [{"originalKeys": "20", "newRemapKeys": "162"}]},
  "remapShortcuts": {
    "global": [
      {"originalKeys": "162;81", "exactMatch": false, "operationType": 0,
       "secondKeyOfChord": 0, "newRemapKeys": "18;115"},
      {"originalKeys": "17;18;69", "exactMatch": true, "operationType": 1,
       "runProgramFilePath": "C:\\Windows\\explorer.exe",
       "runProgramStartInDir": "C:\\Users\\Public"},
      {"originalKeys": "17;88", "exactMatch": true, "newRemapKeys": "256"}
    ],
    "appSpecific": [
      {"originalKeys": "17;68", "exactMatch": true, "newRemapKeys": "17;16;75",
       "targetApp": "Code"}
    ]
  },
  "remapShortcutsToText": {
    "global": [],
    "appSpecific": [
      {"originalKeys": "17;16;77", "exactMatch": true, "unicodeText": "Kind regards,\r\nZhang Wei",
       "targetApp": "OUTLOOK.EXE"}
    ]
  },
  "remapMouseButtons": {"global": []}
})";
  std::string out, err;
  ASSERT_EQ(RunSchemeTool({"from-powertoys", "default.json"}, platform, out, err), 1) << err;
  EXPECT_EQ(out,
            "default.json: remapShortcuts.global[1]: Ctrl+Alt+E: not carried over: the start-in "
            "folder C:\\Users\\Public: a program here starts in the user's profile folder; the "
            "mapping came over without it\n"
            "default.json: remapShortcuts.global[2]: Ctrl+X: not carried over: a remap to "
            "\"Disable\": a mapping here without targets lets the key through, and none swallows "
            "it\n"
            "default.json: remapMouseButtons: not carried over: a part of the profile that this "
            "import does not read\n"
            "note: left- and right-hand modifiers became plain Shift, Ctrl and Alt: a chord here "
            "does not tell the hands apart\n"
            "note: shortcuts that Keyboard Manager also fires with other modifiers held "
            "(exactMatch false, and single keys remapped to shortcuts or texts) came over once "
            "for each combination of those modifiers, the extra ones held on to the targets\n"
            "note: the remaps for all programs are also in each program's own scheme, since a "
            "program with a scheme of its own does not get the one for every other program\n"
            "wrote Every other program.kbs: 6 mappings for every other program (*)\n"
            "wrote Code.exe.kbs: 7 mappings for Code.exe (1 of its own)\n"
            "wrote OUTLOOK.EXE.kbs: 7 mappings for OUTLOOK.EXE (1 of its own)\n"
            "rebuilt S/Schemes.lst\n");
  EXPECT_EQ(err, "");
  const std::string& outlook = platform.files["S/OUTLOOK.EXE.kbs"];
  EXPECT_EQ(Shown({outlook.begin(), outlook.end()}),
            "# Tavrel scheme\n"
            "application \"OUTLOOK.EXE\"\n"
            "\n"
            "Caps Lock = held Left Ctrl\n"
            "Ctrl+Alt+E = run \"C:\\Windows\\explorer.exe\"\n"
            "Ctrl+Shift+M = text \"Kind regards,^0AZhang Wei\"\n"
            "Ctrl+Q = Alt+F4\n"
            "Ctrl+Shift+Q = Shift+Alt+F4\n"
            "Ctrl+Alt+Q = Alt+F4\n"
            "Ctrl+Shift+Alt+Q = Shift+Alt+F4\n");
}

// A scheme that cannot be written is named; the others are written and the index follows them.
TEST(ProfileCommand, AFailedSaveIsNamedAndTheOthersStillCount) {
  FolderPlatform platform;
  platform.files["p.json"] = kProfile;
  platform.failingPath = "S/notepad.exe.kbs";
  std::string out, err;
  EXPECT_EQ(RunSchemeTool({"from-powertoys", "p.json"}, platform, out, err), 1);
  EXPECT_NE(err.find("S/notepad.exe.kbs: disk full"), std::string::npos) << err;
  EXPECT_EQ(platform.files.count("S/notepad.exe.kbs"), 0u);
  EXPECT_EQ(platform.files.count("S/Every other program.kbs"), 1u);
  EXPECT_EQ(platform.rebuilt.size(), 1u);
}

}  // namespace
