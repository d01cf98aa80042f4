/*
 * Turns one profile file into scheme files in a folder and tells the user what happened. The
 * profile is read and converted wholly in memory first, and the folder is touched only after the
 * conversion, the folder check and the check for existing files have passed. Remaps not carried
 * over, notes and successes go to out, while failures go to err. The exit code starts at 0 and is
 * raised to 1 by a problem that does not stop the run; unreadable input or a missing folder
 * returns 2 at once.
 */
#include "ProfileCommand.h"

#include "KeyboardManagerProfile.h"

namespace {

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int RunProfileCommand(const ProfileCommand& command, ToolPlatform& platform,
                      const CodePage& codePage, std::string& out, std::string& err) {
  const std::string name = platform.ProgramName();
  // Returns the code it is given, so that a caller can report and leave in one statement.
  auto fail = [&](const std::string& message, int code) {
    err += name + ": " + message + "\n";
    return code;
  };
  // For texts in the code page, such as paths and scheme names. Report texts are UTF-8 already and
  // are added without it.
  auto show = [&](const std::string& bytes) { return DisplayText8(bytes, codePage); };
  const std::string profile = platform.ShowName(command.profile);

  // The same error string later takes the messages of SaveScheme and RebuildIndex.
  std::string text, error;
  if (!platform.ReadFile(command.profile, text, error)) {
    return fail(profile + ": " + error, 2);
  }
  ProfileOptions options;
  options.textAsKeys = command.textAsKeys;
  options.codePage = &codePage;
  options.layout = [&platform](char32_t c, KeyChord& chord) {
    return platform.TypingChord(c, chord);
  };
  ProfileConversion conversion;
  if (!ConvertKeyboardManagerProfile(text, options, conversion)) {
    return fail(profile + ": " + conversion.error, 2);
  }
  if (!platform.IsFolder(command.folder)) {
    return fail("the scheme folder " + show(command.folder) + " does not exist", 2);
  }

  // Once 1, it stays 1: later successes do not reset it.
  int status = 0;
  for (const ProfileReport& r : conversion.reports) {
    out += profile + ": " + r.where + ": " + (r.original.empty() ? "" : r.original + ": ") +
           "not carried over: " + r.reason + "\n";
    status = 1;
  }
  // Returns before the index is rebuilt. The status is 0 for a profile without remaps, but 1 when
  // a remap was reported above.
  if (conversion.schemes.empty()) {
    out += conversion.remaps == 0 ? "the profile holds no remap: nothing to write\n"
                                  : "nothing to write\n";
    return status;
  }

  // Every file is checked before any is written: a refused run leaves the folder as it was.
  bool refused = false;
  // Goes through all schemes even after a hit, so that one run names every file in the way.
  for (const ProfileScheme& s : conversion.schemes) {
    const std::string path = platform.FolderFile(command.folder, s.fileName);
    if (!command.force && platform.Exists(path)) {
      err += name + ": " + show(path) + " exists; --force replaces it\n";
      refused = true;
    }
  }
  if (refused) {
    err += name + ": nothing written\n";
    return 1;
  }

  if (conversion.handedModifiers) {
    out += "note: left- and right-hand modifiers became plain Shift, Ctrl and Alt: a chord here "
           "does not tell the hands apart\n";
  }
  if (conversion.expanded) {
    out += "note: shortcuts that Keyboard Manager also fires with other modifiers held "
           "(exactMatch false, and single keys remapped to shortcuts or texts) came over once "
           "for each combination of those modifiers, the extra ones held on to the targets\n";
  }
  if (conversion.textsAsKeys) {
    out += "note: texts came over as the key chords that type them on this keyboard layout "
           "(--text-as-keys): an input method in Chinese mode composes such keys into Chinese, "
           "and another layout types other characters\n";
  }
  if (conversion.globalsCopied) {
    out += "note: the remaps for all programs are also in each program's own scheme, since a "
           "program with a scheme of its own does not get the one for every other program\n";
  }
  bool wrote = false;
  std::vector<std::string> written;
  // A failed save does not stop the others; only files that were saved enter written, which
  // ReportSharedPrograms gets below.
  for (const ProfileScheme& s : conversion.schemes) {
    const std::string path = platform.FolderFile(command.folder, s.fileName);
    if (!platform.SaveScheme(path, s.applicationPath, s.mappings, error)) {
      err += name + ": " + show(path) + ": " + error + " (any earlier file is left as it was)\n";
      status = 1;
      continue;
    }
    wrote = true;
    written.push_back(s.fileName);
    std::string line = "wrote " + show(s.fileName) + ": " +
                       Count(s.mappings.size(), "mapping", "mappings");
    if (s.applicationPath == kEveryOtherProgram) {
      line += " for every other program (*)";
    } else {
      line += " for " + show(s.applicationPath);
      // With 5 mappings of which 2 are its own, the line ends in "(2 of its own)"; when none came
      // from the global lists, the addition is left out.
      if (s.ownMappings != s.mappings.size()) {
        line += " (" + std::to_string(s.ownMappings) + " of its own)";
      }
    }
    out += line + "\n";
  }
  // When every save failed, the index is left alone.
  if (wrote) {
    if (platform.RebuildIndex(command.folder, error)) {
      out += "rebuilt " + show(platform.FolderFile(command.folder, kSchemeIndexName)) + "\n";
    } else {
      err += name + ": the index was not rebuilt: " + error +
             "; the service rebuilds it when it starts\n";
      status = 1;
    }
    // Written is not acting: a scheme that another of its program keeps from acting, or that
    // now keeps one from acting, counts as a remap not carried over.
    if (ReportSharedPrograms(platform, codePage, command.folder, written, out)) status = 1;
  }
  return status;
}
