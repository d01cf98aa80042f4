// TavrelScheme / tavrel-scheme: the command line (its options, its usage text, which options
// each command takes) and the dispatch to the commands of SchemeToolText.cpp,
// SchemeToolCheck.cpp, SchemeToolIndex.cpp and ProfileCommand.cpp.
#include "SchemeTool.h"

#include <algorithm>

#include "ProfileCommand.h"
#include "SchemeFormat.h"
#include "SchemeToolCommands.h"

namespace scheme_tool {
namespace {

// The editor's and the tray menu's commands as the programs show them in a language other than
// English (UTF-8), for the usage text; null for English.
const char* CommandNamesNote(UiLanguage language) {
  switch (language) {
    case UiLanguage::kChinese:
      return "In Simplified Chinese, as the programs show here, the editor, TavrelSetup,\n"
             "calls them: Save 保存(S), Save As 另存为(V)..., New 新增(N), application file\n"
             "应用程序可执行文件(F); and the tray menu: Start 启动(S), Tavrel Scheme Editor\n"
             "Tavrel 方案编辑器(E)....";
    case UiLanguage::kTraditionalChinese:
      return "In Traditional Chinese, as the programs show here, the editor, TavrelSetup,\n"
             "calls them: Save 儲存(S), Save As 另存新檔(V)..., New 新增(N), application file\n"
             "應用程式檔案(F); and the tray menu: Start 啟動(S), Tavrel Scheme Editor\n"
             "Tavrel 方案編輯器(E)....";
    case UiLanguage::kJapanese:
      return "In Japanese, as the programs show here, the editor, TavrelSetup, calls them:\n"
             "Save 保存(S), Save As 別名で保存(V)..., New 新規(N), application file\n"
             "アプリケーション ファイル(F); and the tray menu: Start 開始(S), Tavrel Scheme\n"
             "Editor Tavrel スキーム エディター(E)....";
    case UiLanguage::kEnglish:
      break;
  }
  return nullptr;
}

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
      "  from-powertoys PROFILE.json [--folder SCHEMES] [--force] [--text-as-keys]\n"
      "                                       a PowerToys Keyboard Manager profile into schemes:\n"
      "                                       one per program, one for every other program\n"
      "\n"
      "Options may stand before or after the file names.\n"
      "  -o FILE            output file; export -o is the safe way to a file, as a shell's >\n"
      "                     may re-encode the text (PowerShell 5.1 writes UTF-16)\n"
      "  --force            let import and from-powertoys replace existing scheme files\n"
      "  --text-as-keys     from-powertoys: texts as the key chords that type them on the\n"
      "                     current keyboard layout, for programs that take keys only\n"
      "  --folder SCHEMES   scheme folder (default: the Schemes folder beside this program)\n";
  if (platform.TakesCodePageOption()) {
    text += "  --codepage N       code page of the texts in scheme files (default 936)\n";
  }
  text += "  -h, --help         this text\n\n";
  if (const char* note = CommandNamesNote(platform.UserLanguage())) {
    text += "The texts name the editor's and the tray menu's commands as an English Windows shows\n"
            "them. ";
    text += note;
    text += "\n\n";
  }
  text += "Exit code: 0 success, 1 a problem found, 2 bad usage.\n";
  return text;
}

bool IsLanguageSwitch(const std::string& a) {
  if (a.size() < 6 || (a[0] != '/' && a[0] != '-')) return false;
  std::string name = a.substr(1, 5);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name == "lang:";
}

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
    } else if (a == "--text-as-keys") {
      options.textAsKeys = true;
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
    } else if (IsLanguageSwitch(a)) {
      // The programs' /lang:, which chose the language of the usage text on Windows (the locale
      // does natively).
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
    if (o.textAsKeys && o.command != "from-powertoys") {
      error = o.command + " does not take --text-as-keys";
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

}  // namespace

// "a", "a and b", "a, b and c".
std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += names[i];
    text += i + 2 < names.size() ? ", " : i + 2 == names.size() ? " and " : "";
  }
  return text;
}

// An application path as a user reads it: "*" says what it stands for.
std::string ApplicationText(std::string_view app, const CodePage& codePage) {
  if (app == kEveryProgramPath) return "* (every other program)";
  return DisplayText8(std::string(app), codePage);
}

