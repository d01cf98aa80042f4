// PowerToys' key codes: a profile's key lists ("162;67") read into what a chord here is made of,
// named for messages, and why one cannot be a chord here. Internal to the profile reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KeyChord.h"

namespace km_profile {

// Virtual-key codes of the profile beyond Windows' own: a remap to nothing, and "either
// Windows key".
constexpr unsigned kDisableCode = 0x100;
constexpr unsigned kEitherWinCode = 0x104;

// A key list ("162;67") sorted into what a chord here is made of.
struct KeyList {
  std::vector<unsigned> codes;  // as the profile lists them
  ModifierFlags modifiers = 0;
  bool win = false;
  bool handed = false;   // a left- or right-hand modifier
  bool disable = false;  // the profile's "Disable"
  std::vector<std::uint16_t> keys;  // the others, the keys pressed with the modifiers
  std::vector<unsigned> unknown;    // codes that are no key
};

bool ParseKeyList(const std::string& text, KeyList& list);

std::string CodeName(unsigned code);

std::string KeyListText(const KeyList& list);

// Why a key list cannot be one chord here; empty when it can. source: the shortcut pressed,
// not what it is remapped to.
std::string ChordProblem(const KeyList& list, bool source);

KeyChord ListChord(const KeyList& list);

}  // namespace km_profile
