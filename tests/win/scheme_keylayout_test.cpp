// The chord text with the real keyboard layout (the test desktop's is US English).
#include <gtest/gtest.h>
#include <windows.h>

#include "KeyLayoutWin.h"

namespace {

TEST(KeyboardLayoutChar, UnshiftedCharacterOrNone) {
  struct Case {
    std::uint16_t vk;
    wchar_t expected;
  };
  const Case cases[] = {
      {VK_OEM_1, L';'},  {VK_OEM_MINUS, L'-'}, {VK_OEM_2, L'/'},
      {VK_OEM_7, L'\''}, {VK_OEM_PLUS, L'='},  {VK_OEM_3, L'`'},
      {VK_F13, 0},       {VK_SHIFT, 0},        {VK_LWIN, 0},
      {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyboardLayoutChar(c.vk), c.expected) << std::hex << c.vk;
}

TEST(ChordText, UsesTheLayoutOnlyForUnnamedKeys) {
  EXPECT_EQ(ChordText(VK_OEM_1, 0), L";");
  EXPECT_EQ(ChordText(VK_OEM_1, kModCtrl | kModShift), L"Ctrl+Shift+;");
  EXPECT_EQ(ChordText(VK_F13, kModAlt), L"Alt+");
  EXPECT_EQ(ChordText(VK_MULTIPLY, 0), L"Multiple");
  EXPECT_EQ(ChordText(VK_LEFT, kModCtrl), L"Ctrl+\u2190");
}

}  // namespace
