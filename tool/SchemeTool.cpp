#include "SchemeTool.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "ProfileCommand.h"
#include "SchemeFormat.h"

namespace {

constexpr int kOk = 0;
constexpr int kProblem = 1;
constexpr int kUsage = 2;

std::string Usage(const ToolPlatform& platform) {
  const std::string name = platform.ProgramName();
  std::string text =
      "usage: " + name + " COMMAND [ARGUMENTS] [OPTIONS]\n"
      "\n"
      "  export SCHEME.kbs [-o FILE]          the scheme as text, on standard output or into FILE\n"
      "  import FILE -o SCHEME.kbs [--force]  a text into a scheme file (--force replaces one)\n"
      "  check FILE...                        the problems of .kbs and text files, one a line;\n"
      "                                       a scheme folder: its files, and schemes that name\n"
      "                                       the same program\n"
      "  which PROGRAM [--folder SCHEMES]     the scheme file that the library would publish\n"
      "  index [--folder SCHEMES]             the records of Schemes.lst, in order\n"
      "  apps [--folder SCHEMES]              each visible window, its program and its scheme\n"
      "                                       (Windows only)\n"
      "  from-powertoys PROFILE.json [--folder SCHEMES] [--force] [--single-keys]\n"
      "                                       a PowerToys Keyboard Manager profile into schemes:\n"
      "                                       one per program, one for every other program\n"
      "\n"
      "Options may stand before or after the file names.\n"
      "  -o FILE            output file; export -o is the safe way to a file, as a shell's >\n"
      "                     may re-encode the text (PowerShell 5.1 writes UTF-16)\n"
      "  --force            let import and from-powertoys replace existing scheme files\n"
      "  --single-keys      carry single-key remaps over as bare-key mappings\n"
      "  --folder SCHEMES   scheme folder (default: the Schemes folder beside this program)\n";
  if (platform.TakesCodePageOption()) {
    text += "  --codepage N       code page of the texts in scheme files (default 936)\n";
  }
  text +=
      "  -h, --help         this text\n"
      "\n"
      "The texts name the editor's and the tray menu's commands as an English Windows shows them.\n"
      "On a Chinese Windows (or with /lang:zh-CN) the editor, TavrelSetup, calls them: Save\n"
      "\xe4\xbf\x9d\xe5\xad\x98(S), Save As \xe5\x8f\xa6\xe5\xad\x98\xe4\xb8\xba..., "
      "New \xe6\x96\xb0\xe5\xa2\x9e(N), application file\n"
      "\xe5\xba\x94\xe7\x94\xa8\xe7\xa8\x8b\xe5\xba\x8f\xe5\x8f\xaf\xe6\x89\xa7"
      "\xe8\xa1\x8c\xe6\x96\x87\xe4\xbb\xb6(T); and the tray menu: Start "
      "\xe5\x90\xaf\xe5\x8a\xa8(S), Setup \xe8\xae\xbe\xe7\xbd\xae(E)....\n"
      "\n"
      "Exit code: 0 success, 1 a problem found, 2 bad usage.\n";
  return text;
}

struct Options {
  std::string command;
  std::vector<std::string> files;
  std::string output;
  bool hasOutput = false;
  bool force = false;
  bool singleKeys = false;
  std::string folder;
  bool hasFolder = false;
  int codePage = 0;
  bool help = false;
};

// False with a message on a malformed command line.
bool ParseOptions(const std::vector<std::string>& args, const ToolPlatform& platform,
                  Options& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (a == "-h" || a == "--help") {
      options.help = true;
    } else if (a == "-o" || a == "--output") {
      if (!value(options.output)) return false;
      options.hasOutput = true;
    } else if (a == "--force") {
      options.force = true;
    } else if (a == "--single-keys") {
      options.singleKeys = true;
    } else if (a == "--folder") {
      if (!value(options.folder)) return false;
      options.hasFolder = true;
    } else if (a == "--codepage" && platform.TakesCodePageOption()) {
      std::string number;
      if (!value(number)) return false;
      int n = 0;
      for (char c : number) {
        if (c < '0' || c > '9' || n > 100000) {
          error = "--codepage takes a code page number, such as 936";
          return false;
        }
        n = n * 10 + (c - '0');
      }
      if (number.empty() || n == 0) {
        error = "--codepage takes a code page number, such as 936";
        return false;
      }
      options.codePage = n;
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else if (options.command.empty()) {
      options.command = a;
    } else {
      options.files.push_back(a);
    }
  }
  return true;
}

// Which options and how many names each command takes.
bool CheckCommandLine(const Options& o, std::string& error) {
  struct Shape {
    const char* command;
    std::size_t minFiles, maxFiles;
    bool output, force, folder;
  };
  static const Shape kShapes[] = {
      {"export", 1, 1, true, false, false}, {"import", 1, 1, true, true, false},
      {"check", 1, SIZE_MAX, false, false, false}, {"which", 1, 1, false, false, true},
      {"index", 0, 0, false, false, true},  {"apps", 0, 0, false, false, true},
      {"from-powertoys", 1, 1, false, true, true},
  };
  if (o.command.empty()) {
    error = "no command given";
    return false;
  }
  for (const Shape& s : kShapes) {
    if (o.command != s.command) continue;
    if (o.files.size() < s.minFiles || o.files.size() > s.maxFiles) {
      error = o.command + (o.files.size() < s.minFiles ? ": too few arguments"
                                                       : ": too many arguments");
      return false;
    }
    if ((o.hasOutput && !s.output) || (o.force && !s.force) || (o.hasFolder && !s.folder)) {
      error = o.command + " does not take " +
              (o.hasOutput && !s.output ? "-o" : o.force && !s.force ? "--force" : "--folder");
      return false;
    }
    if (o.singleKeys && o.command != "from-powertoys") {
      error = o.command + " does not take --single-keys";
      return false;
    }
    if (o.command == "import" && !o.hasOutput) {
      error = "import needs -o SCHEME.kbs";
      return false;
    }
    return true;
  }
  error = "unknown command '" + o.command + "'";
  return false;
}

std::string FormatFinding(const std::string& file, const Finding& f) {
  std::string line = file;
  if (f.line > 0) line += ":" + std::to_string(f.line);
  if (f.column > 0) line += ":" + std::to_string(f.column);
  line += ": ";
  if (!f.mapping.empty()) line += f.mapping + ": ";
  return line + f.message + "\n";
}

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

class Tool {
 public:
  Tool(ToolPlatform& platform, const Options& options, std::string& out, std::string& err)
      : p_(platform), o_(options), out_(out), err_(err) {}

