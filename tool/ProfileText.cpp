// The texts of a profile: UTF-8, texts for messages, the chords that type a text, program
// names; and the US layout that the native tool types text with.
#include "ProfileText.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace km_profile {
namespace {

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// The code points of valid UTF-8 (the JSON library has checked it).
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t point = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    std::size_t j = 1;
    for (; j < n && i + j < text.size(); ++j) {
      const auto next = static_cast<unsigned char>(text[i + j]);
      if (!IsUtf8Continuation(next)) break;
      point = (point << 6) | (next & 0x3F);
    }
    points.push_back(point);
    i += j;
  }
  return points;
}

std::string Utf8(char32_t c) {
  std::string s;
  AppendUtf8(s, c);
  return s;
}

// A text for a message: control characters as \n, \t or U+XXXX.
std::string Printable(const std::string& text) {
  std::string out;
  for (char32_t c : CodePoints(text)) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[12];
      std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out += Utf8(c);
    }
  }
  return out;
}

// The chords that type text; false with the characters that none types.
bool TextChords(const std::string& text, const CharacterChord& layout,
                std::vector<std::uint32_t>& chords, std::string& missing) {
  const std::vector<char32_t> points = CodePoints(text);
  std::vector<char32_t> without;
  for (std::size_t i = 0; i < points.size(); ++i) {
    KeyChord chord;
    const char32_t c = points[i];
    // Line ends and tabs are keys of their own on every layout; a CR LF pair is one Enter.
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < points.size() && points[i + 1] == '\n') ++i;
      chord = {0x0D, 0};
    } else if (c == '\t') {
      chord = {0x09, 0};
    } else if (!layout || !layout(c, chord) || chord.vk == 0) {
      if (std::find(without.begin(), without.end(), c) == without.end()) without.push_back(c);
      continue;
    }
    chords.push_back(PackChord(chord));
  }
  for (char32_t c : without) {
    missing += (missing.empty() ? "\"" : ", \"") + Printable(Utf8(c)) + "\"";
  }
  return without.empty();
}

// What a program name must be to name a scheme and its file.
std::string ProgramNameProblem(const std::string& name) {
  if (name.empty()) return "its targetApp is empty";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) !=
                                     std::string_view::npos) {
      return "its targetApp \"" + Printable(name) + "\" is no program name";
    }
  }
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  bool device = std::find_if(std::begin(kDevices), std::end(kDevices),
                             [&](const char* d) { return stem == d; }) != std::end(kDevices);
  if (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
      stem[3] >= '1' && stem[3] <= '9') {
    device = true;
  }
  if (device) return "its targetApp \"" + name + "\" is a device name, no file name";
  if (name.back() == '.' || name.back() == ' ') {
    return "its targetApp \"" + Printable(name) + "\" ends in a full stop or a space";
  }
  return {};
}

}  // namespace km_profile

bool UsLayoutChord(char32_t c, KeyChord& chord) {
  if (c >= 'a' && c <= 'z') {
    chord = {static_cast<std::uint16_t>(c - 0x20), 0};
    return true;
  }
  if (c >= 'A' && c <= 'Z') {
    chord = {static_cast<std::uint16_t>(c), kModShift};
    return true;
  }
  if ((c >= '0' && c <= '9') || c == ' ') {
    chord = {static_cast<std::uint16_t>(c), 0};
    return true;
  }
  // The other printable characters: the OEM key and whether Shift is held.
  static const struct {
    char c;
    std::uint16_t vk;
    bool shift;
  } kKeys[] = {
      {')', '0', true},  {'!', '1', true},  {'@', '2', true},  {'#', '3', true},
      {'$', '4', true},  {'%', '5', true},  {'^', '6', true},  {'&', '7', true},
      {'*', '8', true},  {'(', '9', true},  {';', 0xBA, false}, {':', 0xBA, true},
      {'=', 0xBB, false}, {'+', 0xBB, true}, {',', 0xBC, false}, {'<', 0xBC, true},
      {'-', 0xBD, false}, {'_', 0xBD, true}, {'.', 0xBE, false}, {'>', 0xBE, true},
      {'/', 0xBF, false}, {'?', 0xBF, true}, {'`', 0xC0, false}, {'~', 0xC0, true},
      {'[', 0xDB, false}, {'{', 0xDB, true}, {'\\', 0xDC, false}, {'|', 0xDC, true},
      {']', 0xDD, false}, {'}', 0xDD, true}, {'\'', 0xDE, false}, {'"', 0xDE, true},
  };
  for (const auto& k : kKeys) {
    if (static_cast<char32_t>(static_cast<unsigned char>(k.c)) == c) {
      chord = {k.vk, static_cast<ModifierFlags>(k.shift ? kModShift : 0)};
      return true;
    }
  }
  return false;
}
