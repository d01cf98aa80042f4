// The scheme tool's check: of texts, scheme files and whole scheme folders (with the schemes
// there that name one program), and the checks of a scheme that the editor's import shares.
#include <algorithm>
#include <cstdio>
#include <map>

#include "MappingText.h"
#include "SchemeFormat.h"
#include "SchemeProblems.h"
#include "SchemeToolCommands.h"

namespace scheme_tool {
namespace {

std::string Hex(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", value);
  return buffer;
}

// Anything found but warnings.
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
  if (f.note) line += "note: ";
  if (!f.mapping.empty()) line += f.mapping + ": ";
  return line + f.message + "\n";
}

namespace {

// The findings that are problems, not notes.
// Notes and warnings alone are no problem of the scheme.
bool AnyProblem(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    if (!f.note && !f.warning) return true;
  }
  return false;
}

}  // namespace

// The mappings of a sound version-1 image; otherwise false with what is wrong.
bool LoadImage(std::string_view bytes, std::string& applicationPath,
               std::vector<KeyMapping>& mappings, std::string& damage) {
  const SchemeImage image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (const SchemeCheck check = CheckSchemeImage(image); !check.Whole()) {
    damage = SchemeCheckText(check) + "; the index leaves it out, so it acts for no program";
    return false;
  }
  mappings.assign(static_cast<std::size_t>(image.MappingCount()), KeyMapping{});
  for (std::int32_t i = 0; i < image.MappingCount(); ++i) {
    image.ReadMapping(i, mappings[static_cast<std::size_t>(i)]);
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
      CheckSchemeBytes(bytes, Env(), findings, Programs());
      const SchemeImage image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      if (image.HeaderComplete()) {
        CanonicalFinding(image.ApplicationPath(), 0, findings, p_.ShowName(arg));
      }
    } else {
      CheckSchemeText(bytes, *cp_, Env(), findings, Programs());
      ParsedScheme scheme;
      std::vector<TextError> errors;
      ParseSchemeText(bytes, *cp_, scheme, errors);
      if (errors.empty()) {
        CanonicalFinding(scheme.applicationPath, scheme.applicationLine, findings,
                         p_.ShowName(arg));
      }
    }
    const bool problem = AnyProblem(findings);
    if (!problem) out_ += p_.ShowName(arg) + ": no problem found\n";
    for (const Finding& f : findings) out_ += FormatFinding(p_.ShowName(arg), f);
    if (problem) status = kProblem;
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
      CheckSchemeBytes(bytes, Env(), findings, Programs());
      const SchemeImage image(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size());
      if (image.HeaderComplete()) {
        CanonicalFinding(image.ApplicationPath(), 0, findings, Show(path));
      }
      IndexRecord record{};
      // The index leaves a file that does not read whole out: it names no program.
      if (CheckSchemeImage(image).Whole() && SetField(record.schemePath, path) &&
          SetField(record.applicationPath, image.ApplicationPath())) {
        ExpandApplicationPath(record.applicationPath, Env());
        CanonicalField(p_, record.applicationPath);
        if (record.applicationPath[0] != '\0') records.push_back(record);
      }
    }
    const bool problem = AnyProblem(findings);
    if (!problem) out_ += Show(path) + ": no problem found\n";
    for (const Finding& f : findings) out_ += FormatFinding(Show(path), f);
    if (problem) status = kProblem;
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
                            std::vector<Finding>& findings, const std::string& shown) {
  char field[kIndexFieldSize];
  if (!SetField(field, applicationPath)) return;
  ExpandApplicationPath(field, Env());
  const std::string expanded(FieldText(field));
  std::string canonical = expanded;
  if (!CanonicalField(p_, field)) return;
  canonical = std::string(FieldText(field));
  if (p_.ThroughLink(expanded)) {
    out_ += shown + ": note: the application path " + Show(expanded) +
            " goes through a junction or symbolic link: it matches as " + Show(canonical) +
            ", where the link leads now. When an update moves the link (as Scoop's \"current\"), "
            "the running service rebuilds the index within a minute; keep the path as it is\n";
    return;
  }
  findings.push_back({line, 0, {},
                      "the application path " + Show(expanded) +
                          " is not the form in which the system names the program (a subst or "
                          "mapped drive, or a short 8.3 name): it matches as " +
                          Show(canonical) +
                          ", and only while the file can be reached when the index is "
                          "rebuilt; write " + Show(canonical)});
}