  int Run() {
    std::string error;
    cp_ = p_.OpenCodePage(o_.codePage, error);
    if (!cp_) return Fail(error, kUsage);
    const std::string& c = o_.command;
    if (c == "export") return Export();
    if (c == "import") return Import();
    if (c == "check") return Check();
    if (c == "which") return Which();
    if (c == "index") return Index();
    if (c == "from-powertoys") {
      return RunProfileCommand({o_.files[0], Folder(), o_.force, o_.singleKeys}, p_, *cp_, out_,
                               err_);
    }
    return Apps();
  }

 private:
  int Fail(const std::string& message, int code = kProblem) {
    err_ += std::string(p_.ProgramName()) + ": " + message + "\n";
    return code;
  }
  std::string Show(const std::string& bytes) const { return DisplayText8(bytes, *cp_); }
  // The command line's file names as the messages show them.
  std::string Name() const { return p_.ShowName(o_.files[0]); }
  std::string OutputName() const { return p_.ShowName(o_.output); }
  EnvironmentLookup Env() {
    return [this](const std::string& name, std::string& value) {
      return p_.Environment(name, value);
    };
  }
  std::string Folder() {
    return o_.hasFolder ? p_.SchemeFolder(o_.folder) : p_.DefaultSchemeFolder();
  }

