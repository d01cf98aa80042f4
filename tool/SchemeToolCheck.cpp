// The scheme tool's check: of texts, scheme files and whole scheme folders (with the schemes
// there that name one program), and the checks of a scheme that the editor's import shares.
#include <algorithm>
#include <cstdio>
#include <map>

#include "MappingText.h"
#include "SchemeFormat.h"
#include "SchemeToolCommands.h"

namespace scheme_tool {
namespace {

std::string Hex(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", value);
  return buffer;
}

bool EndsWithKbs(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  return ext == ".kbs";
}

}  // namespace

std::string FormatFinding(const std::string& file, const Finding& f) {
  std::string line = file;
  // Piece by piece: GCC 12 warns falsely (-Wrestrict) of "literal" + std::string at -O3.
  if (f.line > 0) {
    line += ':';
    line += std::to_string(f.line);
  }
  if (f.column > 0) {
    line += ':';
    line += std::to_string(f.column);
  }
  line += ": ";
  if (!f.mapping.empty()) line += f.mapping + ": ";
  return line + f.message + "\n";
}

// The mappings of a sound version-1 image; otherwise false with what is wrong.
bool LoadImage(std::string_view bytes, std::string& applicationPath,
               std::vector<KeyMapping>& mappings, std::string& damage) {
  const SchemeImage image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!image.HeaderComplete()) {
    damage = "damaged: " + std::to_string(bytes.size()) +
             " bytes, shorter than the 263-byte header of a scheme file";
    return false;
  }
  if (image.Version() != kSchemeVersion) {
    damage = "version " + std::to_string(image.Version()) +
             ": only version 1 is a scheme file that the editor loads";
    return false;
  }
  if (!image.RecordsSound()) {
    damage = "damaged: its mapping count " + std::to_string(image.StoredMappingCount()) +
             " does not fit the file";
    return false;
  }
  mappings.assign(static_cast<std::size_t>(image.MappingCount()), KeyMapping{});
  for (std::int32_t i = 0; i < image.MappingCount(); ++i) {
    if (!image.ReadMapping(i, mappings[static_cast<std::size_t>(i)])) {
      damage = "damaged: the body of mapping " + std::to_string(i + 1) + " lies outside the file";
      return false;
    }
    if (i > 0 && CompareChords(UnpackChord(mappings[i - 1].source),
                               UnpackChord(mappings[i].source)) > 0) {
      damage = "damaged: mapping " + std::to_string(i + 1) +
               " is out of order, so the library's search can miss mappings";
      return false;
    }
  }
  applicationPath = image.ApplicationPath();
  return true;
}

int Tool::Check() {
  int status = kOk;
  for (const std::string& arg : o_.files) {
    if (p_.IsFolder(arg)) {
      if (CheckFolder(arg) != kOk) status = kProblem;
      continue;
    }
    std::vector<Finding> findings;
    std::string bytes, error;
    if (!p_.ReadFile(arg, bytes, error)) {
      findings.push_back({0, 0, {}, "cannot be read: " + error});
    } else if (EndsWithKbs(arg)) {
      CheckSchemeBytes(bytes, Env(), findings);
      const SchemeImage image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      if (image.HeaderComplete()) CanonicalFinding(image.ApplicationPath(), 0, findings);
    } else {
      CheckSchemeText(bytes, *cp_, Env(), findings);
      ParsedScheme scheme;
      std::vector<TextError> errors;
      ParseSchemeText(bytes, *cp_, scheme, errors);
      if (errors.empty()) CanonicalFinding(scheme.applicationPath, scheme.applicationLine, findings);
    }
    if (findings.empty()) out_ += p_.ShowName(arg) + ": no problem found\n";
    for (const Finding& f : findings) out_ += FormatFinding(p_.ShowName(arg), f);
    if (!findings.empty()) status = kProblem;
  }
  return status;
}

// Every scheme file of a folder, then the schemes that name one program (by the same full
// path, the same name, or both "*"): the index keeps them all, and a look-up answers the one
// whose file comes first in the index's order.
int Tool::CheckFolder(const std::string& given) {
  const std::string folder = p_.SchemeFolder(given);
  std::vector<std::string> names = p_.ListSchemeFiles(folder);
  if (names.empty()) {
    out_ += given + ": no scheme file (*.kbs)\n";
    return kOk;
  }
  std::sort(names.begin(), names.end());
  int status = kOk;
  std::vector<IndexRecord> records;
  for (const std::string& name : names) {
    const std::string path = p_.FolderFile(folder, name);
    std::vector<Finding> findings;
    std::string bytes, error;
    if (!p_.ReadFile(path, bytes, error)) {
      findings.push_back({0, 0, {}, "cannot be read: " + error});
    } else {
      CheckSchemeBytes(bytes, Env(), findings);
      const SchemeImage image(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size());
      if (image.HeaderComplete()) CanonicalFinding(image.ApplicationPath(), 0, findings);
      IndexRecord record{};
      if (SetField(record.schemePath, path) &&
          SetField(record.applicationPath, image.ApplicationPath())) {
        ExpandApplicationPath(record.applicationPath, Env());
        CanonicalField(p_, record.applicationPath);
        if (record.applicationPath[0] != '\0') records.push_back(record);
      }
    }
    if (findings.empty()) out_ += Show(path) + ": no problem found\n";
    for (const Finding& f : findings) out_ += FormatFinding(Show(path), f);
    if (!findings.empty()) status = kProblem;
  }
  for (const SharedProgram& group : SchemesSharingAProgram(std::move(records))) {
    std::vector<std::string> files;
    for (const std::string& path : group.schemePaths) files.push_back(FileNameIn(folder, path));
    out_ += given + ": " + JoinNames(files) +
            (files.size() == 2 ? " are both for " : " are all for ") +
            ShowApplication(group.applicationPath) + ": " + files[0] +
            " is in force (its file name comes first)\n";
    status = kProblem;
  }
  return status;
}

