#include "KeyChord.h"

#include <string>

namespace {

struct KeyName {
  std::uint16_t vk;
  const wchar_t* text;
};

// Searched in this order. The arrows are the characters of GBK A1FB, A1FC, A1FA and A1FD.
constexpr KeyName kKeyNames[] = {
    {0x14, L"Caps Lock"}, {0x21, L"Page Up"},     {0x22, L"Page Down"},   {0x23, L"End"},
    {0x24, L"Home"},      {0x25, L"\u2190"},      {0x26, L"\u2191"},      {0x27, L"\u2192"},
    {0x28, L"\u2193"},    {0x2D, L"Insert"},      {0x2E, L"Delete"},      {0x6A, L"Multiple"},
    {0x6B, L"Add"},       {0x6C, L"Separator"},   {0x6D, L"Subtract"},    {0x6E, L"Decimal"},
    {0x6F, L"Divide"},    {0x90, L"Number Lock"}, {0x91, L"Scroll Lock"}, {0x0D, L"Enter"},
    {0x20, L"Space"},
};

}  // namespace

DisplayText KeyChordToText(std::uint16_t vk, std::uint16_t modifiers, KeyLayoutChar layout) {
  DisplayText text;
  if (vk == 0) return text;
  if (modifiers & kModCtrl) text += L"Ctrl+";
  if (modifiers & kModShift) text += L"Shift+";
  if (modifiers & kModAlt) text += L"Alt+";
  if (vk >= 0x30 && vk <= 0x5A) {
    text += static_cast<wchar_t>(vk);
  } else if (vk >= 0x70 && vk <= 0x7B) {
    text += L"F" + std::to_wstring(vk - 0x6F);
  } else if (vk >= 0x60 && vk <= 0x69) {
    text += L"Num " + std::to_wstring(vk - 0x60);
  } else {
    for (const KeyName& name : kKeyNames) {
      if (name.vk == vk) return text += name.text;
    }
    if (layout) {
      const wchar_t c = layout(vk);
      if (c != 0) text += c;
    }
  }
  return text;
}