  bool ReadArgFile(const std::string& arg, std::string& bytes) {
    std::string error;
    if (!p_.ReadFile(arg, bytes, error)) {
      Fail(p_.ShowName(arg) + ": " + error);
      return false;
    }
    return true;
  }

  int Export() {
    std::string bytes, app, damage;
    if (!ReadArgFile(o_.files[0], bytes)) return kProblem;
    std::vector<KeyMapping> mappings;
    if (!LoadImage(bytes, app, mappings, damage)) return Fail(Name() + ": " + damage);
    const std::string text = ExportSchemeText(app, mappings, *cp_);
    if (!o_.hasOutput) {
      out_ += text;
      return kOk;
    }
    std::string error;
    if (!p_.WriteTextFile(o_.output, text, error)) {
      return Fail(OutputName() + ": " + error);
    }
    return kOk;
  }

  int Import() {
    std::string text, error;
    if (!ReadArgFile(o_.files[0], text)) return kProblem;
    ParsedScheme scheme;
    std::vector<TextError> errors;
    ParseSchemeText(text, *cp_, scheme, errors);
    for (const TextError& e : errors) {
      err_ += FormatFinding(Name(), {e.line, e.column, {}, e.message});
    }
    if (!errors.empty()) return kProblem;
    switch (CheckSchemeEncodable(scheme.applicationPath, scheme.mappings)) {
      case EncodeResult::kOk:
        break;
      case EncodeResult::kPathTooLong:
        err_ += FormatFinding(Name(), {scheme.applicationLine, 0, {},
                                            "the application path is " +
                                                std::to_string(scheme.applicationPath.size()) +
                                                " bytes long; a scheme file holds at most 254"});
        return kProblem;
      case EncodeResult::kTooLarge:
        return Fail(Name() + ": the scheme is too large for a scheme file");
    }
    const std::string& target = o_.output;
    if (!o_.force && p_.Exists(target)) {
      return Fail(OutputName() + " exists; --force replaces it");
    }
    if (!p_.SaveScheme(target, scheme.applicationPath, scheme.mappings, error)) {
      return Fail(OutputName() + ": " + error + " (any earlier file is left as it was)");
    }
    out_ += "wrote " + OutputName() + " (" + std::to_string(scheme.mappings.size()) +
            (scheme.mappings.size() == 1 ? " mapping)\n" : " mappings)\n");
    // The library finds a scheme through the index only: a scheme it does not list acts nowhere.
    std::string index;
    switch (p_.RebuildIndexOf(target, index, error)) {
      case ToolPlatform::IndexRebuild::kRebuilt:
        out_ += "rebuilt the index " + Show(index) +
                ": the scheme acts from the next switch to its program\n";
        break;
      case ToolPlatform::IndexRebuild::kFailed:
        return Fail("the index " + Show(index) + " could not be rebuilt (" + error +
                    "): the scheme acts once the service's Start or a save in the editor rebuilds it");
      case ToolPlatform::IndexRebuild::kNotSchemeFolder:
      case ToolPlatform::IndexRebuild::kNotHere:
        out_ += "the scheme acts once it lies in the Schemes folder beside the programs and the "
                "index is rebuilt (the service's Start, or a save in the editor)\n";
        break;
    }
    return kOk;
  }

  int Check() {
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
      } else {
        CheckSchemeText(bytes, *cp_, Env(), findings);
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
  int CheckFolder(const std::string& given) {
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
        IndexRecord record{};
        if (SetField(record.schemePath, path) &&
            SetField(record.applicationPath, image.ApplicationPath())) {
          ExpandApplicationPath(record.applicationPath, Env());
          if (record.applicationPath[0] != '\0') records.push_back(record);
        }
      }
      if (findings.empty()) out_ += Show(path) + ": no problem found\n";
      for (const Finding& f : findings) out_ += FormatFinding(Show(path), f);
      if (!findings.empty()) status = kProblem;
    }
    SortIndexRecords(records);
    for (std::size_t i = 0; i < records.size();) {
      const std::string_view app = FieldText(records[i].applicationPath);
      std::size_t end = i + 1;
      while (end < records.size() &&
             CompareIndexText(FieldText(records[end].applicationPath), app) == 0) {
        ++end;
      }
      if (end - i > 1) {
        auto fileName = [&](const IndexRecord& r) {
          const std::string_view path = FieldText(r.schemePath);
          return Show(std::string(path.substr(std::min(folder.size(), path.size()))));
        };
        std::string line = given + ": ";
        for (std::size_t j = i; j < end; ++j) {
          line += fileName(records[j]);
          line += j + 2 < end ? ", " : j + 2 == end ? " and " : "";
        }
        line += (end - i == 2 ? " are both for " : " are all for ") + ShowApplication(app) +
                ": " + fileName(records[i]) + " is in force (its file name comes first)\n";
        out_ += line;
        status = kProblem;
      }
      i = end;
    }
    return status;
  }