// A full path whose program file the system names in another form (a subst or mapped drive,
// a short 8.3 name): the index takes that form only while the file can be reached at a
// rebuild, so the scheme should name it so itself.
void Tool::CanonicalFinding(const std::string& applicationPath, int line,
                            std::vector<Finding>& findings) {
  char field[kIndexFieldSize];
  if (!SetField(field, applicationPath)) return;
  ExpandApplicationPath(field, Env());
  const std::string expanded(FieldText(field));
  std::string canonical = expanded;
  if (!CanonicalField(p_, field)) return;
  canonical = std::string(FieldText(field));
  findings.push_back({line, 0, {},
                      "the application path " + Show(expanded) +
                          " is not the form in which the system names the program (a subst or "
                          "mapped drive, or a short 8.3 name): it matches as " +
                          Show(canonical) +
                          ", and only while the file can be reached when the index is "
                          "rebuilt; write " + Show(canonical)});
}

std::string Tool::FileNameIn(const std::string& folder, const std::string& path) const {
  return Show(path.substr(std::min(folder.size(), path.size())));
}

// An application path as a user reads it: "*" says what it stands for.
std::string Tool::ShowApplication(std::string_view app) const {
  return ApplicationText(app, *cp_);
}

}  // namespace scheme_tool

using namespace scheme_tool;

