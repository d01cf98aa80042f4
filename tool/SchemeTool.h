// TavrelScheme / tavrel-scheme: the commands over scheme files, the index and the running
// programs, with what the platform provides passed in. Platform-free.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyChord.h"
#include "SchemeIndexFormat.h"
#include "SchemeText.h"
#include "UiLanguage.h"

// Whether a run mapping's program is found on this machine now.
enum class ProgramFound { kFound, kNotFound, kCannotTell };
using ProgramLookup = std::function<ProgramFound(const std::u16string& commandLine)>;

// What the commands need from the system. File names are taken as the command line gives
// them; paths inside scheme files and the index are code-page bytes.
class ToolPlatform {
 public:
  virtual ~ToolPlatform() = default;

  // For the usage text and messages: "TavrelScheme" or "tavrel-scheme".
  virtual const char* ProgramName() const = 0;
  // A file name of the command line as UTF-8, for messages.
  virtual std::string ShowName(const std::string& name) const { return name; }
  // Whether --codepage may be given (natively; Windows uses its ANSI code page).
  virtual bool TakesCodePageOption() const = 0;
  // The language the user reads the programs in, as the editor and the tray menu then show
  // their commands (the usage text names them in that language).
  virtual UiLanguage UserLanguage() const { return UiLanguage::kEnglish; }
  // The code page of scheme files; number is --codepage's value, 0 when it was not given.
  // Null, with a message, when there is no such code page.
  virtual const CodePage* OpenCodePage(int number, std::string& error) = 0;
  // Which bytes of the code page begin a two-byte character (null: none do), for the file
  // names of paths. Valid after OpenCodePage.
  virtual LeadBytePredicate LeadBytes() const = 0;
  // The program path of a command line (which) in the code page.
  virtual bool ProgramPath(const std::string& argument, const CodePage& codePage,
                           std::string& path, std::string& error) = 0;

  virtual bool ReadFile(const std::string& path, std::string& bytes, std::string& error) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Whether the path names a folder (check then checks the scheme folder it is).
  virtual bool IsFolder(const std::string& path) = 0;
  // A plain write of a text file (export -o).
  virtual bool WriteTextFile(const std::string& path, const std::string& text,
                             std::string& error) = 0;
  // Writes a scheme file through the project's encoder and its safe replace: the old file
  // survives any failure.
  virtual bool SaveScheme(const std::string& path, const std::string& applicationPath,
                          const std::vector<KeyMapping>& mappings, std::string& error) = 0;
  virtual bool Environment(const std::string& name, std::string& value) = 0;

  // The "Schemes" folder beside the program.
  virtual std::string DefaultSchemeFolder() = 0;
  // A folder as given (--folder) in the form the look-up takes.
  virtual std::string SchemeFolder(const std::string& given) = 0;
  // folder + name; folder as SchemeFolder gives it.
  virtual std::string FolderFile(const std::string& folder, const std::string& name) = 0;
  // The *.kbs files of the folder (names only).
  virtual std::vector<std::string> ListSchemeFiles(const std::string& folder) = 0;
  // The library's look-up of a program in the folder's index, and how it was found.
  virtual bool FindScheme(const std::string& folder, const std::string& program,
                          std::string& schemePath, IndexMatch& match) = 0;

  // After import wrote schemeFile: when it lies in a scheme folder (one named "Schemes", or one
  // that holds an index), that folder's index is rebuilt, as the editor does after a save.
  enum class IndexRebuild { kNotHere, kNotSchemeFolder, kRebuilt, kFailed };
  virtual IndexRebuild RebuildIndexOf(const std::string& /*schemeFile*/, std::string& /*index*/,
                                      std::string& /*error*/) {
    return IndexRebuild::kNotHere;  // natively: no library reads the folder here
  }

  struct App {
    std::string title;       // UTF-8
    std::string executable;  // code page, as the library resolves it; empty when unknown
  };
  // The visible top-level windows; false where there are none to ask (natively).
  virtual bool ListApps(std::vector<App>& apps) = 0;

  // Rebuilds the folder's Schemes.lst from its scheme files, as the service and the editor do.
  virtual bool RebuildIndex(const std::string& folder, std::string& error) = 0;
  // The form in which the system names the program file of a full path, when the file exists
  // (its real volume, long form); false when that is not known here.
  virtual bool CanonicalPath(const std::string& /*path*/, std::string& /*canonical*/) {
    return false;
  }
  // True when a folder on the path is a junction or a symbolic link (a reparse point).
  virtual bool ThroughLink(const std::string& /*path*/) { return false; }
  // The chord that types a character on the keyboard layout in use; false when none does.
  virtual bool TypingChord(char32_t character, KeyChord& chord) = 0;
  // Whether the program of a run mapping's command line is found now, as the service would
  // look for it (full path, PATH, App Paths, %NAME% expanded).
  virtual ProgramFound FindProgram(const std::u16string& /*commandLine*/) {
    return ProgramFound::kCannotTell;
  }
};

// One problem that check found. line and column are 0 where they do not apply.
struct Finding {
  int line = 0;
  int column = 0;
  std::string mapping;  // the mapping concerned, as text; empty for the file as a whole
  std::string message;
  // A note: what the mapping cannot do, which is no fault of the scheme ("note: ..."); a check
  // with notes alone finds no problem.
  bool note = false;
  // Said, but no problem of the scheme: what may be different when the mapping acts (a program
  // not on this PATH). The message starts with "warning: ".
  bool warning = false;
};

// The checks of a parsed or loaded scheme: application path, repeated and unmatchable source
// chords. lines: the line of each mapping (empty for a scheme file).
// programs: where run mappings' programs are looked for; none looks for none.
void CheckScheme(const std::string& applicationPath, int applicationLine,
                 const std::vector<KeyMapping>& mappings, const std::vector<int>& lines,
                 const EnvironmentLookup& environment, std::vector<Finding>& findings,
                 const ProgramLookup& programs = {});
// A text: its syntax errors, then (when it has none) CheckScheme.
void CheckSchemeText(std::string_view text, const CodePage& codePage,
                     const EnvironmentLookup& environment, std::vector<Finding>& findings,
                     const ProgramLookup& programs = {});
// The bytes of a .kbs file: damage, then CheckScheme.
void CheckSchemeBytes(std::string_view bytes, const EnvironmentLookup& environment,
                      std::vector<Finding>& findings, const ProgramLookup& programs = {});

// The scheme files of a folder as index records: each file's application path, expanded as the
// index holds it. A file that cannot be read names no program and is left out.
std::vector<IndexRecord> SchemeFolderRecords(ToolPlatform& platform, const std::string& folder);
// The file name in a path that FolderFile made of the folder, which may be given without its
// last separator.
std::string FileNameInFolder(ToolPlatform& platform, const std::string& folder,
                             const std::string& path);
// After files were written into a scheme folder: a line for each written file that shares its
// program with another scheme file of the folder, saying which of them is in force and which
// never acts. True when anything was said.
bool ReportSharedPrograms(ToolPlatform& platform, const CodePage& codePage,
                          const std::string& folder, const std::vector<std::string>& written,
                          std::string& out);

// Runs one command line (without the program name). Exit code: 0 success, 1 a problem found,
// 2 bad usage. out and err receive what goes to standard output and standard error.
int RunSchemeTool(const std::vector<std::string>& args, ToolPlatform& platform, std::string& out,
                  std::string& err);
