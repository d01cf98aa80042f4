#include "EditorRules.h"

#include "LaunchRules.h"
#include "MappingText.h"

#include <algorithm>
#include <string_view>

namespace {

bool IsForbiddenChar(wchar_t c) {
  if (c < 0x20 || c == 0x7F) return true;
  return std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos;
}

wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

// Windows takes a device name even with blanks before the extension ("con .txt").
bool IsDeviceName(std::wstring stem) {
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(), AsciiUpper);
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
  if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0)) {
    // Windows reserves every decimal digit here, and the superscripts one to three that the
    // Western code page holds (a "COM²" file is a serial port there).
    const wchar_t digit = stem[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
           digit == L'\u00B3';
  }
  return false;
}

}  // namespace

NameVerdict CheckSchemeName(const std::wstring& name) {
  if (name.empty()) return NameVerdict::kEmpty;
  if (std::any_of(name.begin(), name.end(), IsForbiddenChar)) return NameVerdict::kNotFileName;
  if (IsDeviceName(name.substr(0, name.find(L'.')))) return NameVerdict::kReserved;
  return NameVerdict::kAccepted;
}

std::string SchemeFileName(const std::string& name) {
  static const std::string kSuffix = ".kbs";
  const bool hasSuffix =
      name.size() >= kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
  return hasSuffix ? name : name + kSuffix;
}

int SelectionAfterRemoval(int removed, int countAfter) {
  return std::min(removed, countAfter - 1);
}

int MoveDestination(int selected, int count, bool up) {
  if (selected < 0 || selected >= count) return -1;
  const int to = up ? selected - 1 : selected + 1;
  return (to < 0 || to >= count) ? -1 : to;
}

KeyChord ChordFromHotKeyControl(std::uint16_t value) {
  KeyChord chord = ChordFromHotKey(value);
  chord.modifiers &= kModShift | kModCtrl | kModAlt;
  return chord;
}

std::uint16_t HotKeyValueToShow(KeyChord chord) {
  constexpr std::uint16_t kExtendedFlag = 0x08;
  const std::uint16_t vk = chord.vk;
  const bool extended = (vk >= 0x21 && vk <= 0x28) || vk == 0x2C || vk == 0x2D || vk == 0x2E ||
                        (vk >= 0x5B && vk <= 0x5D) || vk == 0x6F || vk == 0x90 || vk == 0xA3 ||
                        vk == 0xA5;
  const std::uint16_t value = ChordToHotKey(chord);
  return extended ? static_cast<std::uint16_t>(value | (kExtendedFlag << 8)) : value;
}

DisplayText ChordDisplayText(std::uint16_t vk, std::uint16_t modifiers, KeyLayoutChar layout) {
  const wchar_t c = (vk != 0 && layout) ? layout(vk) : 0;
  if (c == 0 || (c >= 0x20 && c != 0x7F)) return KeyChordToText(vk, modifiers, layout);
  DisplayText text = KeyChordToText(vk, modifiers, nullptr);
  switch (vk) {
    case 0x08:
      return text + L"Backspace";
    case 0x09:
      return text + L"Tab";
    case 0x1B:
      return text + L"Esc";
    default:
      return text;
  }
}

DisplayText TargetsText(const std::vector<std::uint32_t>& targets, KeyLayoutChar layout) {
  DisplayText text;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i) text += L", ";
    const KeyChord chord = UnpackChord(targets[i]);
    text += ChordDisplayText(chord.vk, chord.modifiers, layout);
  }
  return text;
}

bool PreFilterEntersKey(std::uint16_t vk, ModifierFlags modifiers) {
  constexpr std::uint16_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kEscape = 0x1B,
                          kSpace = 0x20, kDelete = 0x2E;
  const ModifierFlags held = modifiers & (kModShift | kModCtrl | kModAlt);
  switch (vk) {
    case kReturn:
    case kSpace:
    case kBack:
    case kDelete:
      return true;
    case kTab:
      return (held & (kModCtrl | kModAlt)) != 0;
    case kEscape:
      return held != 0;
    default:
      return false;
  }
}

bool SchemeHasChanges(const SchemeSnapshot& saved, const std::string& pathField, bool pathLossy,
                      const std::vector<KeyMapping>& mappings) {
  return pathLossy || pathField != saved.applicationPath || mappings != saved.mappings;
}

bool TargetChordPending(std::uint16_t controlValue, std::uint16_t lastAddedValue) {
  const KeyChord typed = ChordFromHotKeyControl(controlValue);
  if (typed.vk == 0) return false;
  const KeyChord added = ChordFromHotKeyControl(lastAddedValue);
  return !(typed.vk == added.vk && typed.modifiers == added.modifiers);
}

std::wstring EditorInstanceName(const std::wstring& foldedFolderPath) {
  return FolderObjectName(L"Local\\TavrelSetup.", foldedFolderPath);
}

