// The scheme tool's commands, one class over the platform: the command line's options, the
// shared helpers of the commands, and where each command group is. Internal to the tool.
//   SchemeTool.cpp       the command line, its usage text and the dispatch
//   SchemeToolText.cpp   export and import (schemes as text)
//   SchemeToolCheck.cpp  check, and the checks of schemes and their files
//   SchemeToolIndex.cpp  which, index and apps (the index and the windows)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SchemeTool.h"

namespace scheme_tool {

constexpr int kOk = 0;
constexpr int kProblem = 1;
constexpr int kUsage = 2;

struct Options {
  std::string command;
  std::vector<std::string> files;
  std::string output;
  bool hasOutput = false;
  bool force = false;
  bool textAsKeys = false;
  std::string folder;
  bool hasFolder = false;
  int codePage = 0;
  bool help = false;
};

std::string FormatFinding(const std::string& file, const Finding& f);

// "a", "a and b", "a, b and c".
std::string JoinNames(const std::vector<std::string>& names);
// An application path as a user reads it: "*" says what it stands for.
std::string ApplicationText(std::string_view app, const CodePage& codePage);
// A rooted full application path (after expansion) in the form the system names its program
// file by, as the index rebuild takes it; true when the field changed.
bool CanonicalField(ToolPlatform& platform, char (&field)[kIndexFieldSize]);

// The mappings of a sound version-1 image; otherwise false with what is wrong.
bool LoadImage(std::string_view bytes, std::string& applicationPath,
               std::vector<KeyMapping>& mappings, std::string& damage);

class Tool {
 public:
  Tool(ToolPlatform& platform, const Options& options, std::string& out, std::string& err)
      : p_(platform), o_(options), out_(out), err_(err) {}

  int Run();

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
  ProgramLookup Programs() {
    return [this](const std::u16string& commandLine) { return p_.FindProgram(commandLine); };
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

  int Export();
  int Import();
  int Check();
  // Every scheme file of a folder, then the schemes that name one program (by the same full
  // path, the same name, or both "*"): the index keeps them all, and a look-up answers the one
  // whose file comes first in the index's order.
  int CheckFolder(const std::string& given);
  // An application path as a user reads it: "*" says what it stands for.
  std::string ShowApplication(std::string_view app) const;
  // A full path whose program file the system names in another form (a subst or mapped drive,
  // a short 8.3 name): the index takes that form only while the file can be reached at a
  // rebuild, so the scheme should name it so itself.
  void CanonicalFinding(const std::string& applicationPath, int line,
                        std::vector<Finding>& findings);
  std::string FileNameIn(const std::string& folder, const std::string& path) const;
  int Which();
  // The other schemes of the index that name this program, each with why the library never
  // answers it: "" when there are none.
  std::string NotInForce(const std::string& folder, const std::string& program,
                         const std::string& answered);
  // A program named without its extension, as Keyboard Manager names programs: the system names
  // it with one, so a scheme for "notepad.exe" is what "notepad" would get. "" when that finds
  // nothing better than found.
  std::string ExtensionHint(const std::string& folder, const std::string& program,
                            IndexMatch found);
  // The file names of two paths, compared as the index compares.
  bool SameFileName(std::string_view a, std::string_view b) const;
  // The folder's scheme files that do not read whole, which the index leaves out, each with
  // why: one line each, "" when there are none.
  std::string LeftOutOfIndex(const std::string& folder);
  int Index();
  int Apps();

  ToolPlatform& p_;
  const Options& o_;
  std::string& out_;
  std::string& err_;
  const CodePage* cp_ = nullptr;
};

}  // namespace scheme_tool
