// The texts of a profile: UTF-8 code points, texts for messages, the chords that type a text on
// a keyboard layout, and what a program name must be. Internal to the profile reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KeyboardManagerProfile.h"

namespace km_profile {

// The code points of valid UTF-8 (the JSON library has checked it).
std::vector<char32_t> CodePoints(const std::string& text);

std::string Utf8(char32_t c);

// A text for a message: control characters as \n, \t or U+XXXX.
std::string Printable(const std::string& text);

// The chords that type text; false with the characters that none types.
bool TextChords(const std::string& text, const CharacterChord& layout,
                std::vector<std::uint32_t>& chords, std::string& missing);

// What a program name must be to name a scheme and its file.
std::string ProgramNameProblem(const std::string& name);

}  // namespace km_profile
