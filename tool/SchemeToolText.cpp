// The scheme tool's export and import: a scheme file as text, and a text as a scheme file (with
// the index rebuilt where the scheme acts).
#include "SchemeFormat.h"
#include "SchemeToolCommands.h"

namespace scheme_tool {

int Tool::Export() {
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

int Tool::Import() {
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
      // A scheme that another one of its program keeps from acting, or the reverse, is no
      // success the user should take for one.
      if (index.size() >= sizeof kSchemeIndexName - 1 &&
          ReportSharedPrograms(
              p_, *cp_, index.substr(0, index.size() - (sizeof kSchemeIndexName - 1)),
              {std::string(ProgramFileName(target, p_.LeadBytes()))}, out_)) {
        return kProblem;
      }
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

}  // namespace scheme_tool
