// Turning a Keyboard Manager profile into schemes: the walk over its remap lists, the checks of
// each remap's fields and of what it does, and the reports. What a remap becomes is in the files
// of what it converts (ProfileConverter.h).
#include "KeyboardManagerProfile.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <nlohmann/json.hpp>

#include "ProfileConverter.h"
#include "ProfileKeyCodes.h"
#include "ProfilePlace.h"
#include "ProfileText.h"

namespace km_profile {

bool Converter::Run() {
  Json root;
  try {
    root = Json::parse(text_.begin(), text_.end());
  } catch (const Json::parse_error& e) {
    return NotJson(e);
  } catch (const std::exception& e) {
    return Fail(std::string("not JSON: ") + e.what());
  }
  try {
    return Convert(root);
  } catch (const std::exception& e) {
    // The checks below look before they take, so this is a fault of this reader; still no
    // exception leaves it.
    return Fail(std::string("the profile could not be read: ") + e.what());
  }
}

bool Converter::NotJson(const Json::parse_error& e) {
  std::string what = e.what();
  const std::size_t bracket = what.find("] ");
  if (bracket != std::string::npos) what = what.substr(bracket + 2);
  std::string hint;
  if (text_.size() >= 2 && ((static_cast<unsigned char>(text_[0]) == 0xFF &&
                             static_cast<unsigned char>(text_[1]) == 0xFE) ||
                            (static_cast<unsigned char>(text_[0]) == 0xFE &&
                             static_cast<unsigned char>(text_[1]) == 0xFF))) {
    hint = " (the file is UTF-16 text; Keyboard Manager writes UTF-8)";
  }
  return Fail("not JSON: " + what + hint);
}

bool Converter::Fail(const std::string& message) {
  out_ = ProfileConversion{};
  out_.error = message;
  return false;
}

// A field of the wrong kind: its place, what it should be, and its line.
bool Converter::FieldError(const Place& place, const std::string& should) {
  const int line = LineFinder(text_, place).Find();
  return Fail(PlaceText(place) + " " + should +
              (line > 0 ? " (line " + std::to_string(line) + ")" : ""));
}

const char* Converter::KindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "true or false";
    case Json::value_t::null: return "null";
    default: return "a number";
  }
}

bool Converter::Convert(const Json& root) {
  if (!root.is_object()) {
    return Fail(std::string("not a Keyboard Manager profile: the top level is ") +
                KindName(root) + ", not an object");
  }
  static const char* const kGroups[] = {"remapKeys", "remapKeysToText", "remapShortcuts",
                                        "remapShortcutsToText"};
  bool any = false;
  for (const char* group : kGroups) {
    if (!root.contains(group)) continue;
    any = true;
    if (!root[group].is_object()) {
      return FieldError({std::string(group)},
                        std::string("is ") + KindName(root[group]) + ", not an object");
    }
  }
  if (!any) {
    return Fail("not a Keyboard Manager profile: it has none of remapKeys, remapKeysToText, "
                "remapShortcuts and remapShortcutsToText");
  }
  struct ListShape {
    const char* group;
    const char* list;
    bool single, text, perProgram;
  };
  static const ListShape kLists[] = {
      {"remapKeys", "inProcess", true, false, false},
      {"remapKeysToText", "inProcess", true, true, false},
      {"remapShortcuts", "global", false, false, false},
      {"remapShortcuts", "appSpecific", false, false, true},
      {"remapShortcutsToText", "global", false, true, false},
      {"remapShortcutsToText", "appSpecific", false, true, true},
  };
  for (const ListShape& shape : kLists) {
    if (!root.contains(shape.group)) continue;
    const Json& group = root[shape.group];
    if (!group.contains(shape.list)) continue;
    const Place listPlace = {std::string(shape.group), std::string(shape.list)};
    const Json& list = group[shape.list];
    if (!list.is_array()) {
      return FieldError(listPlace, std::string("is ") + KindName(list) + ", not an array");
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      ++out_.remaps;
      if (!Remap(list[i], Down(listPlace, i), shape.single, shape.text, shape.perProgram)) {
        return false;
      }
    }
  }
  // What this reader does not know is left behind, and said so: new lists of later releases,
  // mouse remaps.
  for (const auto& member : root.items()) {
    const std::string& name = member.key();
    const bool group = std::find_if(std::begin(kGroups), std::end(kGroups), [&](const char* g) {
                         return name == g;
                       }) != std::end(kGroups);
    if (!group) {
      ++order_;
      Report(name, {}, "a part of the profile that this import does not read");
      continue;
    }
    for (const auto& list : member.value().items()) {
      const bool known =
          std::find_if(std::begin(kLists), std::end(kLists), [&](const ListShape& l) {
            return name == l.group && list.key() == l.list;
          }) != std::end(kLists);
      if (known) continue;
      ++order_;
      Report(name + "." + list.key(), {}, "a list of the profile that this import does not read");
    }
  }
  Assemble();
  return true;
}

// A member of one kind, taken when it is there; false after a field error, which names the
// kind it should be.
template <typename T>
bool Converter::KindField(const Json& remap, const Place& place, const char* name,
                          bool (Json::*isKind)() const, const char* kind, T& value) {
  if (!remap.contains(name)) return true;
  const Json& field = remap[name];
  if (!(field.*isKind)()) {
    return FieldError(Down(place, std::string(name)),
                      std::string("is ") + KindName(field) + ", not " + kind);
  }
  value = field.get<T>();
  return true;
}

