// The shortcuts of a profile that run a program or open a URI (operationType 1 and 2 of
// remapShortcuts): run and open targets. What such a target cannot keep is said: an elevation
// other than normal leaves the remap behind, since a program here runs as the signed-in user and
// never elevated; a start-in folder, a hidden window and an "if running" action other than
// starting another are dropped from a remap that comes over, each with a report.
//
// The fields and their values follow Keyboard Manager's editor as its documentation shows it
// (Program, Args, Start in, Elevation: Normal, Elevated, Different user; If running: Show
// window, Start another, Do nothing, Close, End task; Visibility: Normal, Hidden), numbered in
// that order from 0.
#include <cstdint>
#include <string>

#include "MappingText.h"
#include "ProfileConverter.h"
#include "ProfileText.h"

namespace km_profile {
namespace {

std::u16string Units(const std::string& utf8) {
  std::u16string units;
  for (char32_t c : CodePoints(utf8)) AppendUtf16(units, c);
  return units;
}

// The program and its arguments as one command line; a path with a blank in quotes, so that the
// Run box's search takes it whole.
std::string CommandLine(const std::string& path, const std::string& arguments) {
  const bool quote = path.find_first_of(" \t") != std::string::npos && path.front() != '"';
  std::string line = quote ? "\"" + path + "\"" : path;
  if (!arguments.empty()) line += " " + arguments;
  return line;
}

std::string Blank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos ? std::string() : text;
}

constexpr char kWithout[] = "; the mapping came over without it";

// What an "if running" action other than starting another does there, by its number.
std::string AlreadyRunningText(std::int64_t action) {
  switch (action) {
    case 0: return "shows the program's window";
    case 2: return "does nothing";
    case 3: return "closes the program";
    case 4: return "ends the program's task";
    default:
      return "has an action of kind " + std::to_string(action) + " that this system does not know";
  }
}

}  // namespace

bool Converter::LaunchFields(const Json& remap, const Place& place, bool run, RemapDraft& draft) {
  draft.launch = true;
  draft.verb = run ? LaunchVerb::kRun : LaunchVerb::kOpen;
  std::string path, arguments, folder, uri;
  // An absent field asks for nothing that a run here cannot keep.
  std::int64_t elevation = 0, alreadyRunning = 1, window = 0;
  bool present = false;
  if (!run) {
    if (!StringField(remap, place, "openUri", false, uri, present)) return false;
    if (Blank(uri).empty()) {
      draft.launchProblem = "opens an empty URI: the mapping would open nothing";
      return true;
    }
    draft.command = Units(uri);
  } else {
    if (!StringField(remap, place, "runProgramFilePath", false, path, present) ||
        !StringField(remap, place, "runProgramArgs", false, arguments, present) ||
        !StringField(remap, place, "runProgramStartInDir", false, folder, present) ||
        !NumberField(remap, place, "runProgramElevationLevel", elevation) ||
        !NumberField(remap, place, "runProgramStartWindowType", window) ||
        !NumberField(remap, place, "runProgramAlreadyRunningAction", alreadyRunning)) {
      return false;
    }
    const std::string shown = path.empty() ? std::string() : " (" + Printable(path) + ")";
    if (Blank(path).empty()) {
      draft.launchProblem = "runs a program without its path: the mapping would run nothing";
      return true;
    }
    if (elevation == 1 || elevation == 2) {
      draft.launchProblem = std::string("runs a program") + shown +
                            (elevation == 1 ? " elevated" : " as a different user") +
                            ": a program here runs as the signed-in user, never elevated";
      return true;
    }
    if (elevation != 0) {
      draft.launchProblem = "runs a program" + shown + " at an elevation level of kind " +
                            std::to_string(elevation) + " that this system does not know";
      return true;
    }
    draft.command = Units(CommandLine(path, arguments));
    if (!Blank(folder).empty()) {
      draft.dropped.push_back("the start-in folder " + Printable(folder) +
                              ": a program here starts in the user's profile folder" + kWithout);
    }
    if (window != 0) {
      draft.dropped.push_back(
          (window == 1 ? std::string("the hidden window")
                       : "a window of kind " + std::to_string(window) +
                             " that this system does not know") +
          ": a program here starts with its window as it asks" + kWithout);
    }
    if (alreadyRunning != 1) {
      draft.dropped.push_back("\"if running\": " + AlreadyRunningText(alreadyRunning) +
                              "; here each press starts the program again" + kWithout);
    }
  }
  if (draft.command.size() > kMaxCommandLength) {
    draft.launchProblem = std::string(run ? "a command line" : "a URI") + " of " +
                          std::to_string(draft.command.size()) +
                          " characters (UTF-16 code units): a mapping here hands over at most "
                          "1,000";
  }
  return true;
}

}  // namespace km_profile
