#include "KeyTranslator.h"

bool KeyTranslator::HandleEvent(std::uint32_t vkCode, std::uint32_t flags,
                                std::uintptr_t extraInfo, std::uint32_t scanCode,
                                std::uint32_t time) {
  const auto vk = static_cast<std::uint16_t>(vkCode & 0xFFFF);
  const bool released = (flags & kKeyEventReleased) != 0;
  if (const KeyVerdict v = own_.Handle(vk, flags, extraInfo); v != KeyVerdict::Next) {
    return v == KeyVerdict::Consume;
  }
  if (const KeyVerdict v = pause_.Handle(vk, released); v != KeyVerdict::Next) {
    return v == KeyVerdict::Consume;
  }
  if (altGr_.Concerns(scanCode)) {
    if (const KeyVerdict v = altGr_.Handle(vk, released, scanCode, time); v != KeyVerdict::Next) {
      return v == KeyVerdict::Consume;
    }
  }
  if (const KeyVerdict v = taps_.Continue(vk, released); v != KeyVerdict::Next) {
    return v == KeyVerdict::Consume;
  }
  const bool deciding = taps_.Deciding();
  const bool handled = HandleKey(vk, released);
  // A press behind a decided hold or a first step typed: it goes out after what was held back,
  // unless a stage took it (each press does one of the two, never both: see SequenceStage).
  if (!deciding && !steps_.Missed()) return handled;
  steps_.EndMiss();
  // Right Shift goes out extended, as every time we send it (see KeyOutput::SendModifier).
  const bool extended = (flags & kKeyEventExtended) != 0 || vk == kVkRShift;
  return taps_.EndHoldBack(handled, vk, extended);
}

bool KeyTranslator::HandleKey(std::uint16_t vk, bool released) {
  if (const KeyVerdict v = held_.Continue(vk, released); v != KeyVerdict::Next) {
    return v == KeyVerdict::Consume;
  }
  const int slot = ModifierSlot(vk);
  if (slot >= 0) {
    output_.NoteUserModifier(slot, released);
    if (released) held_.NoteUserRelease(slot);
  }
  const bool handled = TranslateKey(vk, released);
  // Another key's press that reaches the application ends every held modifier's chance of
  // being taken for a lone tap. A swallowed press never reaches it.
  if (slot < 0 && !released && !handled) output_.NoteKeyReached();
  return handled;
}

bool KeyTranslator::TranslateKey(std::uint16_t vk, bool released) {
  const SchemeSnapshot* scheme = scheme_.Follow();
  const std::uintptr_t window = scheme_.Foreground();
  if (const KeyVerdict v = steps_.Continue(vk, released, window, scheme); v != KeyVerdict::Next) {
    return v == KeyVerdict::Consume;
  }
  if (scheme == nullptr) return false;
  KeyVerdict v = held_.Start(vk, released, *scheme);
  if (v == KeyVerdict::Next) v = taps_.Start(vk, released, *scheme);
  if (v == KeyVerdict::Next) v = steps_.Start(vk, released, window, *scheme);
  if (v == KeyVerdict::Next) v = chords_.Handle(vk, released, *scheme);
  if (v == KeyVerdict::Next) v = launches_.Handle(vk, released, *scheme);
  if (v == KeyVerdict::Next) v = texts_.Handle(vk, released, *scheme);
  return v == KeyVerdict::Consume;
}

void KeyTranslator::Resync(ModifierKeysDown down) {
  // A held key's release may have gone by unseen, and the key state cannot tell: the source
  // never reached it. Every held target is let go; a source still held starts again with its
  // next repeat. The keyboard was read before these releases: their modifiers are up now.
  down = held_.WithoutTargets(down);
  taps_.Forget();
  steps_.Forget();
  held_.ReleaseAll();
  altGr_.Forget();
  output_.Resync(down);
  output_.EndReplay();
}

bool KeyTranslator::WatchHeld() {
  if (held_.Count() == 0) return false;
  KeyPort& port = output_.Port();
  const std::uintptr_t window = port.ForegroundWindow();
  scheme_.NoteActivation(window);
  if (window != 0 && port.CannotHear(window)) {
    // Neither the source's release nor a replay's will be seen there.
    held_.LetGoUnheard();
    output_.EndReplay();
  }
  return held_.Count() != 0;
}
