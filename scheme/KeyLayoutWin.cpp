#include "KeyLayoutWin.h"

#include <windows.h>

wchar_t KeyboardLayoutChar(std::uint16_t vk) {
  const UINT scanCode = ::MapVirtualKeyA(vk, 0);
  const BYTE state[256] = {};
  WORD produced[2] = {};
  // A dead key answers -1 with its spacing character in the buffer: that is still the
  // character the key types.
  if (::ToAscii(vk, scanCode, state, produced, 0) == 0) return 0;
  const char ansi = static_cast<char>(produced[0] & 0xFF);
  if (ansi == 0) return 0;
  wchar_t wide = 0;
  if (::MultiByteToWideChar(CP_ACP, 0, &ansi, 1, &wide, 1) != 1) return 0;
  return wide;
}

DisplayText ChordText(std::uint16_t vk, std::uint16_t modifiers) {
  return KeyChordToText(vk, modifiers, KeyboardLayoutChar);
}
