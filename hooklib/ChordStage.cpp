#include "ChordStage.h"

KeyVerdict ChordStage::HandleMapped(std::uint16_t vk, bool released,
                                    const SchemeSnapshot& scheme) {
  // On a release the modifiers of the last press are used, so letting go of Ctrl before B
  // still matches Ctrl+B. Those modifiers count only for a release while a replay is under
  // way, so the press of a key that no mapping starts with, outside a replay, passes without
  // asking the key state (most keys typed: under Wine each ask is a call into the server).
  if (!released) {
    output_->SetKeyDownModifiers(held_->PressedModifiers());
    // A chord pressed with a Windows key held is the user's Windows shortcut (Win+Ctrl+D, a new
    // virtual desktop): no scheme takes it, and no target may be typed with Win still down
    // (Win+Home minimises the other windows). The key state is asked, not the events seen: Win
    // let go on the secure desktop (Win+L) is never seen here.
    if (WindowsKeyDown()) return KeyVerdict::Pass;
  }
  const ModifierFlags mods = output_->KeyDownModifiers();
  if (!scheme.MayMap(vk, mods)) return KeyVerdict::Pass;

  KeyChord source;
  ChordTargets targets;
  if (!scheme.MapsChord(vk, mods) ||
      !scheme.Image().FindChord(KeyChord{vk, mods}, source, targets) || targets.count <= 0) {
    return KeyVerdict::Next;
  }
  if (released) {
    output_->EndReplay();
    return KeyVerdict::Pass;  // the release of the source key always reaches the application
  }
  // Every target starts from the source's own modifiers: nothing of the replay reaches the
  // system before the one call at the end, and each target restores what it changed.
  const Hands hands = output_->BeginReplay(source.modifiers, held_->TargetModifiers(false),
                                           held_->TargetModifiers(true));
  for (std::int32_t i = 0; i < targets.count; ++i) {
    ReplayTarget(hands, UnpackChord(targets.At(i)));
  }
  output_->SendReplay(hands);
  return KeyVerdict::Consume;
}

void ChordStage::Type(KeyChord chord) {
  const ModifierFlags held = held_->PressedModifiers();
  const Hands hands = output_->BeginReplay(held, held_->TargetModifiers(false),
                                           held_->TargetModifiers(true));
  ReplayTarget(hands, {chord.vk, static_cast<ModifierFlags>((chord.modifiers | held) &
                                                            kChordModifiers)});
  output_->SendReplay(hands);
}

void ChordStage::Retype(KeyChord chord, bool keyStillDown) {
  const Hands hands = output_->BeginReplay(ReadModifiers(), held_->TargetModifiers(false),
                                           held_->TargetModifiers(true));
  ReplayTarget(hands, chord, !keyStillDown);
  output_->SendReplay(hands);
  output_->EndReplay();
}

void ChordStage::Replay(ModifierFlags modifiers, const std::uint32_t* targets, std::size_t count) {
  const Hands hands = output_->BeginReplay(modifiers, held_->TargetModifiers(false),
                                           held_->TargetModifiers(true));
  for (std::size_t i = 0; i < count; ++i) ReplayTarget(hands, UnpackChord(targets[i]));
  output_->SendReplay(hands);
}

ModifierFlags ChordStage::ReadModifiers() {
  // A held key's modifier counts as soon as it is sent: Windows brings the key state up to date
  // only once the system has worked off the event, which may be after the next key.
  ModifierFlags word = held_->TargetModifiers(false) | held_->TargetModifiers(true);
  KeyPort& port = output_->Port();
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(word & m.flag) && port.IsKeyDown(m.generic)) word |= m.flag;
  }
  return word;
}

void ChordStage::ReplayTarget(const Hands& hands, KeyChord target, bool release) {
  const ModifierFlags wanted = target.modifiers & kChordModifiers;
  output_->LetGo(hands, wanted);
  // The target's own key is what the user asked for, even a modifier alone (a lone Shift to
  // switch the input method, say): it is never masked, and it counts as a key pressed.
  const bool extended = IsExtendedKey(target.vk);
  output_->NoteKeyReached();
  output_->Push({target.vk, false, extended, kOwnEventMark});
  if (release) output_->Push({target.vk, true, extended, kOwnEventMark});
  output_->Restore(hands, wanted);
}