bool FindProgramRivals(const std::vector<IndexRecord>& records, const std::string& schemePath,
                       std::size_t folderLength, ProgramRivals& rivals) {
  auto fileName = [folderLength](const std::string& path) {
    return path.substr(std::min(folderLength, path.size()));
  };
  for (const SharedProgram& group : SchemesSharingAProgram(records)) {
    const auto own = std::find_if(group.schemePaths.begin(), group.schemePaths.end(),
                                  [&](const std::string& p) { return p == schemePath; });
    if (own == group.schemePaths.end()) continue;
    rivals.applicationPath = group.applicationPath;
    rivals.inForce = fileName(group.schemePaths[0]);
    rivals.others.clear();
    for (const std::string& path : group.schemePaths) {
      if (path != schemePath) rivals.others.push_back(fileName(path));
    }
    return true;
  }
  return false;
}

std::wstring PathFileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FillText(std::wstring_view pattern, const std::vector<std::wstring>& args) {
  std::wstring text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == L'%' && i + 1 < pattern.size()) {
      const wchar_t next = pattern[i + 1];
      if (next == L'%') {
        text += L'%';
        ++i;
        continue;
      }
      if (next >= L'1' && next <= L'9') {
        const auto n = static_cast<std::size_t>(next - L'1');
        if (n < args.size()) text += args[n];
        ++i;
        continue;
      }
    }
    text += pattern[i];
  }
  return text;
}

TargetKind MappingTargetKind(const KeyMapping& mapping) {
  if (IsLaunchMapping(mapping)) return TargetKind::kLaunch;
  if (IsTapHoldMapping(mapping)) return TargetKind::kTapHold;
  if (IsHeldMapping(mapping)) return TargetKind::kHeld;
  if (IsTextMapping(mapping)) return TargetKind::kText;
  return TargetKind::kChords;
}

const std::vector<ListedKey>& KeyListEntries() {
  static const std::vector<ListedKey> keys = {
      {0x14, L"Caps Lock"},       {0x11, L"Ctrl"},            {0xA2, L"Left Ctrl"},
      {0xA3, L"Right Ctrl"},      {0x10, L"Shift"},           {0xA0, L"Left Shift"},
      {0xA1, L"Right Shift"},     {0x12, L"Alt"},             {0xA4, L"Left Alt"},
      {0xA5, L"Right Alt"},       {0x5B, L"Left Win"},        {0x5C, L"Right Win"},
      {0x5D, L"Apps"},            {0x09, L"Tab"},             {0x1B, L"Esc"},
      {0x2C, L"Print Screen"},    {0x13, L"Pause"},           {0xAD, L"Volume Mute"},
      {0xAE, L"Volume Down"},     {0xAF, L"Volume Up"},       {0xB0, L"Next Track"},
      {0xB1, L"Previous Track"},  {0xB2, L"Stop Media"},      {0xB3, L"Play Pause"},
      {0xA6, L"Browser Back"},    {0xA7, L"Browser Forward"}, {0xA8, L"Browser Refresh"},
      {0xAA, L"Browser Search"},  {0xAC, L"Browser Home"},    {0xB4, L"Mail"},
      {0xB6, L"App 1"},           {0xB7, L"App 2"},
  };
  return keys;
}

DisplayText KeyDisplayName(std::uint16_t vk, KeyLayoutChar layout) {
  for (const ListedKey& k : KeyListEntries()) {
    if (k.vk == vk) return k.name;
  }
  return ChordDisplayText(vk, 0, layout);
}

namespace {

// A chord's text, a key of the key list by its name.
DisplayText ListedChordText(KeyChord chord, KeyLayoutChar layout) {
  for (const ListedKey& k : KeyListEntries()) {
    if (k.vk != chord.vk) continue;
    // The modifier prefix in the chord texts' order, then the key's name.
    DisplayText text;
    if (chord.modifiers & kModCtrl) text += L"Ctrl+";
    if (chord.modifiers & kModShift) text += L"Shift+";
    if (chord.modifiers & kModAlt) text += L"Alt+";
    return text + k.name;
  }
  return ChordDisplayText(chord.vk, chord.modifiers, layout);
}

}  // namespace

DisplayText SourceText(const KeyMapping& mapping, KeyLayoutChar layout) {
  if (IsTwoStepMapping(mapping)) {
    const TwoStep steps = TwoStepOf(mapping);
    return ListedChordText(steps.first, layout) + L", " + ListedChordText(steps.second, layout);
  }
  return ListedChordText(MappingTargetKind(mapping) == TargetKind::kChords
                             ? UnpackChord(mapping.source)
                             : PressedChord(mapping.source),
                         layout);
}

namespace {

constexpr std::size_t kShownTextLength = 40;

}  // namespace

