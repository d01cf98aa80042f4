// Turning a Keyboard Manager profile into schemes: the walk over its remap lists, the checks of
// each remap's fields, and the mappings and reports made of them.
#include "KeyboardManagerProfile.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <variant>

#include "MappingText.h"
#include "ProfileKeyCodes.h"
#include "ProfilePlace.h"
#include "ProfileText.h"
#include "SchemeFormat.h"
#include "SchemeIndexFormat.h"

namespace km_profile {
namespace {

constexpr ModifierFlags kNamedModifiers = kModShift | kModCtrl | kModAlt;

// Why the one code of a single-key list is no key to press or to hold; empty when it is one.
std::string KeyProblem(const KeyList& list) {
  if (list.disable) return "\"Disable\" is no key to press";
  if (!list.unknown.empty()) {
    return "key code " + std::to_string(list.unknown[0]) + " is no key";
  }
  return {};
}

// The keys that a code of the profile stands for: a modifier or Windows key of either hand is
// both, since a keyboard hook sees the hand.
std::vector<std::uint16_t> HandKeys(unsigned code) {
  switch (code) {
    case 0x10: return {0xA0, 0xA1};
    case 0x11: return {0xA2, 0xA3};
    case 0x12: return {0xA4, 0xA5};
    case kEitherWinCode: return {0x5B, 0x5C};
    default: return {static_cast<std::uint16_t>(code)};
  }
}

// A text as the UTF-16 code units a mapping types, line ends as one line feed each (a CR LF
// pair is one line end), which the replay sends as Enter.
std::u16string TextUnits(const std::string& text) {
  const std::vector<char32_t> points = CodePoints(text);
  std::u16string units;
  for (std::size_t i = 0; i < points.size(); ++i) {
    char32_t c = points[i];
    if (c == '\r') {
      if (i + 1 < points.size() && points[i + 1] == '\n') ++i;
      c = '\n';
    }
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return units;
}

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

class Converter {
 public:
  Converter(std::string_view text, const ProfileOptions& options, ProfileConversion& out)
      : text_(text), options_(options), out_(out) {}

  bool Run() {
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

 private:
  bool NotJson(const Json::parse_error& e) {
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

  bool Fail(const std::string& message) {
    out_ = ProfileConversion{};
    out_.error = message;
    return false;
  }

  // A field of the wrong kind: its place, what it should be, and its line.
  bool FieldError(const Place& place, const std::string& should) {
    const int line = LineFinder(text_, place).Find();
    return Fail(PlaceText(place) + " " + should +
                (line > 0 ? " (line " + std::to_string(line) + ")" : ""));
  }

  static const char* KindName(const Json& value) {
    switch (value.type()) {
      case Json::value_t::object: return "an object";
      case Json::value_t::array: return "an array";
      case Json::value_t::string: return "a string";
      case Json::value_t::boolean: return "true or false";
      case Json::value_t::null: return "null";
      default: return "a number";
    }
  }

  bool Convert(const Json& root) {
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
        const bool known = std::find_if(std::begin(kLists), std::end(kLists), [&](const ListShape& l) {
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

  // A string member, required or not; false after a field error.
  bool StringField(const Json& remap, const Place& place, const char* name, bool required,
                   std::string& value, bool& present) {
    present = remap.contains(name);
    if (!present) {
      if (required) return FieldError(place, std::string("has no ") + name);
      return true;
    }
    const Json& field = remap[name];
    if (!field.is_string()) {
      return FieldError(Down(place, std::string(name)),
                        std::string("is ") + KindName(field) + ", not a string");
    }
    value = field.get<std::string>();
    return true;
  }

  // As StringField, for a whole number: each field kind names itself in its message.
  bool NumberField(const Json& remap, const Place& place, const char* name, std::int64_t& value) {
    if (!remap.contains(name)) return true;
    const Json& field = remap[name];
    if (!field.is_number_integer()) {
      return FieldError(Down(place, std::string(name)),
                        std::string("is ") + KindName(field) + ", not a whole number");
    }
    value = field.get<std::int64_t>();
    return true;
  }

  bool KeysField(const Json& remap, const Place& place, const char* name, KeyList& keys) {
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

  void Report(const std::string& where, const std::string& original, const std::string& reason) {
    out_.reports.push_back({where, original, reason});
    reportOrder_.push_back(order_);
  }

  bool BoolField(const Json& remap, const Place& place, const char* name, bool& value) {
    if (!remap.contains(name)) return true;
    const Json& field = remap[name];
    if (!field.is_boolean()) {
      return FieldError(Down(place, std::string(name)),
                        std::string("is ") + KindName(field) + ", not true or false");
    }
    value = field.get<bool>();
    return true;
  }

  bool Remap(const Json& remap, const Place& place, bool single, bool text, bool perProgram) {
    if (!remap.is_object()) {
      return FieldError(place, std::string("is ") + KindName(remap) + ", not an object");
    }
    ++order_;
    KeyList source;
    if (!KeysField(remap, place, "originalKeys", source)) return false;
    std::string program;
    bool present = false;
    if (perProgram && !StringField(remap, place, "targetApp", true, program, present)) {
      return false;
    }
    std::int64_t operation = 0, secondKey = 0;
    bool exactMatch = false;  // Keyboard Manager's default
    if (!NumberField(remap, place, "operationType", operation) ||
        !NumberField(remap, place, "secondKeyOfChord", secondKey) ||
        !BoolField(remap, place, "exactMatch", exactMatch)) {
      return false;
    }
    std::string where = PlaceText(place);
    if (perProgram) where += " (" + Printable(program) + ")";
    std::string original = KeyListText(source);
    if (secondKey != 0) {
      original += ", " + CodeName(secondKey > 0 && secondKey <= 0xFFFF
                                      ? static_cast<unsigned>(secondKey)
                                      : 0u);
    }

    // What the remap does, as far as it takes reading.
    KeyList target;
    std::string unicodeText, programPath, uri;
    if (text) {
      if (!StringField(remap, place, "unicodeText", true, unicodeText, present)) return false;
    } else if (operation == 0) {
      if (!KeysField(remap, place, "newRemapKeys", target)) return false;
    } else if (!StringField(remap, place, "runProgramFilePath", false, programPath, present) ||
               !StringField(remap, place, "openUri", false, uri, present)) {
      return false;
    }

    auto reject = [&](const std::string& reason) {
      Report(where, original, reason);
      return true;
    };
    if (!text && operation == 1) {
      return reject("runs a program" +
                    (programPath.empty() ? std::string() : " (" + Printable(programPath) + ")") +
                    ": a mapping here types keys and texts only");
    }
    if (!text && operation == 2) {
      return reject("opens a URI" + (uri.empty() ? std::string() : " (" + Printable(uri) + ")") +
                    ": a mapping here types keys and texts only");
    }
    if (!text && operation != 0) {
      return reject("an action of kind " + std::to_string(operation) +
                    " that this system does not know");
    }
    if (secondKey != 0) {
      return reject("a chord of two shortcuts: a mapping here starts from one chord");
    }
    if (!text && target.disable) {
      if (target.codes.size() > 1) return reject("\"Disable\" stands with other keys");
      return reject("a remap to \"Disable\": a mapping here without targets lets the key "
                    "through, and none swallows it");
    }

    // What the remap becomes, before the program it is for is known.
    std::vector<Candidate> made;
    auto add = [&](std::uint32_t from, std::vector<std::uint32_t> to, bool expanded) {
      Candidate c;
      c.order = order_;
      c.singleKey = single;
      c.expanded = expanded;
      c.where = where;
      c.original = original;
      c.mapping.source = from;
      c.mapping.targets = std::move(to);
      made.push_back(std::move(c));
    };
    std::u16string units;
    std::vector<std::uint32_t> typed;  // a text's chords with textAsKeys
    if (text) {
      if (unicodeText.empty()) return reject("a remap to an empty text");
      if (options_.textAsKeys) {
        std::string missing;
        if (!TextChords(unicodeText, options_.layout, typed, missing)) {
          return reject("the text \"" + Printable(unicodeText) + "\" holds " + missing +
                        ", which no key of the current keyboard layout types");
        }
      } else {
        units = TextUnits(unicodeText);
        if (units.size() > kMaxTextLength) {
          return reject("a text of " + std::to_string(units.size()) +
                        " characters (UTF-16 code units): a mapping here types at most 1,000");
        }
      }
    }
    // A text's targets: its units, or with textAsKeys the chords that type it.
    auto textSource = [&](KeyChord chord) {
      return options_.textAsKeys ? PackChord(chord) : TextSource(chord);
    };
    auto textTargets = [&]() { return options_.textAsKeys ? typed : TextTargets(units); };

    bool handed = false;
    if (single) {
      // One key for another, held as long as it is: Keyboard Manager's single-key remap.
      if (source.codes.size() != 1) return reject("more than one key in a single-key remap");
      if (std::string problem = KeyProblem(source); !problem.empty()) return reject(problem);
      const std::vector<std::uint16_t> keys = HandKeys(source.codes[0]);
      const bool modifierKey = source.keys.empty();
      if (!text && target.codes.size() == 1) {
        if (std::string problem = KeyProblem(target); !problem.empty()) return reject(problem);
        if (source.codes[0] == 0x90 || source.codes[0] == 0x91) {
          return reject(std::string(source.codes[0] == 0x90 ? "Number Lock" : "Scroll Lock") +
                        " cannot be held as another key here: Windows toggles it before a "
                        "keyboard hook sees the press");
        }
        const unsigned code = target.codes[0];
        const auto vk = static_cast<std::uint16_t>(code == kEitherWinCode ? 0x5B : code);
        for (std::uint16_t key : keys) add(HeldSource(key), {HeldTarget(vk)}, false);
      } else {
        // A key remapped to a shortcut or a text acts with whatever modifiers are held.
        if (modifierKey) {
          return reject(std::string("a remap of a modifier key to a ") +
                        (text ? "text" : "shortcut") +
                        ": here a modifier key can only be held as another key");
        }
        if (!text) {
          if (std::string problem = ChordProblem(target, false); !problem.empty()) {
            return reject(problem);
          }
          handed = target.handed;
        }
        for (ModifierFlags extra = 0; extra <= kNamedModifiers; ++extra) {
          const KeyChord pressed{keys[0], extra};
          if (text) {
            add(textSource(pressed), textTargets(), extra != 0);
          } else {
            const KeyChord t = ListChord(target);
            add(PackChord(pressed),
                {PackChord({t.vk, static_cast<ModifierFlags>(t.modifiers | extra)})}, extra != 0);
          }
        }
      }
    } else {
      if (std::string problem = ChordProblem(source, true); !problem.empty()) return reject(problem);
      if (!text) {
        if (std::string problem = ChordProblem(target, false); !problem.empty()) {
          return reject(problem);
        }
      }
      handed = source.handed || (!text && target.handed);
      const KeyChord from = ListChord(source);
      // With exactMatch false the shortcut fires while other modifiers are held too; they stay
      // held on to its targets.
      for (ModifierFlags extra = 0; extra <= kNamedModifiers; ++extra) {
        if ((extra & from.modifiers) || (extra != 0 && exactMatch)) continue;
        const KeyChord pressed{from.vk, static_cast<ModifierFlags>(from.modifiers | extra)};
        if (text) {
          add(textSource(pressed), textTargets(), extra != 0);
        } else {
          const KeyChord t = ListChord(target);
          add(PackChord(pressed),
              {PackChord({t.vk, static_cast<ModifierFlags>(t.modifiers | extra)})}, extra != 0);
        }
      }
    }
    if (options_.textAsKeys && text) {
      for (Candidate& c : made) c.mapping.description = Description(unicodeText);
    }

    Layer* layer = &star_;
    if (perProgram) {
      if (std::string problem = ProgramNameProblem(program); !problem.empty()) {
        return reject(problem);
      }
      // targetApp is the process name with or without its extension: Microsoft.Photos is
      // Microsoft.Photos.exe.
      std::string name = program;
      std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
      for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
      if (tail != ".exe") name += ".exe";
      std::string bytes;
      if (!options_.codePage || !options_.codePage->FromUtf8(name, bytes)) {
        return reject("the program name \"" + name + "\" cannot be written in " +
                      (options_.codePage ? options_.codePage->Name() : "the code page"));
      }
      if (bytes.size() + 4 > kSchemeMaxAppPath) {
        return reject("the program name \"" + name + "\" is longer than a scheme file holds");
      }
      std::string folded = bytes;
      for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
      auto it = std::find_if(programs_.begin(), programs_.end(),
                             [&](const Layer& l) { return l.folded == folded; });
      if (it == programs_.end()) {
        programs_.push_back({folded, bytes, {}});
        it = programs_.end() - 1;
      }
      layer = &*it;
    }
    if (handed) handed_.push_back(order_);
    for (Candidate& c : made) {
      c.handed = handed;
      c.asKeys = text && options_.textAsKeys;
      layer->candidates.push_back(std::move(c));
    }
    return true;
  }

  // "Types "...", in the code page; the text alone when it has no such form.
  std::string Description(const std::string& text) const {
    std::string shown;
    std::size_t count = 0;
    for (char32_t c : CodePoints(text)) {
      if (++count > 40) {
        shown += "...";
        break;
      }
      shown += c < 0x20 || c == 0x7F ? std::string(" ") : Utf8(c);
    }
    std::string bytes;
    if (options_.codePage && options_.codePage->FromUtf8("Types \"" + shown + "\"", bytes)) {
      return bytes;
    }
    return "Types a text";
  }

  // One mapping per source chord: the first stays; a later one with other targets is
  // reported, one with the same targets is the same remap and goes quietly.
  // The chords a remap stands for with extra modifiers give way to any remap of the chord
  // itself, and to one of them that comes first, without a word: the remap itself came over.
  std::vector<KeyMapping> Distinct(std::vector<Candidate> candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                       if (a.expanded != b.expanded) return a.expanded < b.expanded;
                       return a.singleKey < b.singleKey;
                     });
    std::vector<KeyMapping> mappings;
    std::map<std::uint32_t, const Candidate*> first;  // by the chord pressed
    for (const Candidate& c : candidates) {
      const auto [it, inserted] = first.emplace(PackChord(PressedChord(c.mapping.source)), &c);
      if (inserted) {
        mappings.push_back(c.mapping);
        carried_.push_back(c.order);
        out_.expanded = out_.expanded || c.expanded;
        out_.textsAsKeys = out_.textsAsKeys || c.asKeys;
        continue;
      }
      if (c.expanded || it->second->mapping == c.mapping) {
        carried_.push_back(c.order);
        continue;
      }
      order_ = c.order;
      Report(c.where, c.original,
             "the same chord here (" + MappingSourceText(c.mapping) + ") as " +
                 it->second->where + " " + it->second->original + ", with other targets" +
                 (c.handed || it->second->handed ? ": left- and right-hand modifiers are one here"
                                                 : ""));
    }
    return mappings;
  }

  void Assemble() {
    const std::vector<KeyMapping> every = Distinct(star_.candidates);
    if (!every.empty()) {
      out_.schemes.push_back({kEveryOtherProgram, kEveryOtherProgramFile, every, every.size()});
    }
    // A program with a scheme of its own does not get the one for every other program, so the
    // global remaps go into its scheme too, except where it remaps the same chord itself (its
    // own remap wins there, as in Keyboard Manager).
    for (const Layer& program : programs_) {
      ProfileScheme scheme;
      scheme.applicationPath = program.applicationPath;
      scheme.fileName = program.applicationPath + ".kbs";
      scheme.mappings = Distinct(program.candidates);
      scheme.ownMappings = scheme.mappings.size();
      if (scheme.mappings.empty()) continue;
      for (const KeyMapping& m : every) {
        const bool own = std::any_of(scheme.mappings.begin(), scheme.mappings.begin() +
                                         static_cast<std::ptrdiff_t>(scheme.ownMappings),
                                     [&](const KeyMapping& o) {
                                       return PressedChord(o.source) == PressedChord(m.source);
                                     });
        if (!own) {
          scheme.mappings.push_back(m);
          out_.globalsCopied = true;
        }
      }
      out_.schemes.push_back(std::move(scheme));
    }
    for (std::size_t order : handed_) {
      if (std::find(carried_.begin(), carried_.end(), order) != carried_.end()) {
        out_.handedModifiers = true;
      }
    }
    // Reports in the order of the profile.
    std::vector<std::size_t> index(out_.reports.size());
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
      return reportOrder_[a] < reportOrder_[b];
    });
    std::vector<ProfileReport> sorted;
    for (std::size_t i : index) sorted.push_back(out_.reports[i]);
    out_.reports = std::move(sorted);
  }

  std::string_view text_;
  const ProfileOptions& options_;
  ProfileConversion& out_;
  std::size_t order_ = 0;
  std::vector<std::size_t> reportOrder_;
  Layer star_;
  std::vector<Layer> programs_;
  std::vector<std::size_t> handed_, carried_;
};

}  // namespace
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
