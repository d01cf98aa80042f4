// A PowerToys Keyboard Manager profile (its default.json) read and turned into schemes: one per
// program it names, one for every other program ("*"). Platform-free; the keyboard layout that
// turns text into chords is passed in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyChord.h"
#include "SchemeText.h"

// The chord that types one character on the keyboard layout in use; false when no single
// chord types it (a dead key, a character of another layout, one outside the layout).
using CharacterChord = std::function<bool(char32_t character, KeyChord& chord)>;

// The US layout, which the native tool assumes: printable ASCII only.
bool UsLayoutChord(char32_t character, KeyChord& chord);

inline constexpr char kEveryOtherProgram[] = "*";
// The file of the scheme for every other program ("*" is no file name).
inline constexpr char kEveryOtherProgramFile[] = "Every other program.kbs";

struct ProfileOptions {
  bool textAsKeys = false;  // texts as the chords that type them on the layout, not as text
  CharacterChord layout;
  const CodePage* codePage = nullptr;  // of application paths, file names and descriptions
};

// One scheme to write. Texts in the code page.
struct ProfileScheme {
  std::string applicationPath;  // a program name such as "chrome.exe", or "*"
  std::string fileName;         // its .kbs file in the scheme folder
  std::vector<KeyMapping> mappings;
  std::size_t ownMappings = 0;  // those of its own list; the rest came from the global lists
};

// A remap that was not carried over. UTF-8.
struct ProfileReport {
  std::string where;     // remapShortcuts.global[2], and the program for a per-program list
  std::string original;  // the shortcut as the profile holds it, such as "Left Win+D"
  std::string reason;
};

struct ProfileConversion {
  // Set when the bytes are not a Keyboard Manager profile: not JSON (with line and column), or
  // a field of the wrong kind (with its place and line). Nothing else is then filled.
  std::string error;
  std::vector<ProfileScheme> schemes;  // "*" first when there is one, then in profile order
  std::vector<ProfileReport> reports;  // in profile order
  std::size_t remaps = 0;              // every remap of every list
  bool handedModifiers = false;  // a carried remap named a left- or right-hand modifier
  bool globalsCopied = false;    // global mappings were copied into per-program schemes
  bool expanded = false;         // a remap came over for extra modifiers held with it
  bool textsAsKeys = false;      // a text came over as chords (textAsKeys)
};

// Reads a profile and converts it. False with conversion.error when it is not a profile. Never
// throws: whatever the bytes hold, the JSON library's exceptions stay inside.
bool ConvertKeyboardManagerProfile(std::string_view json, const ProfileOptions& options,
                                   ProfileConversion& conversion);
