// A timed simulation of the key path: a script of input events runs through the real translator
// over the fake keyboard (fake_keyboard.h), and what the application in front receives comes out
// as a script too, so that a case reads like the behaviour it pins down.
//
// Input, tokens separated by spaces:
//   d:KEY u:KEY   the user presses or releases KEY
//   t:N           N ms pass (a timer of the hook thread due meanwhile fires at its time)
//   w:N           window N comes to the front (window 1 has the case's scheme, others none)
//   resync        the hook re-reads the keyboard (a re-install, the session back, a resume)
//   stop          the hook ends (every held target is let go)
//   pause resume  the service's word (its tray menu): remapping off, or on again
//   pausekey:TEXT the pause chord is TEXT from here on (none: no chord); Ctrl+Alt+Pause before
// Output: dn:KEY up:KEY for keys, ch:C for a character typed as text, t:N before an event that
// arrived N ms after the one before it (or after the start). Our mask tap is "Mask".
//
// KEY is a name of the text form without its spaces (CapsLock, PageUp, Esc, A, F2) or one of
// LCtrl RCtrl LShift RShift LAlt RAlt LWin RWin. The fake keyboard types what it is told: Pause
// pressed with the keyboard's own Ctrl, as Windows reports it, is written Break.
#pragma once

#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "SchemeText.h"
#include "fake_keyboard.h"

namespace key_sim {

// The code page of the cases' schemes: ASCII, which is all they use.
class AsciiCodePage final : public CodePage {
 public:
  bool ToUtf8(std::string_view bytes, std::string& utf8) const override {
    for (const char c : bytes)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    utf8.assign(bytes);
    return true;
  }
  bool FromUtf8(std::string_view utf8, std::string& bytes) const override {
    return ToUtf8(utf8, bytes);
  }
  std::string Name() const override { return "ASCII"; }
};

inline const std::map<std::string, std::uint16_t>& Aliases() {
  static const std::map<std::string, std::uint16_t> aliases = {
      {"LCtrl", kVkLControl}, {"RCtrl", kVkRControl}, {"LShift", kVkLShift},
      {"RShift", kVkRShift},  {"LAlt", kVkLMenu},     {"RAlt", kVkRMenu},
      {"LWin", kVkLWin},      {"RWin", kVkRWin},      {"Mask", kVkMenuMask}};
  return aliases;
}

// The key of a name, or 0 (a test failure is recorded).
inline std::uint16_t KeyOf(const std::string& name) {
  if (auto it = Aliases().find(name); it != Aliases().end()) return it->second;
  KeyChord chord;
  std::string error;
  std::size_t offset = 0;
  if (!ParseChordText(name, chord, error, offset) || chord.modifiers != 0) {
    ADD_FAILURE() << "no key named " << name << ": " << error;
    return 0;
  }
  return chord.vk;
}

inline std::string NameOf(std::uint16_t vk) {
  for (const auto& [name, key] : Aliases())
    if (key == vk) return name;
  std::string name = ChordToSchemeText({vk, 0});
  std::erase(name, ' ');
  return name;
}

inline std::string CharacterOf(std::uint16_t unit) {
  if (unit > 0x20 && unit < 0x7F) return std::string(1, static_cast<char>(unit));
  std::ostringstream hex;
  hex << "U+" << std::hex << std::uppercase << unit;
  return hex.str();
}

// Runs input against a scheme in the text form; answers the application's events.
inline std::string Run(FakeKeyboard& kb, std::string_view schemeText, std::string_view input) {
  AsciiCodePage codePage;
  ParsedScheme scheme;
  std::vector<TextError> errors;
  ParseSchemeText(schemeText, codePage, scheme, errors);
  for (const TextError& e : errors) ADD_FAILURE() << "scheme line " << e.line << ": " << e.message;
  kb.AddSchemeFile("C:\\sim.kbs", scheme.mappings);
  kb.AssignWindow(1, "C:\\sim.kbs");
  kb.foreground = 1;
  kb.step = 0;
  const std::uint32_t start = kb.now;
  kb.translator.SetPauseChord({0x13, kModCtrl | kModAlt});

  std::istringstream tokens{std::string(input)};
  for (std::string token; tokens >> token;) {
    const std::string value = token.size() > 2 ? token.substr(2) : std::string();
    if (token.starts_with("d:")) {
      kb.Press(KeyOf(value));
    } else if (token.starts_with("u:")) {
      kb.Release(KeyOf(value));
    } else if (token.starts_with("t:")) {
      kb.Advance(static_cast<std::uint32_t>(std::stoul(value)));
    } else if (token.starts_with("w:")) {
      kb.foreground = std::stoul(value);
    } else if (token == "resync") {
      kb.translator.Resync(kb.RealModifiers());
    } else if (token == "stop") {
      kb.translator.ReleaseAllHeld();
    } else if (token == "pause" || token == "resume") {
      kb.translator.SetPaused(token == "pause");
    } else if (token.starts_with("pausekey:")) {
      KeyChord chord;
      std::string error;
      std::size_t offset = 0;
      const std::string text = token.substr(9);
      if (text != "none" && !ParseChordText(text, chord, error, offset)) {
        ADD_FAILURE() << "no chord " << text << ": " << error;
      }
      kb.translator.SetPauseChord(chord);
    } else {
      ADD_FAILURE() << "unknown input token " << token;
    }
  }

  std::string out;
  std::uint32_t last = start;
  for (const Delivered& d : kb.app) {
    if (d.vk == kVkPacket && d.release) continue;  // a character is one item
    if (!out.empty()) out += ' ';
    if (d.time != last) {
      out += "t:" + std::to_string(d.time - last) + ' ';
      last = d.time;
    }
    if (d.vk == kVkPacket) {
      out += "ch:" + CharacterOf(d.unit);
    } else {
      out += (d.release ? "up:" : "dn:") + NameOf(d.vk);
    }
  }
  return out;
}

inline std::string Run(std::string_view schemeText, std::string_view input) {
  FakeKeyboard kb;
  return Run(kb, schemeText, input);
}

}  // namespace key_sim
