#include "TextStage.h"

namespace {

bool IsHighSurrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

KeyVerdict TextStage::Handle(std::uint16_t vk, bool released, const SchemeSnapshot& scheme) {
  const KeyChord textSource{vk,
                            static_cast<ModifierFlags>(output_->KeyDownModifiers() | kModText)};
  KeyChord source;
  ChordTargets text;
  if (!scheme.Image().FindChord(textSource, source, text) || !IsTypableText(text)) {
    return KeyVerdict::Pass;
  }
  if (released) {
    output_->EndReplay();
    return KeyVerdict::Pass;  // as for a chord, the source's release reaches the application
  }
  const Hands hands = output_->BeginReplay(source.modifiers, held_->TargetModifiers(false),
                                           held_->TargetModifiers(true));
  ReplayText(hands, text);
  output_->SendReplay(hands);
  return KeyVerdict::Consume;
}

void TextStage::ReplayText(const Hands& hands, const ChordTargets& text) {
  // Characters go out as characters (no layout or input method turns them into anything else),
  // with none of the user's modifiers down: an application would take Ctrl with a character for
  // a command. A line end (CR, LF or both) is Enter and a tab is Tab, as typed.
  output_->LetGo(hands, 0);
  output_->NoteKeyReached();
  for (std::int32_t i = 0; i < text.count; ++i) {
    const std::uint16_t unit = UnpackChord(text.At(i)).vk;
    if (unit == '\r' || unit == '\n') {
      if (unit == '\r' && i + 1 < text.count && UnpackChord(text.At(i + 1)).vk == '\n') ++i;
      output_->Push({kVkReturn, false, false, kOwnEventMark});
      output_->Push({kVkReturn, true, false, kOwnEventMark});
    } else if (unit == '\t') {
      output_->Push({kVkTab, false, false, kOwnEventMark});
      output_->Push({kVkTab, true, false, kOwnEventMark});
    } else if (IsHighSurrogate(unit) && i + 1 < text.count &&
               IsLowSurrogate(UnpackChord(text.At(i + 1)).vk)) {
      // A pair's two halves both down before either goes up. A console (conhost, Windows
      // Terminal) joins a high half only with the key event right after it, a release
      // included: down, up, down, up would give it two broken characters. A window joins the
      // two characters of its key presses either way.
      const std::uint16_t low = UnpackChord(text.At(++i)).vk;
      output_->Push({unit, false, false, kOwnEventMark, true});
      output_->Push({low, false, false, kOwnEventMark, true});
      output_->Push({unit, true, false, kOwnEventMark, true});
      output_->Push({low, true, false, kOwnEventMark, true});
    } else {
      output_->Push({unit, false, false, kOwnEventMark, true});
      output_->Push({unit, true, false, kOwnEventMark, true});
    }
  }
  output_->Restore(hands, 0);
}
