// Writes the starting corpus of each fuzz target with the project's own writers: scheme files
// from the scheme encoder, indexes from the index encoder, shared blocks from the block's
// publish and withdraw. Usage: fuzz_seeds CORPUS_ROOT (one sub-folder per target).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Activation.h"
#include "KeyChord.h"
#include "SchemeFormat.h"
#include "SchemeIndexFormat.h"
#include "SharedState.h"

namespace {

void Write(const std::filesystem::path& dir, const std::string& name,
           const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

IndexRecord Record(const std::string& app, const std::string& scheme) {
  IndexRecord r{};
  SetField(r.applicationPath, app);
  SetField(r.schemePath, scheme);
  return r;
}

std::uint32_t Chord(std::uint16_t vk, std::uint16_t mods) { return PackChord(KeyChord{vk, mods}); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds CORPUS_ROOT\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];

  // Scheme files.
  const std::vector<KeyMapping> mappings = {
      {Chord('D', 2), {Chord(0x24, 0), Chord(0x23, 1), Chord(0x2E, 0)}, "delete line"},
      {Chord('D', 3), {Chord(0x24, 0), Chord('C', 2), Chord('V', 2)}, "duplicate"},
      {Chord(0x71, 0), {Chord(0x73, 4)}, ""},
      {Chord('X', 3), {}, "no targets"},
      {Chord('A', 1), {Chord('B', 7)}, "\xc9\xbe\xb3\xfd"},
  };
  Write(root / "scheme_image_fuzz", "empty", EncodeSchemeBytes("C:\\Tools\\Edit.exe", {}));
  Write(root / "scheme_image_fuzz", "notepad",
        EncodeSchemeBytes("%WINDIR%\\notepad.exe", mappings));
  Write(root / "scheme_image_fuzz", "one", EncodeSchemeBytes("Z:\\probe.exe", {mappings[2]}));
  // Caps Lock held as Ctrl, right Alt as the Windows key, Number Lock (which never acts so), and
  // texts (Chinese, a surrogate pair).
  KeyMapping text{Chord('M', 3 | kModText), {}, "text"};
  for (std::uint16_t unit : {0x4F60, 0x597D, 0xD83D, 0xDE00, 0x0A})
    text.targets.push_back(Chord(unit, kModText));
  Write(root / "scheme_image_fuzz", "held-and-text",
        EncodeSchemeBytes("*", {{Chord(0x14, kModHeld), {Chord(0x11, kModHeld)}, "Caps Lock as Ctrl"},
                                {Chord(0xA5, kModHeld), {Chord(0x5B, kModHeld)}, ""},
                                {Chord(0x90, kModHeld), {Chord(0x11, kModHeld)}, "never acts"},
                                text,
                                {Chord('K', kModText), {Chord('k', kModText)}, ""},
                                mappings[0]}));
  // Keys tapped or held: Caps Lock (Esc, Left Ctrl, the default time), F9 with its own time,
  // and a time out of range (never acts).
  Write(root / "scheme_image_fuzz", "tap-hold",
        EncodeSchemeBytes("*", {{TapHoldSource({0x14, 0}), TapHoldTargets({{0x1B, 0}, 0xA2, 0}), ""},
                                {TapHoldSource({0x78, 0}), TapHoldTargets({{'Z', 2}, 0xA0, 150}), ""},
                                {TapHoldSource({0x77, 0}), TapHoldTargets({{0x1B, 0}, 0x11, 20}), ""}}));
  // Two steps: Ctrl+K then Ctrl+C or C, the same steps twice (the first acts), a first step
  // that is a chord of its own (never a first step), and a step that never acts.
  Write(root / "scheme_image_fuzz", "two-steps",
        EncodeSchemeBytes(
            "*", {TwoStepMapping({{'K', 2}, {'C', 2}}, {Chord(0x24, 0), Chord(0x23, 1)}, ""),
                  TwoStepMapping({{'K', 2}, {'C', 0}}, {Chord(0x23, 0)}, ""),
                  TwoStepMapping({{'K', 2}, {'C', 0}}, {Chord(0x24, 0)}, "second"),
                  TwoStepMapping({{'J', 2}, {'C', 0}}, {Chord(0x24, 0)}, ""),
                  {Chord('J', 2), {Chord(0x23, 0)}, ""},
                  TwoStepMapping({{'Q', 2}, {0xA2, 0}}, {Chord(0x24, 0)}, "")}));

  // Indexes, plain and with paths to expand.
  std::vector<IndexRecord> plain = {Record("", "C:\\S\\broken.kbs"),
                                    Record("C:\\Tools\\Edit.exe", "C:\\S\\edit.kbs"),
                                    Record("c:\\tools\\edit.exe", "C:\\S\\edit2.kbs"),
                                    Record("Z:\\tmp\\probe.exe", "C:\\S\\probe.kbs"),
                                    Record("notepad.exe", "C:\\S\\notepad.kbs"),
                                    Record("calc.exe", "C:\\S\\no-mappings.kbs"),
                                    Record("*", "C:\\S\\every.kbs")};
  SortIndexRecords(plain);
  std::vector<IndexRecord> vars = {Record("%WINDIR%\\notepad.exe", "C:\\S\\n.kbs"),
                                   Record("%UNSET%\\x.exe", "C:\\S\\u.kbs"),
                                   Record("%%\\y.exe", "C:\\S\\e.kbs"),
                                   Record("C:\\%WINDIR%\\z.exe", "C:\\S\\z.kbs"),
                                   Record("%NOCLOSE\\w.exe", "C:\\S\\w.kbs")};
  SortIndexRecords(vars);
  for (const char* target : {"scheme_index_fuzz", "index_expand_fuzz"}) {
    const bool expand = std::string(target) == "index_expand_fuzz";
    std::vector<std::uint8_t> prefix;
    if (expand) prefix = {5, 'C', ':', '\\', 'W', 'I', 'N', 'D', 'O', 'W', 'S'};
    auto seed = [&](const std::string& name, std::vector<std::uint8_t> bytes) {
      bytes.insert(bytes.begin(), prefix.begin(), prefix.end());
      Write(root / target, name, bytes);
    };
    seed("plain", EncodeIndex(plain));
    seed("vars", EncodeIndex(vars));
    std::vector<std::uint8_t> probe = EncodeIndex(plain);
    if (!expand) {
      const std::string path = "Z:\\TMP\\PROBE.EXE";
      probe.insert(probe.end(), path.begin(), path.end());
    }
    seed("look-up", probe);
  }

  // Shared blocks: fresh, published, withdrawn, with an activation's executable behind.
  std::vector<std::uint8_t> block(kSharedStateSize, 0);
  SharedState state(block.data());
  auto seedBlock = [&](const std::string& name, const std::string& executable) {
    std::vector<std::uint8_t> bytes = block;
    bytes.insert(bytes.end(), executable.begin(), executable.end());
    Write(root / "shared_state_fuzz", name, bytes);
  };
  seedBlock("fresh", "");
  state.SetModulePath("C:\\Program Files\\Tavrel\\TavrelLib.dll");
  state.Publish("Z:\\tmp\\probe.exe", "C:\\Program Files\\Tavrel\\Schemes\\probe.kbs");
  seedBlock("published", "Z:\\tmp\\probe.exe");
  seedBlock("other", std::string("Z:\\tmp\\other.exe\0B", 18));
  state.Withdraw();
  seedBlock("withdrawn", "Z:\\tmp\\probe.exeA");

  // Scheme texts, as export writes them and as people write them.
  auto seedText = [&](const std::string& name, const std::string& text) {
    Write(root / "scheme_text_fuzz", name, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  seedText("notepad",
           "# Tavrel scheme\napplication \"%WINDIR%\\system32\\notepad.exe\"\n\n"
           "Ctrl+D = Home, Shift+End, Delete \"Delete the current line\"\n"
           "Ctrl+Shift+D = Home, Shift+End, Ctrl+C, End, Enter, Ctrl+V \"Duplicate\"\n"
           "F2 = Ctrl+Home \"Go to the top\"\n");
  seedText("spellings",
           "application \"C:\\\xe7\xa8\x8b\xe5\xba\x8f\\a.exe\" # GBK path\r\n"
           "ctrl + left = Mod0x08+Num 3, 0x3A, PageUp\r\n"
           "Alt+Shift+F24 = \"\xe5\x88\xa0 ^22quoted^22 ^81^0A\"\r\n"
           "Escape =\r\n");
  seedText("held and text",
           "application \"*\"\n"
           "Caps Lock = held Left Ctrl \"as Ctrl\"\n"
           "ctrl+right alt = HELD volume mute\n"
           "Ctrl+Shift+M = text \"Kind regards,^0A\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80^uD800^5E\" \"sign\"\n"
           "Alt+E = text \"\"\n"
           "Mod0x8000+A = Mod0x8000+0x41, B\n");

  // Keyboard Manager profiles: every list, and the fields that send a remap elsewhere.
  auto seedProfile = [&](const std::string& name, const std::string& json) {
    Write(root / "profile_json_fuzz", name, std::vector<std::uint8_t>(json.begin(), json.end()));
  };
  seedProfile("empty",
              R"({"remapKeys":{"inProcess":[]},"remapKeysToText":{"inProcess":[]},)"
              R"("remapShortcuts":{"global":[],"appSpecific":[]},)"
              R"("remapShortcutsToText":{"global":[],"appSpecific":[]}})");
  seedProfile("every list",
              R"({"remapKeys":{"inProcess":[{"originalKeys":"20","newRemapKeys":"27"}]},)"
              R"("remapKeysToText":{"inProcess":[{"originalKeys":"113","unicodeText":"ok"}]},)"
              R"("remapShortcuts":{"global":[{"originalKeys":"162;67","exactMatch":false,)"
              R"("operationType":0,"secondKeyOfChord":0,"newRemapKeys":"17;86"},)"
              R"({"originalKeys":"91;68","newRemapKeys":"256"},)"
              R"({"originalKeys":"17;75","secondKeyOfChord":68,"newRemapKeys":"36"},)"
              R"({"originalKeys":"17;78","operationType":1,"runProgramFilePath":"C:\x.exe"},)"
              R"({"originalKeys":"17;85","operationType":2,"openUri":"https://example.com"}],)"
              R"("appSpecific":[{"originalKeys":"163;65","newRemapKeys":"36","targetApp":"chrome"}]},)"
              R"("remapShortcutsToText":{"global":[{"originalKeys":"17;18;83","unicodeText":"Hi!
"}],)"
              R"("appSpecific":[{"originalKeys":"18;49","unicodeText":"xé","targetApp":"Notepad.exe"}]}})");
  seedProfile("held, texts, every modifier",
              R"({"remapKeys":{"inProcess":[{"originalKeys":"17","newRemapKeys":"20"},)"
              R"({"originalKeys":"260","newRemapKeys":"162"},{"originalKeys":"144","newRemapKeys":"27"},)"
              R"({"originalKeys":"45","newRemapKeys":"17;86"},{"originalKeys":"46","newRemapKeys":"256"}]},)"
              R"("remapShortcuts":{"global":[{"originalKeys":"18;74","exactMatch":false,"newRemapKeys":"37"},)"
              R"({"originalKeys":"17;18;74","exactMatch":true,"newRemapKeys":"36"}]},)"
              R"("remapShortcutsToText":{"global":[{"originalKeys":"17;16;77",)"
              R"("unicodeText":"Kind regards,\r\n\u5F20\uD83D\uDE00"}],"appSpecific":[]},)"
              R"("remapMouseButtons":{"global":[]}})");
  return 0;
}
