#include "KeyLayoutWin.h"

#include <windows.h>

wchar_t KeyboardLayoutChar(std::uint16_t vk) {
  // Asked of the layout's own table, in UTF-16: ToAscii would leave a dead key (^ on a German
  // layout) pending in the thread's keyboard state, to be combined with the next letter the
  // user types into a field, and its byte would be read in the ANSI code page, not the
  // layout's. A dead key answers its spacing character with the top bit set.
  const UINT mapped = ::MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR);
  return static_cast<wchar_t>(mapped & 0xFFFF);
}

DisplayText ChordText(std::uint16_t vk, std::uint16_t modifiers) {
  return KeyChordToText(vk, modifiers, KeyboardLayoutChar);
}
