// The chord text with the real keyboard layout (the test desktop's is US English).
#include <gtest/gtest.h>
#include <windows.h>

#include "KeyLayoutWin.h"
#include "import_patch.h"

namespace {

// A German layout, as far as the chord text asks it: ^ is a dead key on VK_OEM_5, the key
// left of 1; a call that may change the keyboard state on it leaves the dead key pending, and
// the next letter typed anywhere on the thread comes out combined with it.
bool g_deadKeyPending = false;

UINT WINAPI GermanMapVirtualKeyW(UINT code, UINT type) {
  if (type == MAPVK_VK_TO_CHAR && code == VK_OEM_5) return 0x80000000u | L'^';
  if (type == MAPVK_VK_TO_CHAR && code == VK_OEM_4) return 0xDF;  // ß, one key right of 0
  return 0;
}

void PressedDeadKey(UINT vk, UINT flags) {
  if (vk == VK_OEM_5 && (flags & 0x4) == 0) g_deadKeyPending = true;
}
int WINAPI GermanToAscii(UINT vk, UINT scan, const BYTE* state, LPWORD out, UINT flags) {
  PressedDeadKey(vk, flags);
  (void)scan, (void)state;
  out[0] = '^';
  return -1;
}
int WINAPI GermanToUnicode(UINT vk, UINT scan, const BYTE* state, LPWSTR out, int size, UINT flags) {
  PressedDeadKey(vk, flags);
  (void)scan, (void)state;
  if (size > 0) out[0] = L'^';
  return -1;
}
int WINAPI GermanToUnicodeEx(UINT vk, UINT scan, const BYTE* state, LPWSTR out, int size,
                             UINT flags, HKL) {
  return GermanToUnicode(vk, scan, state, out, size, flags);
}

TEST(KeyboardLayoutChar, DeadKeyNamedByItsCharacterAndLeftAlone) {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  g_deadKeyPending = false;
  ImportPatch map(self, "MapVirtualKeyW", reinterpret_cast<void*>(GermanMapVirtualKeyW));
  ImportPatch mapA(self, "MapVirtualKeyA", reinterpret_cast<void*>(GermanMapVirtualKeyW));
  ImportPatch ascii(self, "ToAscii", reinterpret_cast<void*>(GermanToAscii));
  ImportPatch unicode(self, "ToUnicode", reinterpret_cast<void*>(GermanToUnicode));
  ImportPatch unicodeEx(self, "ToUnicodeEx", reinterpret_cast<void*>(GermanToUnicodeEx));
  EXPECT_EQ(KeyboardLayoutChar(VK_OEM_5), L'^');
  EXPECT_EQ(ChordText(VK_OEM_5, kModCtrl), L"Ctrl+^");
  // Not an ANSI byte: the layout's own character, whatever the code page.
  EXPECT_EQ(KeyboardLayoutChar(VK_OEM_4), L'\u00DF');
  EXPECT_FALSE(g_deadKeyPending) << "the next letter the user types would carry the ^";
}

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