std::string Tool::FileNameIn(const std::string& folder, const std::string& path) const {
  return Show(FileNameInFolder(p_, folder, path));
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
                      const ProgramLookup& programs, std::vector<Finding>& findings) {
  const KeyChord source = UnpackChord(m.source);
  auto report = [&](const std::string& message) { findings.push_back({line, 0, name, message}); };
  if (form == MappingForm::kLaunch) {
    const std::u16string command = LaunchCommand(m);
    const bool run = MappingVerb(m) == LaunchVerb::kRun;
    if (command.find_first_not_of(u" \t") == std::u16string::npos) {
      report(run ? "the command line is empty: the mapping runs nothing"
                 : "the address is empty: the mapping opens nothing");
    } else if (command.size() > kMaxCommandLength) {
      report(std::string(run ? "the command line" : "the address") + " is " +
             std::to_string(command.size()) +
             " characters long (UTF-16 code units); the service takes at most 1,000");
    } else if (run && programs && programs(command) == ProgramFound::kNotFound) {
      findings.push_back({line, 0, name,
                          "warning: the program of " + QuoteText(command) +
                              " is not found now (as a full path, on PATH or in App Paths); "
                              "it is looked for again at each press, with the PATH of then",
                          false, true});
    }
    return true;
  }
  if ((source.modifiers & kModLaunch) == kModLaunch && !m.targets.empty() &&
      std::all_of(m.targets.begin(), m.targets.end(),
                  [](std::uint32_t t) { return UnpackChord(t).modifiers == kModLaunch; })) {
    report("launch verb " + std::to_string(UnpackChord(m.targets[0]).vk) +
           " is neither run (1) nor open (2): the mapping never acts");
    return true;
  }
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
    const std::uint16_t target = tapHold ? TapHoldOf(m).held
                                 : m.targets.empty() ? 0 : UnpackChord(m.targets[0]).vk;
    if (target == 0x5B || target == 0x5C) {
      findings.push_back({line, 0, name,
                          "Windows ignores a synthesized Windows key for Win+L (lock) and for "
                          "Ctrl+Alt+Del: press the real key for those",
                          true});
    }
    const std::uint16_t ms = tapHold ? TapHoldOf(m).tapMs : 0;
    if (ms != 0 && (ms < kMinTapMs || ms > kMaxTapMs)) {
      report("the tap time is " + std::to_string(ms) +
             " ms; it is 50 to 1,000 ms: the key never acts");
    }
    return true;
  }
  if (form == MappingForm::kTwoSteps) {
    const TwoStep steps = TwoStepOf(m);
    for (const KeyChord& step : {steps.first, steps.second}) {
      const std::string text = ChordToSchemeText(step);
      if (const unsigned extra = step.modifiers & ~(kModShift | kModCtrl | kModAlt) & 0xFFFF) {
        report("the step " + text + " has modifier bits " + Hex(extra) +
               " besides Shift, Ctrl and Alt: no key press ever matches it");
      } else if (!TwoStepKey(step.vk)) {
        report("the step " + text + " ends with " + ChordToSchemeText({step.vk, 0}) +
               ": a step ends with a key other than Shift, Ctrl, Alt and the Windows keys, "
               "below 0x100; the mapping never acts");
      }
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
                 const EnvironmentLookup& environment, std::vector<Finding>& findings,
                 const ProgramLookup& programs) {
  const PathVerdict path = JudgeApplicationPath(applicationPath, environment);
  auto pathFinding = [&](const std::string& message) {
    findings.push_back({applicationLine, 0, {}, message});
  };
  switch (path.problem) {
    case PathProblem::kNone:
      break;
    case PathProblem::kEmpty:
      pathFinding("the application path is empty: no program gets this scheme");
      break;
    case PathProblem::kTooLong:
      pathFinding("the application path is " + std::to_string(applicationPath.size()) +
                  " bytes long; a scheme file holds at most 254");
      break;
    case PathProblem::kUndefinedVariable:
      pathFinding("the application path names %" + path.variable +
                  "%, which is not defined: no program gets this scheme");
      break;
    case PathProblem::kExpandedTooLong:
      pathFinding("the application path is longer than the index's 259 bytes once %" +
                  path.variable + "% is expanded");
      break;
    case PathProblem::kWildcard:
      pathFinding("the application path holds * or ?, which no program's path holds: only "
                  "\"*\" alone stands for every other program");
      break;
    case PathProblem::kNotProgramPath:
      pathFinding("the application path is neither a full path (such as C:\\Tools\\Edit.exe), "
                  "a program's file name alone (notepad.exe) nor \"*\": no program gets this "
                  "scheme");
      break;
  }

  // A mapping's place for messages: its line, or its number in a scheme file.
  auto place = [&](std::size_t i) {
    return lines.empty() ? "mapping " + std::to_string(i + 1) : "line " + std::to_string(lines[i]);
  };
  // Mapping -> the one it clashes with first, and the one of them that acts.
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> clashing;
  for (const ChordClash& clash : FindChordClashes(mappings)) {
    for (std::size_t k = 1; k < clash.mappings.size(); ++k) {
      clashing[clash.mappings[k]] = {clash.mappings[0], clash.acting};
    }
  }
  std::map<std::size_t, StepClash> ownStep;  // mapping of two steps -> its clash
  for (const StepClash& clash : FindFirstStepClashes(mappings)) ownStep[clash.twoSteps] = clash;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const KeyMapping& m = mappings[i];
    const KeyChord source = UnpackChord(m.source);
    const MappingForm form = SchemeTextForm(m);
    const int line = i < lines.size() ? lines[i] : 0;
    std::string name = MappingSourceText(m);
    if (lines.empty()) name = "mapping " + std::to_string(i + 1) + " (" + name + ")";
    const bool kindJudged = CheckMappingKind(m, form, line, name, programs, findings);
    if (const auto it = clashing.find(i); it != clashing.end()) {
      const auto [first, acting] = it->second;
      findings.push_back({line, 0, name,
                          "the same source chord as " + place(first) + ": only " +
                              (acting == i ? std::string("this one") : place(acting)) +
                              " acts"});
    }
    if (const auto it = ownStep.find(i); it != ownStep.end()) {
      findings.push_back({line, 0, name,
                          ChordToSchemeText(it->second.first) + " is a first step here and a "
                          "mapping of its own on " + place(it->second.own) +
                          ": a chord is one or the other in a scheme; only " +
                          place(it->second.own) + " acts"});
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
                     const EnvironmentLookup& environment, std::vector<Finding>& findings,
                     const ProgramLookup& programs) {
  ParsedScheme scheme;
  std::vector<TextError> errors;
  ParseSchemeText(text, codePage, scheme, errors);
  for (const TextError& e : errors) findings.push_back({e.line, e.column, {}, e.message});
  if (!errors.empty()) return;
  CheckScheme(scheme.applicationPath, scheme.applicationLine, scheme.mappings, scheme.mappingLines,
              environment, findings, programs);
}

void CheckSchemeBytes(std::string_view bytes, const EnvironmentLookup& environment,
                      std::vector<Finding>& findings, const ProgramLookup& programs) {
  std::string app, damage;
  std::vector<KeyMapping> mappings;
  if (!LoadImage(bytes, app, mappings, damage)) {
    findings.push_back({0, 0, {}, damage});
    return;
  }
  CheckScheme(app, 0, mappings, {}, environment, findings, programs);
}
