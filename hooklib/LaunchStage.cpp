#include "LaunchStage.h"

KeyVerdict LaunchStage::HandleLaunch(std::uint16_t vk, bool released,
                                     const SchemeSnapshot& scheme) {
  const KeyChord launchSource{
      vk, static_cast<ModifierFlags>(output_->KeyDownModifiers() | kModLaunch)};
  KeyChord source;
  ChordTargets launch;
  if (!scheme.Image().FindChord(launchSource, source, launch) || !IsLaunchTargets(launch)) {
    return KeyVerdict::Next;
  }
  if (released) {
    launched_ = 0;
    output_->EndReplay();
    return KeyVerdict::Pass;  // as for a chord, the source's release reaches the application
  }
  // The keyboard repeats a chord held down: one program, not one a repeat.
  if (launched_ == vk && output_->Replaying()) return KeyVerdict::Consume;
  // Nothing is typed, but the user's modifiers are as after a replay: their release, with the
  // source swallowed, must not be a lone Alt (the menu bar) or Shift (the input method).
  const Hands hands = output_->BeginReplay(source.modifiers, held_->TargetModifiers(false),
                                           held_->TargetModifiers(true));
  output_->SendReplay(hands);
  launched_ = vk;
  output_->Port().HandOverLaunch(launch);
  return KeyVerdict::Consume;
}
