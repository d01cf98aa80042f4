// Chord forms and the editor's chord text.
#include <gtest/gtest.h>

#include "KeyChord.h"

namespace {

// A US layout for the keys the text takes from the layout; every other key types nothing.
wchar_t UsLayout(std::uint16_t vk) {
  switch (vk) {
    case 0xBA:
      return L';';
    case 0xC0:
      return L'`';
    default:
      return 0;
  }
}

TEST(KeyChordToText, ExamplesAndEdges) {
  struct Case {
    std::uint16_t vk, modifiers;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0x41, 0x00, L"A"},
      {0x41, 0x03, L"Ctrl+Shift+A"},
      {0x74, 0x07, L"Ctrl+Shift+Alt+F5"},
      {0x25, 0x02, L"Ctrl+\u2190"},
      {0x26, 0x00, L"\u2191"},
      {0x27, 0x00, L"\u2192"},
      {0x28, 0x00, L"\u2193"},
      {0x63, 0x04, L"Alt+Num 3"},
      {0x6A, 0x00, L"Multiple"},
      {0xBA, 0x00, L";"},
      {0x00, 0x07, L""},
      {0x7B, 0x00, L"F12"},
      {0x70, 0x00, L"F1"},
      {0x7C, 0x00, L""},  // F13 types nothing
      {0x7C, 0x02, L"Ctrl+"},
      {0x69, 0x00, L"Num 9"},
      {0x60, 0x01, L"Shift+Num 0"},
      {0x41, 0x08, L"A"},
      {0x41, 0x05, L"Shift+Alt+A"},
      {0x41, 0xFFF8, L"A"},
      {0x30, 0x00, L"0"},
      {0x3A, 0x00, L":"},
      {0x5A, 0x00, L"Z"},
      {0x14, 0x00, L"Caps Lock"},
      {0x22, 0x00, L"Page Down"},
      {0x6C, 0x00, L"Separator"},
      {0x6F, 0x00, L"Divide"},
      {0x90, 0x00, L"Number Lock"},
      {0x91, 0x00, L"Scroll Lock"},
      {0x0D, 0x01, L"Shift+Enter"},
      {0x20, 0x00, L"Space"},
      {0xC0, 0x04, L"Alt+`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyChordToText(c.vk, c.modifiers, UsLayout), c.text)
        << std::hex << c.vk << "/" << c.modifiers;
  }
}

TEST(KeyChordToText, LayoutAskedOnlyForUnnamedKeys) {
  static int calls;
  calls = 0;
  auto counting = [](std::uint16_t) -> wchar_t {
    ++calls;
    return L'?';
  };
  for (std::uint16_t vk : {0x41, 0x70, 0x60, 0x25, 0x20}) KeyChordToText(vk, 0, counting);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(KeyChordToText(0xDE, 0, counting), L"?");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(KeyChordToText(0xDE, 0x02, nullptr), L"Ctrl+");
}

TEST(KeyChordForms, EachFormPlacesTheFields) {
  const KeyChord c{0x1234, 0x0506};
  EXPECT_EQ(PackChord(c), 0x05061234u);
  EXPECT_EQ(UnpackChord(0x05061234u), c);
  EXPECT_EQ(ChordToItemData(c), 0x12340506u);
  EXPECT_EQ(ChordFromItemData(0x12340506u), c);
  EXPECT_EQ(ChordToHotKey({0x41, 0x03}), 0x0341);
  EXPECT_EQ(ChordFromHotKey(0x0B41), (KeyChord{0x41, 0x0B}));
}

}  // namespace
