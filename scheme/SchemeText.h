// The text form of a scheme: line-oriented UTF-8 that a person reads and writes, converted to
// and from the code page of scheme files. Platform-free.
//
//   # comment                      blank lines and lines starting with # are skipped
//   application "C:\Tools\Edit.exe"
//   Ctrl+D = Home, Shift+End, Delete "Delete the current line"
//   Caps Lock = held Left Ctrl      acts as Left Ctrl while held
//   Ctrl+Shift+M = text "Kind regards,^0A"
//   Ctrl+Alt+T = run "wt.exe -d %USERPROFILE%"
//   Ctrl+Alt+H = open "https://example.org/help"
//   Caps Lock = tap Esc, held Left Ctrl after 150 ms   Esc tapped, Left Ctrl held
//   Ctrl+K, Ctrl+C = Home, Shift+End    Ctrl+K, then Ctrl+C within a second
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KeyChord.h"

// The code page in which scheme files store their texts. Both directions are exact or fail:
// nothing is ever replaced by a stand-in character.
class CodePage {
 public:
  virtual ~CodePage() = default;
  // False when bytes are not a complete, valid text of the code page.
  virtual bool ToUtf8(std::string_view bytes, std::string& utf8) const = 0;
  // False when a character has no exact form in the code page.
  virtual bool FromUtf8(std::string_view utf8, std::string& bytes) const = 0;
  // For messages: "code page 936".
  virtual std::string Name() const = 0;
};

// The canonical text of a chord: Ctrl+Shift+Alt+Mod0x08+Key, with the key names of the chord
// texts, letters and digits as themselves, stable names for other keys and 0xHH for the rest.
std::string ChordToSchemeText(KeyChord chord);

// Parses one chord (modifiers in any order and letter case, spaces inside names ignored,
// Left/Up/Right/Down for the arrows). False with a message and the 0-based byte offset of the
// fault inside text.
bool ParseChordText(std::string_view text, KeyChord& chord, std::string& error,
                    std::size_t& errorOffset);

// A code-page string as a quoted text: characters of the code page as UTF-8, and ^HH (the byte
// in hexadecimal) for a quote, a caret, control characters and bytes that are no character.
std::string QuoteSchemeString(std::string_view bytes, const CodePage& codePage);

// Code-page bytes as readable UTF-8 for messages: QuoteSchemeString without the quotes.
std::string DisplayText8(std::string_view bytes, const CodePage& codePage);

// How a mapping is written: chords (Ctrl+D = Home, End), a held remap (Caps Lock = held Left
// Ctrl), a text (Ctrl+Shift+M = text "Kind regards,"), a program run or an address opened
// (Ctrl+Alt+T = run "wt.exe"), a key tapped or held (Caps Lock = tap Esc, held Left Ctrl) or
// chords after two steps (Ctrl+K, Ctrl+C = Home, Shift+End).
enum class MappingForm { kChords, kHeld, kText, kLaunch, kTapHold, kTwoSteps };
MappingForm SchemeTextForm(const KeyMapping& mapping);

// The source as the text writes it: the chord pressed, without the marks of its kind.
std::string MappingSourceText(const KeyMapping& mapping);

// UTF-16 code units as a quoted text: characters as UTF-8, ^HH for a quote, a caret and
// control characters, ^uHHHH for other units that are no plain character (a lone surrogate).
std::string QuoteText(std::u16string_view units);

// Appends one code point as UTF-8; also the profile reader's encoder.
void AppendUtf8(std::string& out, char32_t cp);

// The whole scheme as its one text.
std::string ExportSchemeText(const std::string& applicationPath,
                             const std::vector<KeyMapping>& mappings, const CodePage& codePage);

struct TextError {
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in characters
  std::string message;
};

struct ParsedScheme {
  std::string applicationPath;  // code-page bytes
  int applicationLine = 0;      // 0 when the text has no application line
  std::vector<KeyMapping> mappings;
  std::vector<int> mappingLines;  // the line of each mapping
};

// Parses a whole text: UTF-8, or UTF-16 with its byte-order mark. Every faulty line gives one error and the parser goes on with the next
// line; the scheme is good only when errors is empty.
void ParseSchemeText(std::string_view text, const CodePage& codePage, ParsedScheme& scheme,
                     std::vector<TextError>& errors);