// A string member, required or not; false after a field error.
bool Converter::StringField(const Json& remap, const Place& place, const char* name, bool required,
                            std::string& value, bool& present) {
  present = remap.contains(name);
  if (!present && required) return FieldError(place, std::string("has no ") + name);
  return KindField(remap, place, name, &Json::is_string, "a string", value);
}

// As StringField, for a whole number: each field kind names itself in its message.
bool Converter::NumberField(const Json& remap, const Place& place, const char* name,
                            std::int64_t& value) {
  return KindField(remap, place, name, &Json::is_number_integer, "a whole number", value);
}

bool Converter::KeysField(const Json& remap, const Place& place, const char* name, KeyList& keys) {
  std::string text;
  bool present = false;
  if (!StringField(remap, place, name, true, text, present)) return false;
  if (!ParseKeyList(text, keys)) {
    return FieldError(Down(place, std::string(name)),
                      "is \"" + Printable(text) +
                          "\", not a list of key codes such as \"162;67\"");
  }
  return true;
}

void Converter::Report(const std::string& where, const std::string& original,
                       const std::string& reason) {
  out_.reports.push_back({where, original, reason});
  reportOrder_.push_back(order_);
}

bool Converter::BoolField(const Json& remap, const Place& place, const char* name, bool& value) {
  return KindField(remap, place, name, &Json::is_boolean, "true or false", value);
}

bool Converter::Remap(const Json& remap, const Place& place, bool single, bool text,
                      bool perProgram) {
  if (!remap.is_object()) {
    return FieldError(place, std::string("is ") + KindName(remap) + ", not an object");
  }
  ++order_;
  RemapDraft draft;
  draft.single = single;
  draft.text = text;
  if (!KeysField(remap, place, "originalKeys", draft.source)) return false;
  bool present = false;
  if (perProgram && !StringField(remap, place, "targetApp", true, draft.program, present)) {
    return false;
  }
  std::int64_t operation = 0, secondKey = 0;
  if (!NumberField(remap, place, "operationType", operation) ||
      !NumberField(remap, place, "secondKeyOfChord", secondKey) ||
      !BoolField(remap, place, "exactMatch", draft.exactMatch)) {
    return false;
  }
  draft.secondKey = secondKey;
  draft.where = PlaceText(place);
  if (perProgram) draft.where += " (" + Printable(draft.program) + ")";
  draft.original = KeyListText(draft.source);
  if (secondKey != 0) {
    draft.original += ", " + CodeName(secondKey > 0 && secondKey <= 0xFFFF
                                          ? static_cast<unsigned>(secondKey)
                                          : 0u);
  }

  // What the remap does, as far as it takes reading.
  if (text) {
    if (!StringField(remap, place, "unicodeText", true, draft.unicodeText, present)) return false;
  } else if (operation == 0) {
    if (!KeysField(remap, place, "newRemapKeys", draft.target)) return false;
  } else if ((operation == 1 || operation == 2) && !single &&
             !LaunchFields(remap, place, operation == 1, draft)) {
    return false;
  }

  auto reject = [&](const std::string& reason) {
    Report(draft.where, draft.original, reason);
    return true;
  };
  if (!draft.launchProblem.empty()) return reject(draft.launchProblem);
  if (!text && operation != 0 && !draft.launch) {
    return reject("an action of kind " + std::to_string(operation) +
                  " that this system does not know");
  }
  if (secondKey != 0 && text) {
    return reject("a chord of two shortcuts to a text: two steps here replay key chords");
  }
  if (!text && draft.target.disable) {
    if (draft.target.codes.size() > 1) return reject("\"Disable\" stands with other keys");
    return reject("a remap to \"Disable\": a mapping here without targets lets the key "
                  "through, and none swallows it");
  }

  // What the remap becomes, before the program it is for is known.
  if (text) {
    if (std::string problem = TextProblem(draft); !problem.empty()) return reject(problem);
  }
  if (std::string problem = single ? SingleKeyMappings(draft) : ShortcutMappings(draft);
      !problem.empty()) {
    return reject(problem);
  }
  if (options_.textAsKeys && text) {
    for (Candidate& c : draft.made) c.mapping.description = Description(draft.unicodeText);
  }

  Layer* layer = &star_;
  if (perProgram) {
    if (std::string problem = ProgramLayer(draft, layer); !problem.empty()) return reject(problem);
  }
  if (draft.handed) handed_.push_back(order_);
  for (Candidate& c : draft.made) {
    c.handed = draft.handed;
    c.asKeys = text && options_.textAsKeys;
    layer->candidates.push_back(std::move(c));
  }
  for (const std::string& option : draft.dropped) Report(draft.where, draft.original, option);
  return true;
}

// One mapping the remap becomes.
void Converter::Add(RemapDraft& remap, std::uint32_t from, std::vector<std::uint32_t> to,
                    bool expanded) const {
  Candidate c;
  c.order = order_;
  c.singleKey = remap.single;
  c.expanded = expanded;
  c.where = remap.where;
  c.original = remap.original;
  c.mapping.source = from;
  c.mapping.targets = std::move(to);
  remap.made.push_back(std::move(c));
}

}  // namespace km_profile

bool ConvertKeyboardManagerProfile(std::string_view json, const ProfileOptions& options,
                                   ProfileConversion& conversion) {
  conversion = ProfileConversion{};
  try {
    return km_profile::Converter(json, options, conversion).Run();
  } catch (const std::exception& e) {
    conversion = ProfileConversion{};
    conversion.error = std::string("the profile could not be read: ") + e.what();
    return false;
  } catch (...) {
    conversion = ProfileConversion{};
    conversion.error = "the profile could not be read";
    return false;
  }
}
