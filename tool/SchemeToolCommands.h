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
  bool singleKeys = false;
  std::string folder;
  bool hasFolder = false;
  int codePage = 0;
  bool help = false;
};

std::string FormatFinding(const std::string& file, const Finding& f);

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
  int Which();
  // The file names of two paths, compared as the index compares.
  bool SameFileName(std::string_view a, std::string_view b) const;
  int Index();
  int Apps();

  ToolPlatform& p_;
  const Options& o_;
  std::string& out_;
  std::string& err_;
  const CodePage* cp_ = nullptr;
};

}  // namespace scheme_tool