// Straight quotation marks: a font without the curved ones takes them from a Chinese font, whose
// opening mark stands at the right of a wide cell and reads as a blank before it.
DisplayText QuotedUnits(const std::u16string& units, bool whole) {
  DisplayText text = L"\"";
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (!whole && i == kShownTextLength) {
      text += L"\u2026";
      break;
    }
    const char16_t u = units[i];
    if (u == u'\n') {
      text += whole ? L"\r\n" : L"\u21B5";
    } else {
      text += u < 0x20 ? L' ' : static_cast<wchar_t>(u);
    }
  }
  return text + L"\"";
}

DisplayText MappingTargetsText(const KeyMapping& mapping, KeyLayoutChar layout,
                               const DisplayText& heldSuffix) {
  switch (MappingTargetKind(mapping)) {
    case TargetKind::kHeld:
      return KeyDisplayName(UnpackChord(mapping.targets[0]).vk, layout) + heldSuffix;
    case TargetKind::kTapHold: {
      const TapHold t = TapHoldOf(mapping);
      return ListedChordText(t.tap, layout) + L" / " +
             KeyDisplayName(t.held, layout) + heldSuffix;
    }
    case TargetKind::kText:
      return QuotedUnits(TargetUnits(mapping.targets), false);
    case TargetKind::kLaunch:
      return LaunchTargetText(mapping, false);
    default:
      // Of two steps, the first target is the second step, shown with the source.
      if (IsTwoStepMapping(mapping)) {
        return TargetsText({mapping.targets.begin() + 1, mapping.targets.end()}, layout);
      }
      return TargetsText(mapping.targets, layout);
  }
}

DisplayText MappingTargetsWholeText(const KeyMapping& mapping, KeyLayoutChar layout,
                                    const DisplayText& heldSuffix) {
  if (MappingTargetKind(mapping) == TargetKind::kText) {
    return QuotedUnits(TargetUnits(mapping.targets), true);
  }
  if (MappingTargetKind(mapping) == TargetKind::kLaunch) return LaunchTargetText(mapping, true);
  return MappingTargetsText(mapping, layout, heldSuffix);
}

bool MappingPassesThrough(const KeyMapping& mapping) {
  return MappingTargetKind(mapping) == TargetKind::kChords && mapping.targets.empty();
}

std::wstring TextForEdit(const std::u16string& units) {
  std::wstring text;
  for (char16_t u : units) {
    if (u == u'\n') text += L'\r';
    text += static_cast<wchar_t>(u);
  }
  return text;
}

std::u16string TextFromEdit(const std::wstring& text) {
  std::u16string units;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      units += u'\n';
    } else {
      units += static_cast<char16_t>(text[i]);
    }
  }
  return units;
}

MappingEditVerdict BuildEditedMapping(TargetKind kind, KeyChord source,
                                      const std::vector<std::uint32_t>& chords,
                                      std::uint16_t heldVk, const std::u16string& text,
                                      KeyMapping& mapping, KeyChord tap, std::uint16_t tapMs,
                                      KeyChord second) {
  if (source.vk == 0) return MappingEditVerdict::kNoSourceKey;
  switch (kind) {
    case TargetKind::kHeld:
    case TargetKind::kTapHold:
      if (source.modifiers != 0) return MappingEditVerdict::kHeldSourceModifiers;
      // Windows toggles these before a low-level hook sees the press, light and state both.
      if (source.vk == 0x90 || source.vk == 0x91) return MappingEditVerdict::kHeldSourceToggles;
      if (kind == TargetKind::kTapHold && tap.vk == 0) return MappingEditVerdict::kNoTapChord;
      if (heldVk == 0) return MappingEditVerdict::kNoHeldKey;
      if (kind == TargetKind::kHeld) {
        mapping.source = HeldSource(source.vk);
        mapping.targets = {HeldTarget(heldVk)};
        return MappingEditVerdict::kAccepted;
      }
      if (tapMs != 0 && (tapMs < kMinTapMs || tapMs > kMaxTapMs)) {
        return MappingEditVerdict::kTapTimeOutOfRange;
      }
      mapping.source = TapHoldSource({source.vk, 0});
      mapping.targets = TapHoldTargets({tap, heldVk, tapMs});
      return MappingEditVerdict::kAccepted;
    case TargetKind::kText:
      if (text.empty()) return MappingEditVerdict::kTextEmpty;
      if (text.size() > kMaxTextLength) return MappingEditVerdict::kTextTooLong;
      mapping.source = TextSource(source);
      mapping.targets = TextTargets(text);
      return MappingEditVerdict::kAccepted;
    default:
      if (second.vk != 0) {
        if (!TwoStepKey(source.vk) || !TwoStepKey(second.vk)) return MappingEditVerdict::kStepKey;
        const std::string description = std::move(mapping.description);
        mapping = TwoStepMapping({source, second}, chords, description);
        return MappingEditVerdict::kAccepted;
      }
      mapping.source = PackChord(source);
      mapping.targets = chords;
      return MappingEditVerdict::kAccepted;
  }
}