  // An application path as a user reads it: "*" says what it stands for.
  std::string ShowApplication(std::string_view app) const {
    if (app == kEveryProgramPath) return "* (every other program)";
    return Show(std::string(app));
  }

  int Which() {
    std::string program, error;
    if (!p_.ProgramPath(o_.files[0], *cp_, program, error)) {
      return Fail(Name() + ": " + error);
    }
    const std::string folder = Folder();
    std::string scheme;
    IndexMatch match = IndexMatch::kNone;
    if (p_.FindScheme(folder, program, scheme, match)) {
      out_ += Show(scheme) + " (" + IndexMatchText(match) + ")\n";
      return kOk;
    }
    // Why none: the index's state, then the scheme files that name the program.
    const std::string indexPath = p_.FolderFile(folder, kSchemeIndexName);
    std::string bytes;
    const std::string none = "no scheme for " + Show(program) + ": ";
    if (!p_.ReadFile(indexPath, bytes, error)) {
      return Fail(none + Show(indexPath) + " cannot be read (" + error +
                  "); the service writes it when it starts, the editor after each change");
    }
    const auto* image = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::int32_t n = IndexRecordCount(image, bytes.size());
    if (n < 0) return Fail(none + Show(indexPath) + " is damaged");
    char every[kIndexFieldSize];
    IndexMatch form = IndexMatch::kNone;
    if (IsBesideSchemeFolder(program, folder, p_.LeadBytes()) &&
        FindInIndexImage(image, bytes.size(), kEveryProgramPath, every, &form)) {
      return Fail(none + "the programs beside the scheme folder (the service, the editor) take "
                         "no scheme for every other program (*)");
    }
    std::string why = none + "the index " + Show(indexPath) +
                      " has no record for it, for its file name or for every other program (*)";
    for (std::int32_t i = 0; i < n; ++i) {
      const char* record =
          reinterpret_cast<const char*>(image + kIndexCountSize + i * kIndexRecordSize);
      const std::string_view app = FieldText(record);
      if (ApplicationPathForm(app, p_.LeadBytes()) == IndexMatch::kFullPath &&
          SameFileName(app, program)) {
        why += "\n  the index has " + Show(std::string(app)) + " (" +
               Show(std::string(FieldText(record + kIndexFieldSize))) + ")";
      }
    }
    for (const std::string& name : p_.ListSchemeFiles(folder)) {
      std::string schemeBytes;
      if (!p_.ReadFile(p_.FolderFile(folder, name), schemeBytes, error)) continue;
      const SchemeImage image2(reinterpret_cast<const std::uint8_t*>(schemeBytes.data()),
                               schemeBytes.size());
      char field[kIndexFieldSize];
      if (!SetField(field, image2.ApplicationPath())) continue;
      ExpandApplicationPath(field, Env());
      const std::string_view app = FieldText(field);
      if (CompareIndexText(app, program) == 0 || app == kEveryProgramPath ||
          (ApplicationPathForm(app, p_.LeadBytes()) == IndexMatch::kProgramName &&
           SameFileName(app, program))) {
        why += "\n  " + Show(name) +
               " is for this program, but the index does not list it yet: it is rebuilt when "
               "the service starts and when the editor saves";
      }
    }
    return Fail(why);
  }

