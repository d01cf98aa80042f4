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
  const char* text;  // "application ..." and the mappings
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
  bool singleKeys = false;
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
  return {
      {"an empty profile, as Keyboard Manager writes one", Lists("", "", "", "", "", ""), false,
       UsLayoutChord, {}, {}},
      {"every list carried over, with single keys",
       Lists(R"({"originalKeys":"20","newRemapKeys":"27"})",
             R"({"originalKeys":"113","unicodeText":"ok"})",
             R"({"originalKeys":"162;67","exactMatch":false,"operationType":0,"secondKeyOfChord":0,"newRemapKeys":"17;86"},
                {"originalKeys":"17;18;88","newRemapKeys":"256"})",
             R"({"originalKeys":"163;65","newRemapKeys":"36","targetApp":"chrome"},
                {"originalKeys":"17;67","newRemapKeys":"17;16;67","targetApp":"Chrome"},
                {"originalKeys":"16;112","newRemapKeys":"46","targetApp":"Code.Insiders"})",
             R"({"originalKeys":"17;18;83","unicodeText":"A b!\r\n"})",
             R"({"originalKeys":"18;49","unicodeText":"x@","targetApp":"chrome"})"),
       true,
       UsLayoutChord,
       {{"Every other program.kbs",
         "application \"*\"\n"
         "Ctrl+C = Ctrl+V\n"
         "Ctrl+Alt+X = \"Does nothing\"\n"
         "Ctrl+Alt+S = Shift+A, Space, B, Shift+1, Enter \"Types ^22A b!  ^22\"\n"
         "Caps Lock = Esc\n"
         "F2 = O, K \"Types ^22ok^22\"\n"},
        {"chrome.exe.kbs",
         "application \"chrome.exe\"\n"
         "Ctrl+A = Home\n"
         "Ctrl+C = Ctrl+Shift+C\n"
         "Alt+1 = X, Shift+2 \"Types ^22x@^22\"\n"
         "Ctrl+Alt+X = \"Does nothing\"\n"
         "Ctrl+Alt+S = Shift+A, Space, B, Shift+1, Enter \"Types ^22A b!  ^22\"\n"
         "Caps Lock = Esc\n"
         "F2 = O, K \"Types ^22ok^22\"\n"},
        {"Code.Insiders.kbs",
         "application \"Code.Insiders\"\n"
         "Shift+F1 = Delete\n"
         "Ctrl+C = Ctrl+V\n"
         "Ctrl+Alt+X = \"Does nothing\"\n"
         "Ctrl+Alt+S = Shift+A, Space, B, Shift+1, Enter \"Types ^22A b!  ^22\"\n"
         "Caps Lock = Esc\n"
         "F2 = O, K \"Types ^22ok^22\"\n"}},
       {},
       true},
      {"a text typed on the layout passed in",
       R"({"remapShortcutsToText":{"global":[{"originalKeys":"17;69","unicodeText":"é"}]}})",
       false,
       FrenchE,
       {{"Every other program.kbs", "application \"*\"\nCtrl+E = 2 \"Types ^22\u00E9^22\"\n"}},
       {}},
      {"each reason for a report",
       Lists(R"({"originalKeys":"20","newRemapKeys":"27"})",
             R"({"originalKeys":"113","unicodeText":"ok"})",
             R"({"originalKeys":"91;68","newRemapKeys":"36"},
                {"originalKeys":"17;68","newRemapKeys":"260;68"},
                {"originalKeys":"17;75","secondKeyOfChord":68,"newRemapKeys":"36"},
                {"originalKeys":"17;18;78","operationType":1,"runProgramFilePath":"C:\\Tools\\x.exe"},
                {"originalKeys":"17;18;85","operationType":2,"openUri":"https://example.com"},
                {"originalKeys":"17;77","newRemapKeys":"162"},
                {"originalKeys":"17;300","newRemapKeys":"36"},
                {"originalKeys":"17;65;66","newRemapKeys":"36"},
                {"originalKeys":"162;67","newRemapKeys":"36"},
                {"originalKeys":"163;67","newRemapKeys":"35"})",
             R"({"originalKeys":"17;69","newRemapKeys":"36","targetApp":"a/b"},
                {"originalKeys":"17;69","newRemapKeys":"36","targetApp":"con"},
                {"originalKeys":"17;69","newRemapKeys":"36","targetApp":"\u0E01app"})",
             R"({"originalKeys":"17;84","unicodeText":"caf\u00E9 \u20AC"},
                {"originalKeys":"17;85","unicodeText":""})",
             ""),
       false,
       UsLayoutChord,
       {{"Every other program.kbs", "application \"*\"\nCtrl+C = Home\n"}},
       {"remapKeys.inProcess[0]: Caps Lock: a single-key remap",
        "remapKeysToText.inProcess[0]: F2: a single-key remap",
        "remapShortcuts.global[0]: Left Win+D: a Windows-key chord",
        "remapShortcuts.global[1]: Ctrl+D: a Windows-key chord",
        "remapShortcuts.global[2]: Ctrl+K, D: a chord of two shortcuts",
        "remapShortcuts.global[3]: Ctrl+Alt+N: runs a program (C:\\Tools\\x.exe)",
        "remapShortcuts.global[4]: Ctrl+Alt+U: opens a URI (https://example.com)",
        "remapShortcuts.global[5]: Ctrl+M: a remap to a modifier key alone",
        "remapShortcuts.global[6]: Ctrl+key code 300: key code 300 is no key",
        "remapShortcuts.global[7]: Ctrl+A+B: more than one key besides the modifiers",
        "remapShortcuts.global[9]: Right Ctrl+C: the same chord here (Ctrl+C) as "
        "remapShortcuts.global[8] Left Ctrl+C, with other targets",
        "remapShortcuts.appSpecific[0] (a/b): Ctrl+E: is no program name",
        "remapShortcuts.appSpecific[1] (con): Ctrl+E: a device name",
        "remapShortcuts.appSpecific[2] (\u0E01app): Ctrl+E: cannot be written in code page 936",
        "remapShortcutsToText.global[0]: Ctrl+T: holds \"\u00E9\", \"\u20AC\", which no key",
        "remapShortcutsToText.global[1]: Ctrl+U: a remap to an empty text"},
       true},
      {"single keys that cannot be a bare-key mapping",
       R"({"remapKeys":{"inProcess":[{"originalKeys":"162","newRemapKeys":"20"},
                                     {"originalKeys":"91","newRemapKeys":"20"},
                                     {"originalKeys":"20","newRemapKeys":"162"},
                                     {"originalKeys":"45","newRemapKeys":"256"}]}})",
       true,
       UsLayoutChord,
       {{"Every other program.kbs", "application \"*\"\nInsert = \"Does nothing\"\n"}},
       {"remapKeys.inProcess[0]: Left Ctrl: a remap of a modifier key",
        "remapKeys.inProcess[1]: Left Win: a Windows-key chord",
        "remapKeys.inProcess[2]: Caps Lock: a remap to a modifier key alone"}},
      {"a program that remaps the same chord as a global remap keeps its own, quietly",
       R"({"remapShortcuts":{"global":[{"originalKeys":"17;67","newRemapKeys":"36"}],
           "appSpecific":[{"originalKeys":"17;67","newRemapKeys":"35","targetApp":"x.com"},
                          {"originalKeys":"17;67","newRemapKeys":"35","targetApp":"X.COM"}]}})",
       false,
       UsLayoutChord,
       {{"Every other program.kbs", "application \"*\"\nCtrl+C = Home\n"},
        {"x.com.kbs", "application \"x.com\"\nCtrl+C = End\n"}},
       {}},
  };
}

TEST(ProfileConversion, EveryListAndEveryReasonAsATable) {
  for (const ProfileCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ProfileOptions options;
    options.singleKeys = c.singleKeys;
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
  std::vector<std::string> ListSchemeFiles(const std::string&) override { return {}; }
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
    "global": [{"originalKeys": "162;68", "newRemapKeys": "36"}],
    "appSpecific": [{"originalKeys": "17;69", "newRemapKeys": "35", "targetApp": "notepad"}]
  }
})";
const char kProfileWithWin[] = R"({"remapShortcuts": {"global": [
  {"originalKeys": "17;68", "newRemapKeys": "36"}, {"originalKeys": "91;69", "newRemapKeys": "35"}]}})";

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
      {"--single-keys is for it alone", {"import", "a.txt", "-o", "x.kbs", "--single-keys"}, {},
       2, {}, false},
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
