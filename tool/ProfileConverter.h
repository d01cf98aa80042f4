// The converter of a Keyboard Manager profile, its parts in files by what they convert: the walk
// over the lists and the reading of each remap (KeyboardManagerProfile.cpp), single keys
// (ProfileKeyRemaps.cpp), shortcuts (ProfileShortcutRemaps.cpp), programs run and URIs opened
// (ProfileLaunchRemaps.cpp), texts (ProfileTextRemaps.cpp),
// and the per-program lists with the schemes made of every list (ProfileProgramLists.cpp).
// Internal to the profile reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KeyChord.h"
#include "KeyboardManagerProfile.h"
#include "MappingText.h"
#include "ProfileKeyCodes.h"
#include "ProfilePlace.h"

namespace km_profile {

constexpr ModifierFlags kNamedModifiers = kModShift | kModCtrl | kModAlt;

// A remap that can be carried over, and where it came from.
struct Candidate {
  std::size_t order = 0;  // of its report, were it reported
  bool singleKey = false;  // gives way to a shortcut remap of the same chord
  bool expanded = false;   // a chord with modifiers besides the remap's own: gives way quietly
  bool handed = false;     // named a left- or right-hand modifier
  bool asKeys = false;     // a text typed through chords
  std::string where;
  std::string original;
  KeyMapping mapping;
};

struct Layer {
  std::string folded;   // the code-page name with A-Z folded: one scheme per program
  std::string applicationPath;  // code page
  std::vector<Candidate> candidates;
};

// One remap as read, and what it becomes before the program it is for is known.
struct RemapDraft {
  bool single = false;  // of a single-key list
  bool text = false;    // to a text
  KeyList source, target;
  std::string program;      // targetApp, of a per-program list
  std::string unicodeText;  // a text's, UTF-8
  bool exactMatch = false;  // Keyboard Manager's default
  std::string where, original;  // for its reports
  std::u16string units;              // a text's code units
  std::vector<std::uint32_t> typed;  // a text's chords with textAsKeys
  std::vector<Candidate> made;
  bool handed = false;  // named a left- or right-hand modifier
  std::int64_t secondKey = 0;  // secondKeyOfChord: the second key of a chord of two, 0 for none
  // A program run or a URI opened (ProfileLaunchRemaps.cpp).
  bool launch = false;
  LaunchVerb verb = LaunchVerb::kRun;
  std::u16string command;
  std::string launchProblem;         // why it cannot come over at all
  std::vector<std::string> dropped;  // what it comes over without, one report each
};

class Converter {
 public:
  Converter(std::string_view text, const ProfileOptions& options, ProfileConversion& out)
      : text_(text), options_(options), out_(out) {}

  bool Run();

 private:
  // The walk, the fields, the reports.
  bool NotJson(const Json::parse_error& e);
  bool Fail(const std::string& message);
  bool FieldError(const Place& place, const std::string& should);
  static const char* KindName(const Json& value);
  bool Convert(const Json& root);
  template <typename T>
  bool KindField(const Json& remap, const Place& place, const char* name,
                 bool (Json::*isKind)() const, const char* kind, T& value);
  bool StringField(const Json& remap, const Place& place, const char* name, bool required,
                   std::string& value, bool& present);
  bool NumberField(const Json& remap, const Place& place, const char* name, std::int64_t& value);
  bool KeysField(const Json& remap, const Place& place, const char* name, KeyList& keys);
  void Report(const std::string& where, const std::string& original, const std::string& reason);
  bool BoolField(const Json& remap, const Place& place, const char* name, bool& value);
  bool Remap(const Json& remap, const Place& place, bool single, bool text, bool perProgram);
  void Add(RemapDraft& remap, std::uint32_t from, std::vector<std::uint32_t> to,
           bool expanded) const;

  // Single keys.
  std::string SingleKeyMappings(RemapDraft& remap) const;

  // Shortcuts.
  std::string ShortcutMappings(RemapDraft& remap) const;
  std::string TwoStepMappings(RemapDraft& remap, KeyChord first) const;
  void AddPressed(RemapDraft& remap, KeyChord pressed, ModifierFlags extra) const;

  // Programs run and URIs opened: false after a field error.
  bool LaunchFields(const Json& remap, const Place& place, bool run, RemapDraft& draft);

  // Texts.
  std::string TextProblem(RemapDraft& remap) const;
  std::uint32_t TextSourceOf(KeyChord chord) const;
  std::vector<std::uint32_t> TextTargetsOf(const RemapDraft& remap) const;
  std::string Description(const std::string& text) const;

  // Per-program lists, and the schemes.
  std::string ProgramLayer(const RemapDraft& remap, Layer*& layer);
  std::vector<KeyMapping> Distinct(std::vector<Candidate> candidates);
  void Assemble();

  std::string_view text_;
  const ProfileOptions& options_;
  ProfileConversion& out_;
  std::size_t order_ = 0;
  std::vector<std::size_t> reportOrder_;
  Layer star_;
  std::vector<Layer> programs_;
  std::vector<std::size_t> handed_, carried_;
};

}  // namespace km_profile