  // The file names of two paths, compared as the index compares.
  bool SameFileName(std::string_view a, std::string_view b) const {
    return CompareIndexText(ProgramFileName(a, p_.LeadBytes()),
                            ProgramFileName(b, p_.LeadBytes())) == 0;
  }

  int Index() {
    const std::string folder = Folder();
    const std::string indexPath = p_.FolderFile(folder, kSchemeIndexName);
    std::string bytes, error;
    if (!p_.ReadFile(indexPath, bytes, error)) {
      return Fail(Show(indexPath) + ": " + error +
                  " (the service writes it when it starts, the editor after each change)");
    }
    const auto* image = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::int32_t n = IndexRecordCount(image, bytes.size());
    if (n < 0) {
      return Fail(Show(indexPath) + ": damaged (" + std::to_string(bytes.size()) +
                  " bytes do not hold the count and the records it names)");
    }
    for (std::int32_t i = 0; i < n; ++i) {
      const char* record =
          reinterpret_cast<const char*>(image + kIndexCountSize + i * kIndexRecordSize);
      out_ += Show(std::string(FieldText(record))) + " -> " +
              Show(std::string(FieldText(record + kIndexFieldSize))) + "\n";
    }
    return kOk;
  }

  int Apps() {
    std::vector<ToolPlatform::App> apps;
    if (!p_.ListApps(apps)) return Fail("apps lists the windows of a Windows desktop only", kUsage);
    const std::string folder = Folder();
    // Without an index every window would read "(no scheme)", which says nothing of why.
    const std::string indexPath = p_.FolderFile(folder, kSchemeIndexName);
    if (!p_.Exists(indexPath)) {
      err_ += std::string(p_.ProgramName()) + ": no scheme index: " + Show(indexPath) +
              " is missing, so no window has a scheme" +
              (o_.hasFolder ? "" : " (--folder names another Schemes folder)") + "\n";
    }
    for (const ToolPlatform::App& app : apps) {
      std::string scheme;
      IndexMatch match = IndexMatch::kNone;
      std::string line = "\"" + app.title + "\" | ";
      if (app.executable.empty()) {
        line += "(program unknown) | (no scheme)";
      } else {
        line += Show(app.executable) + " | ";
        line += p_.FindScheme(folder, app.executable, scheme, match)
                    ? Show(scheme) + " (" + IndexMatchText(match) + ")"
                    : "(no scheme)";
      }
      out_ += line + "\n";
    }
    return kOk;
  }

  ToolPlatform& p_;
  const Options& o_;
  std::string& out_;
  std::string& err_;
  const CodePage* cp_ = nullptr;
};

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

  std::map<std::uint32_t, std::size_t> first;  // source chord -> first mapping with it
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const KeyChord source = UnpackChord(mappings[i].source);
    const int line = i < lines.size() ? lines[i] : 0;
    std::string name = ChordToSchemeText(source);
    if (lines.empty()) name = "mapping " + std::to_string(i + 1) + " (" + name + ")";
    const auto [it, inserted] = first.emplace(mappings[i].source, i);
    if (!inserted) {
      const std::size_t j = it->second;
      const std::string other =
          lines.empty() ? "mapping " + std::to_string(j + 1) : "line " + std::to_string(lines[j]);
      findings.push_back({line, 0, name, "the same source chord as " + other +
                                             ": only one of them can ever be replayed"});
    }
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

int RunSchemeTool(const std::vector<std::string>& args, ToolPlatform& platform, std::string& out,
                  std::string& err) {
  Options options;
  std::string error;
  if (!ParseOptions(args, platform, options, error)) {
    err += std::string(platform.ProgramName()) + ": " + error + "\n\n" + Usage(platform);
    return kUsage;
  }
  if (options.help) {
    out += Usage(platform);
    return kOk;
  }
  if (!CheckCommandLine(options, error)) {
    err += std::string(platform.ProgramName()) + ": " + error + "\n\n" + Usage(platform);
    return kUsage;
  }
  return Tool(platform, options, out, err).Run();
}
