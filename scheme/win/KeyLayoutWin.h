// The keyboard layout's step of the chord text. Win32.
#pragma once

#include <cstdint>

#include "KeyChord.h"

// The character that vk types in the current layout with no modifier or lock key down
// (the layout's table, leaving the keyboard state alone), or 0 when it types none.
wchar_t KeyboardLayoutChar(std::uint16_t vk);

// KeyChordToText with the current keyboard layout.
DisplayText ChordText(std::uint16_t vk, std::uint16_t modifiers);
