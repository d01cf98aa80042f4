// Drives the .kbs reader over raw bytes. Besides never reading outside them, the reader must
// agree with itself: a sound image reads every record, finds every record's chord when the
// records ascend, and its mappings encoded again read back as sound. The keyboard side's image
// of the same bytes must tell held keys, texts and two steps as the mappings read say they are;
// the check that every reader takes a file by agrees with all of it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SchemeFormat.h"
#include "SchemeLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly the input's size, so that a read past its end is seen.
  std::vector<std::uint8_t> bytes(data, data + size);
  const SchemeImage image(bytes.data(), bytes.size());

  (void)image.Version();
  (void)image.ApplicationPath();
  const std::int32_t count = image.MappingCount();
  const bool sound = image.IsSound();
  if (count < 0 || (!image.RecordsSound() && count != 0)) std::abort();
  // The one check of a whole file agrees with the reader: whole is a sound image of this
  // version, and a fault names a number that the bytes hold.
  const SchemeCheck check = CheckSchemeImage(image);
  if (check.Whole() != (sound && image.Version() == kSchemeVersion)) std::abort();
  if (check.fault == SchemeFault::kBodyOutside && (check.value < 1 || check.value > count)) {
    std::abort();
  }
  if (!check.Whole() && SchemeCheckText(check).empty()) std::abort();

  std::vector<KeyMapping> read;
  for (std::int32_t i = 0; i < count && i < 4096; ++i) {
    KeyMapping m;
    const bool ok = image.ReadMapping(i, m);
    if (sound && !ok) std::abort();
    if (ok) read.push_back(m);
  }
  KeyChord probe{};
  if (size >= 4) std::memcpy(&probe, data, sizeof probe);
  KeyChord source;
  ChordTargets targets;
  if (image.FindChord(probe, source, targets)) {
    if (!(source == probe)) std::abort();
    for (std::int32_t i = 0; i < targets.count; ++i) (void)targets.At(i);
  }
  // What the hook thread reads: never outside the bytes, and a held key only where the record
  // says so exactly.
  const SchemeSnapshot snapshot(1, bytes);
  for (std::uint16_t vk = 0; vk < 256; ++vk) {
    const std::uint8_t target = snapshot.HeldTarget(vk);
    if (target == 0) continue;
    if (vk == 0x90 || vk == 0x91) std::abort();
    if (!image.FindChord(KeyChord{vk, kModHeld}, source, targets) || targets.count != 1 ||
        !(UnpackChord(targets.At(0)) == KeyChord{target, kModHeld})) {
      std::abort();
    }
  }
  // A key tapped or held only where its record says so, as a whole and in range.
  for (std::uint16_t vk = 0; vk < 256; ++vk) {
    const TapHold* t = snapshot.TapHoldOf(vk);
    if (t == nullptr) continue;
    if (snapshot.HeldTarget(vk) != 0 || !image.FindChord(KeyChord{vk, kModTapHold}, source, targets) ||
        targets.count != 3) {
      std::abort();
    }
    KeyMapping m{PackChord(source), {targets.At(0), targets.At(1), targets.At(2)}, {}};
    TapHold stored = TapHoldOf(m);
    if (stored.tapMs == 0) stored.tapMs = kDefaultTapMs;
    if (!IsTapHoldMapping(m) || !TapHoldActs(vk, *t) || !(stored.tap == t->tap) ||
        stored.held != t->held || stored.tapMs != t->tapMs) {
      std::abort();
    }
  }
  if (!sound || count > 4096) return 0;

  // The binary search can only promise to find every record when the records ascend.
  bool ascending = true;
  for (std::size_t i = 1; i < read.size(); ++i) {
    if (CompareChords(UnpackChord(read[i - 1].source), UnpackChord(read[i].source)) > 0) {
      ascending = false;
    }
  }
  for (const KeyMapping& m : read) {
    if (ascending && !image.FindChord(UnpackChord(m.source), source, targets)) std::abort();
  }
  // With one record per chord, every held key and every text that fits is the keyboard side's.
  bool distinct = ascending;
  for (std::size_t i = 1; i < read.size() && distinct; ++i) {
    distinct = read[i - 1].source != read[i].source;
  }
  for (const KeyMapping& m : read) {
    const KeyChord s = UnpackChord(m.source);
    if (!distinct || s.vk >= 256) continue;
    if (IsHeldMapping(m)) {
      const KeyChord t = UnpackChord(m.targets[0]);
      const bool acts = s.vk != 0x90 && s.vk != 0x91 && t.vk > 0 && t.vk < 256;
      if (snapshot.HeldTarget(s.vk) != (acts ? t.vk : 0)) std::abort();
    }
    const ModifierFlags chord = s.modifiers & (kModShift | kModCtrl | kModAlt);
    if (IsTextMapping(m) && s.modifiers == (kModText | chord) && m.targets.size() <= kMaxTextLength &&
        !snapshot.MayMap(s.vk, chord)) {
      std::abort();
    }
  }
  // A first step only where a record of two steps that acts says so, never a chord that is a
  // mapping of its own; the second step replays the chords of the first record of both steps.
  std::vector<std::uint64_t> stepsSeen;
  for (const KeyMapping& m : read) {
    if (!TwoStepActs(m)) continue;
    const TwoStep s = TwoStepOf(m);
    const std::uint64_t steps = PackChord(s.first) | (std::uint64_t{PackChord(s.second)} << 32);
    const bool firstOfThem =
        std::find(stepsSeen.begin(), stepsSeen.end(), steps) == stepsSeen.end();
    stepsSeen.push_back(steps);
    if (!snapshot.StartsTwoStep(s.first.vk, s.first.modifiers)) continue;
    const std::uint32_t* found = nullptr;
    std::size_t n = 0;
    if (snapshot.MayMap(s.first.vk, s.first.modifiers) ||
        !snapshot.FindSecondStep(s.first, s.second, found, n)) {
      std::abort();
    }
    if (firstOfThem && !std::equal(m.targets.begin() + 1, m.targets.end(), found, found + n)) {
      std::abort();
    }
  }
  for (std::uint16_t vk = 0; vk < 256; ++vk) {
    for (ModifierFlags mods = 0; mods <= 7; ++mods) {
      if (!snapshot.StartsTwoStep(vk, mods)) continue;
      if (std::none_of(read.begin(), read.end(), [&](const KeyMapping& m) {
            return TwoStepActs(m) && TwoStepOf(m).first == KeyChord{vk, mods};
          })) {
        std::abort();
      }
    }
  }
  const std::vector<std::uint8_t> again = EncodeSchemeBytes(image.ApplicationPath(), read);
  if (again.empty()) return 0;  // a path of 255 bytes without a terminator
  const SchemeImage reread(again.data(), again.size());
  if (!reread.IsSound() || reread.MappingCount() != count) std::abort();
  return 0;
}
