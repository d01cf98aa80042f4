// The scheme tool's which, index and apps: the scheme the library finds for a program (and
// why none), the index's records, and the windows of the desktop with their schemes.
#include <algorithm>

#include "SchemeFormat.h"
#include "SchemeToolCommands.h"

namespace scheme_tool {

int Tool::Which() {
  std::string program, error;
  if (!p_.ProgramPath(o_.files[0], *cp_, program, error)) {
    return Fail(Name() + ": " + error);
  }
  const std::string folder = Folder();
  std::string scheme;
  IndexMatch match = IndexMatch::kNone;
  if (p_.FindScheme(folder, program, scheme, match)) {
    out_ += Show(scheme) + " (" + IndexMatchText(match) + ")\n";
    out_ += NotInForce(folder, program, scheme);
    out_ += LeftOutOfIndex(folder);
    out_ += ExtensionHint(folder, program, match);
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
    if (!CheckSchemeImage(image2).Whole()) continue;  // named below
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
  const std::string leftOut = LeftOutOfIndex(folder);
  if (!leftOut.empty()) {
    why += '\n';
    why.append(leftOut, 0, leftOut.size() - 1);
  }
  const std::string extension = ExtensionHint(folder, program, IndexMatch::kNone);
  // Piece by piece: GCC 12 warns falsely (-Wrestrict) of "literal" + std::string at -O3.
  if (!extension.empty()) {
    why += '\n';
    why.append(extension, 0, extension.size() - 1);
  }
  return Fail(why);
}

// The other schemes of the index that name this program, each with why the library never
// answers it: "" when there are none.
std::string Tool::NotInForce(const std::string& folder, const std::string& program,
                             const std::string& answered) {
  std::string bytes, error;
  if (!p_.ReadFile(p_.FolderFile(folder, kSchemeIndexName), bytes, error)) return {};
  const auto* image = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::int32_t n = IndexRecordCount(image, bytes.size());
  if (n <= 0) return {};
  IndexMatch answeredForm = IndexMatch::kNone;
  for (std::int32_t i = 0; i < n; ++i) {
    const char* record =
        reinterpret_cast<const char*>(image + kIndexCountSize + i * kIndexRecordSize);
    if (FieldText(record + kIndexFieldSize) == answered) {
      answeredForm = ApplicationPathForm(FieldText(record), p_.LeadBytes());
    }
  }
  // The scheme for every other program is not for a program with a scheme of its own: it
  // is named only beside another scheme for every other program that answered.
  const bool takesEvery = answeredForm == IndexMatch::kEveryProgram;
  // In the order of the look-up: full path, program name, every other program.
  std::string text[3];
  for (std::int32_t i = 0; i < n; ++i) {
    const char* record =
        reinterpret_cast<const char*>(image + kIndexCountSize + i * kIndexRecordSize);
    const std::string_view app = FieldText(record);
    const std::string_view path = FieldText(record + kIndexFieldSize);
    if (path == answered) continue;
    const IndexMatch form = ApplicationPathForm(app, p_.LeadBytes());
    const bool names =
        (form == IndexMatch::kFullPath && CompareIndexText(app, program) == 0) ||
        (form == IndexMatch::kProgramName &&
         CompareIndexText(app, ProgramFileName(program, p_.LeadBytes())) == 0) ||
        (form == IndexMatch::kEveryProgram && takesEvery);
    if (!names) continue;
    const std::string why =
        form == answeredForm
            ? "the same application path as the one in force, whose file name comes first"
            : std::string("a scheme ") + IndexMatchText(answeredForm) + " comes first";
    text[static_cast<int>(form) - 1] += "  not in force: " + Show(std::string(path)) + " (" +
                                        IndexMatchText(form) + "): " + why + "\n";
  }
  return text[0] + text[1] + text[2];
}

// A program named without its extension, as Keyboard Manager names programs: the system names
// it with one, so a scheme for "notepad.exe" is what "notepad" would get. "" when that finds
// nothing better than found.
std::string Tool::ExtensionHint(const std::string& folder, const std::string& program,
                                IndexMatch found) {
  const std::string_view name = ProgramFileName(program, p_.LeadBytes());
  if (name.empty() || name.find('.') != std::string_view::npos || program == kEveryProgramPath) {
    return {};
  }
  std::string scheme;
  IndexMatch match = IndexMatch::kNone;
  const std::string withExe = program + ".exe";
  if (!p_.FindScheme(folder, withExe, scheme, match)) return {};
  if (match == IndexMatch::kEveryProgram && found != IndexMatch::kNone) return {};
  return "hint: the system names a program with its extension: " + Show(withExe) + " gets " +
         Show(scheme) + " (" + IndexMatchText(match) + ")\n";
}

std::string Tool::LeftOutOfIndex(const std::string& folder) {
  std::vector<std::string> names = p_.ListSchemeFiles(folder);
  std::sort(names.begin(), names.end());
  std::string lines;
  for (const std::string& name : names) {
    const std::string path = p_.FolderFile(folder, name);
    std::string bytes, error;
    if (!p_.ReadFile(path, bytes, error)) continue;
    const SchemeCheck check =
        CheckSchemeImage(SchemeImage(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size()));
    if (!check.Whole()) {
      lines += "  left out of the index, so it acts for no program: " + Show(path) + ": " +
               SchemeCheckText(check) + "\n";
    }
  }
  return lines;
}

// The file names of two paths, compared as the index compares.
bool Tool::SameFileName(std::string_view a, std::string_view b) const {
  return CompareIndexText(ProgramFileName(a, p_.LeadBytes()),
                          ProgramFileName(b, p_.LeadBytes())) == 0;
}

int Tool::Index() {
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

int Tool::Apps() {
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

}  // namespace scheme_tool