namespace {

// What keeps a held remap or a text from acting, and marks of those kinds on a mapping of
// chords.
// True when the mapping is of a kind judged here, or carries their marks wrongly; the check of
// extra modifier bits is then left out.
bool CheckMappingKind(const KeyMapping& m, MappingForm form, int line, const std::string& name,
                      std::vector<Finding>& findings) {
  const KeyChord source = UnpackChord(m.source);
  auto report = [&](const std::string& message) { findings.push_back({line, 0, name, message}); };
  if (form == MappingForm::kHeld || form == MappingForm::kTapHold) {
    const bool tapHold = form == MappingForm::kTapHold;
    const char* kind = tapHold ? "a key tapped or held" : "a held remap";
    if (source.modifiers != (tapHold ? kModTapHold : kModHeld)) {
      report(std::string(kind) + "'s source is one key without modifiers: with them it never acts");
    } else if (source.vk == 0x90 || source.vk == 0x91) {
      report(std::string(source.vk == 0x90 ? "Number Lock" : "Scroll Lock") +
             (tapHold ? " cannot be tapped or held as another key" : " cannot be held as another key") +
             ": Windows toggles it before a keyboard hook sees the press");
    } else if (source.vk >= 0x10 && source.vk <= 0x12) {
      report("no key press is " + ChordToSchemeText({source.vk, 0}) +
             " of either hand: write the hand (Left or Right)");
    }
    const std::uint16_t ms = tapHold ? TapHoldOf(m).tapMs : 0;
    if (ms != 0 && (ms < kMinTapMs || ms > kMaxTapMs)) {
      report("the tap time is " + std::to_string(ms) +
             " ms; it is 50 to 1,000 ms: the key never acts");
    }
    return true;
  }
  if (form == MappingForm::kText) {
    if (m.targets.empty()) {
      report("the text is empty: the mapping types nothing");
    } else if (m.targets.size() > kMaxTextLength) {
      report("the text is " + std::to_string(m.targets.size()) +
             " characters long (UTF-16 code units); a text holds at most 1,000");
    }
    return true;
  }
  bool text = false, held = false, allText = !m.targets.empty(), allHeld = m.targets.size() == 1;
  for (std::uint32_t t : m.targets) {
    allText = allText && UnpackChord(t).modifiers == kModText;
    allHeld = allHeld && UnpackChord(t).modifiers == kModHeld;
    text = text || (UnpackChord(t).modifiers & kModText);
    held = held || (UnpackChord(t).modifiers & kModHeld);
  }
  // A text or held remap but for other bits of the source: told as such bits.
  if (((source.modifiers & kModText) && allText) || ((source.modifiers & kModHeld) && allHeld)) {
    return false;
  }
  const char* unmatched = (source.modifiers & (kModText | kModHeld))
                              ? ", and no key press matches this one"
                              : ": the marked ones would be replayed as chords";
  if (text || (source.modifiers & kModText)) {
    report(std::string("a text target mixed with chords: a mapping types either a text or "
                       "chords") + unmatched);
  } else if (held || (source.modifiers & kModHeld)) {
    report(std::string("a held remap takes exactly one target key, marked held") + unmatched);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void CheckScheme(const std::string& applicationPath, int applicationLine,
                 const std::vector<KeyMapping>& mappings, const std::vector<int>& lines,
                 const EnvironmentLookup& environment, std::vector<Finding>& findings) {
  if (applicationPath.empty()) {
    findings.push_back({applicationLine, 0, {}, "the application path is empty: no program gets "
                                                "this scheme"});
  } else if (applicationPath.size() > kSchemeMaxAppPath) {
    findings.push_back({applicationLine, 0, {},
                        "the application path is " + std::to_string(applicationPath.size()) +
                            " bytes long; a scheme file holds at most 254"});
  } else if (applicationPath[0] == '%') {
    const std::size_t close = applicationPath.find('%', 1);
    std::string value;
    if (close != std::string::npos) {
      const std::string name = applicationPath.substr(1, close - 1);
      char field[kIndexFieldSize];
      SetField(field, applicationPath);
      if (name.empty() || !environment(name, value)) {
        findings.push_back({applicationLine, 0, {},
                            "the application path names %" + name +
                                "%, which is not defined: no program gets this scheme"});
      } else if (!ExpandApplicationPath(field, environment)) {
        findings.push_back({applicationLine, 0, {},
                            "the application path is longer than the index's 259 bytes once %" +
                                name + "% is expanded"});
      }
    }
  }

  if (!applicationPath.empty() && applicationPath.size() <= kSchemeMaxAppPath &&
      applicationPath[0] != '%') {
    // A program's path as the library resolves it begins with a drive (C:\\) or a share
    // (\\\\server\\) and never holds * or ?.
    const bool rooted = (applicationPath.size() >= 3 && applicationPath[1] == ':' &&
                         (applicationPath[2] == '\\' || applicationPath[2] == '/')) ||
                        applicationPath.rfind("\\\\", 0) == 0;
    if (applicationPath != kEveryProgramPath &&
        applicationPath.find_first_of("*?") != std::string::npos) {
      findings.push_back({applicationLine, 0, {},
                          "the application path holds * or ?, which no program's path holds: "
                          "only \"*\" alone stands for every other program"});
    } else if (ApplicationPathForm(applicationPath, nullptr) == IndexMatch::kFullPath && !rooted) {
      findings.push_back({applicationLine, 0, {},
                          "the application path is neither a full path (such as "
                          "C:\\Tools\\Edit.exe), a program's file name alone (notepad.exe) nor "
                          "\"*\": no program gets this scheme"});
    }
  }

  // Source chord as pressed -> first mapping with it: a text's or a held remap's source is
  // the same key press as the plain chord.
  std::map<std::uint32_t, std::size_t> first;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const KeyMapping& m = mappings[i];
    const KeyChord source = UnpackChord(m.source);
    const MappingForm form = SchemeTextForm(m);
    const int line = i < lines.size() ? lines[i] : 0;
    std::string name = MappingSourceText(m);
    if (lines.empty()) name = "mapping " + std::to_string(i + 1) + " (" + name + ")";
    const bool kindJudged = CheckMappingKind(m, form, line, name, findings);
    const KeyChord pressed = form == MappingForm::kChords ? source : PressedChord(m.source);
    const auto [it, inserted] = first.emplace(PackChord(pressed), i);
    if (!inserted) {
      const std::size_t j = it->second;
      const std::string other =
          lines.empty() ? "mapping " + std::to_string(j + 1) : "line " + std::to_string(lines[j]);
      findings.push_back({line, 0, name, "the same source chord as " + other +
                                             ": only one of them can ever be replayed"});
    }
    if (kindJudged) continue;
    if (const unsigned extra = source.modifiers & ~(kModShift | kModCtrl | kModAlt) & 0xFFFF) {
      findings.push_back({line, 0, name,
                          "modifier bits " + Hex(extra) +
                              " besides Shift, Ctrl and Alt: no key press ever matches it"});
    }
  }
}

void CheckSchemeText(std::string_view text, const CodePage& codePage,
                     const EnvironmentLookup& environment, std::vector<Finding>& findings) {
  ParsedScheme scheme;
  std::vector<TextError> errors;
  ParseSchemeText(text, codePage, scheme, errors);
  for (const TextError& e : errors) findings.push_back({e.line, e.column, {}, e.message});
  if (!errors.empty()) return;
  CheckScheme(scheme.applicationPath, scheme.applicationLine, scheme.mappings, scheme.mappingLines,
              environment, findings);
}

void CheckSchemeBytes(std::string_view bytes, const EnvironmentLookup& environment,
                      std::vector<Finding>& findings) {
  std::string app, damage;
  std::vector<KeyMapping> mappings;
  if (!LoadImage(bytes, app, mappings, damage)) {
    findings.push_back({0, 0, {}, damage});
    return;
  }
  CheckScheme(app, 0, mappings, {}, environment, findings);
}