// A rooted full application path (after expansion) in the form the system names its program
// file by, as the index rebuild takes it; true when the field changed.
bool CanonicalField(ToolPlatform& platform, char (&field)[kIndexFieldSize]) {
  const std::string_view app = FieldText(field);
  const bool rooted = (app.size() >= 3 && app[1] == ':' && app[2] == '\\') ||
                      app.rfind("\\\\", 0) == 0;
  if (!rooted || ApplicationPathForm(app, platform.LeadBytes()) != IndexMatch::kFullPath) {
    return false;
  }
  std::string canonical;
  if (!platform.CanonicalPath(std::string(app), canonical) || CompareIndexText(canonical, app) == 0) {
    return false;
  }
  return SetField(field, canonical);
}

int Tool::Run() {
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
    return RunProfileCommand({o_.files[0], Folder(), o_.force, o_.textAsKeys}, p_, *cp_, out_,
                             err_);
  }
  return Apps();
}

}  // namespace scheme_tool

std::vector<IndexRecord> SchemeFolderRecords(ToolPlatform& platform, const std::string& folder) {
  using scheme_tool::CanonicalField;
  const EnvironmentLookup environment = [&platform](const std::string& name, std::string& value) {
    return platform.Environment(name, value);
  };
  std::vector<IndexRecord> records;
  for (const std::string& name : platform.ListSchemeFiles(folder)) {
    const std::string path = platform.FolderFile(folder, name);
    std::string bytes, error;
    if (!platform.ReadFile(path, bytes, error)) continue;
    const SchemeImage image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The index leaves a file that does not read whole out.
    if (!CheckSchemeImage(image).Whole()) continue;
    IndexRecord record{};
    if (!SetField(record.schemePath, path) ||
        !SetField(record.applicationPath, image.ApplicationPath())) {
      continue;
    }
    ExpandApplicationPath(record.applicationPath, environment);
    CanonicalField(platform, record.applicationPath);
    if (record.applicationPath[0] != '\0') records.push_back(record);
  }
  return records;
}

std::string FileNameInFolder(ToolPlatform& platform, const std::string& folder,
                             const std::string& path) {
  return path.substr(std::min(platform.FolderFile(folder, "").size(), path.size()));
}

bool ReportSharedPrograms(ToolPlatform& platform, const CodePage& codePage,
                          const std::string& folder, const std::vector<std::string>& written,
                          std::string& out) {
  using scheme_tool::ApplicationText;
  using scheme_tool::JoinNames;
  auto fileName = [&](const std::string& path) { return FileNameInFolder(platform, folder, path); };
  auto isWritten = [&](const std::string& path) {
    const std::string name = fileName(path);
    return std::any_of(written.begin(), written.end(), [&](const std::string& w) {
      return CompareIndexText(w, name) == 0;
    });
  };
  auto show = [&](const std::string& bytes) { return DisplayText8(bytes, codePage); };
  bool said = false;
  for (const SharedProgram& group : SchemesSharingAProgram(SchemeFolderRecords(platform, folder))) {
    const std::string app = ApplicationText(group.applicationPath, codePage);
    const std::string inForce = show(fileName(group.schemePaths[0]));
    std::vector<std::string> others;  // the schemes there before, not written now
    for (std::size_t i = 1; i < group.schemePaths.size(); ++i) {
      if (!isWritten(group.schemePaths[i])) others.push_back(show(fileName(group.schemePaths[i])));
    }
    if (isWritten(group.schemePaths[0])) {
      if (others.empty()) continue;
      out += "note: " + inForce + " takes the place of " + JoinNames(others) +
             (others.size() == 1 ? ", which is" : ", which are") + " also for " + app + ": " +
             inForce + " is in force (its file name comes first), " + JoinNames(others) +
             (others.size() == 1 ? " no longer acts" : " no longer act") + "\n";
      said = true;
      continue;
    }
    for (std::size_t i = 1; i < group.schemePaths.size(); ++i) {
      if (!isWritten(group.schemePaths[i])) continue;
      out += "note: " + show(fileName(group.schemePaths[i])) + " does not act: " + inForce +
             " is also for " + app + " and is in force (its file name comes first)\n";
      said = true;
    }
  }
  return said;
}

int RunSchemeTool(const std::vector<std::string>& args, ToolPlatform& platform, std::string& out,
                  std::string& err) {
  using namespace scheme_tool;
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
