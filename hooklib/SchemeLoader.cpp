#include "SchemeLoader.h"

#include <algorithm>
#include <utility>

bool IsTypableText(const ChordTargets& targets) {
  if (targets.count <= 0 || static_cast<std::size_t>(targets.count) > kMaxTextLength) return false;
  for (std::int32_t i = 0; i < targets.count; ++i) {
    if (UnpackChord(targets.At(i)).modifiers != kModText) return false;
  }
  return true;
}

bool IsLaunchTargets(const ChordTargets& targets) {
  if (targets.count <= 0 || static_cast<std::size_t>(targets.count) > kMaxCommandLength + 1) {
    return false;
  }
  for (std::int32_t i = 0; i < targets.count; ++i) {
    if (UnpackChord(targets.At(i)).modifiers != kModLaunch) return false;
  }
  const std::uint16_t verb = UnpackChord(targets.At(0)).vk;
  return verb == static_cast<std::uint16_t>(LaunchVerb::kRun) ||
         verb == static_cast<std::uint16_t>(LaunchVerb::kOpen);
}

SchemeSnapshot::SchemeSnapshot(std::int32_t generation, std::vector<std::uint8_t> bytes)
    : generation_(generation), bytes_(std::move(bytes)) {
  // Every event the hook sees has a vk below 256 and one of eight modifier words, so the
  // chords that can match at all fit a table made once per image; an unmapped key then costs
  // one table read instead of a search, and the hook thread never makes the table itself.
  // Texts and held keys are told here too, once, so that the hook thread never checks a
  // record's kind.
  const SchemeImage image = Image();
  for (std::uint16_t vk = 0; vk < 256; ++vk) {
    std::uint8_t words = 0, texts = 0, launches = 0;
    KeyChord source;
    ChordTargets targets;
    for (ModifierFlags mods = 0; mods <= 7; ++mods) {
      if (image.FindChord(KeyChord{vk, mods}, source, targets) && targets.count > 0) {
        words |= static_cast<std::uint8_t>(1u << mods);
      }
      if (image.FindChord(KeyChord{vk, static_cast<ModifierFlags>(mods | kModText)}, source,
                          targets) &&
          IsTypableText(targets)) {
        texts |= static_cast<std::uint8_t>(1u << mods);
      }
      if (image.FindChord(KeyChord{vk, static_cast<ModifierFlags>(mods | kModLaunch)}, source,
                          targets) &&
          IsLaunchTargets(targets)) {
        launches |= static_cast<std::uint8_t>(1u << mods);
      }
    }
    present_[vk] = words;
    text_[vk] = texts;
    launch_[vk] = launches;
    if (vk == 0x90 || vk == 0x91) continue;  // Number Lock, Scroll Lock
    if (image.FindChord(KeyChord{vk, kModHeld}, source, targets) && targets.count == 1) {
      const KeyChord target = UnpackChord(targets.At(0));
      if (target.modifiers == kModHeld && target.vk > 0 && target.vk < 256) {
        held_[vk] = static_cast<std::uint8_t>(target.vk);
      }
    }
    NoteTapHold(image, vk);
  }
  NoteTwoSteps(image);
}

void SchemeSnapshot::NoteTwoSteps(const SchemeImage& image) {
  // Every record is read here, once, on the loader's thread: the hook thread then finds a
  // second step by a search of a small table, with no allocation. Of two records with the same
  // steps the first in the file acts, as for any chord.
  for (std::int32_t i = 0; i < image.MappingCount(); ++i) {
    KeyMapping m;
    if (!image.ReadMapping(i, m) || !TwoStepActs(m)) continue;
    const TwoStep steps = TwoStepOf(m);
    const std::uint16_t vk = steps.first.vk;
    const ModifierFlags mods = steps.first.modifiers;
    // A chord that is a mapping of its own is that mapping; check names the clash.
    if (((present_[vk] | text_[vk]) & (1u << mods)) != 0 ||
        (mods == 0 && (held_[vk] != 0 || tapHoldIndex_[vk] != 0))) {
      continue;
    }
    const TwoStepEntry entry{PackChord(steps.first), PackChord(steps.second),
                             static_cast<std::uint32_t>(twoStepTargets_.size()),
                             static_cast<std::uint32_t>(m.targets.size() - 1)};
    const auto later = [](const TwoStepEntry& a, const TwoStepEntry& b) {
      return a.first != b.first ? a.first < b.first : a.second < b.second;
    };
    const auto at = std::lower_bound(twoSteps_.begin(), twoSteps_.end(), entry, later);
    if (at != twoSteps_.end() && at->first == entry.first && at->second == entry.second) continue;
    twoSteps_.insert(at, entry);
    twoStepTargets_.insert(twoStepTargets_.end(), m.targets.begin() + 1, m.targets.end());
    firstStep_[vk] = static_cast<std::uint8_t>(firstStep_[vk] | (1u << mods));
  }
}

bool SchemeSnapshot::FindSecondStep(KeyChord first, KeyChord second,
                                    const std::uint32_t*& targets, std::size_t& count) const {
  const std::uint32_t a = PackChord(first), b = PackChord(second);
  const auto at = std::lower_bound(
      twoSteps_.begin(), twoSteps_.end(), std::pair{a, b},
      [](const TwoStepEntry& e, const std::pair<std::uint32_t, std::uint32_t>& key) {
        return e.first != key.first ? e.first < key.first : e.second < key.second;
      });
  if (at == twoSteps_.end() || at->first != a || at->second != b) return false;
  targets = twoStepTargets_.data() + at->begin;
  count = at->count;
  return true;
}

void SchemeSnapshot::NoteTapHold(const SchemeImage& image, std::uint16_t vk) {
  // A key acts tapped or held only as a whole: a tap chord, a key below 256 to hold, and a tap
  // time that is the default or in range. Anything else (a time check names) passes the key.
  KeyChord source;
  ChordTargets targets;
  if (held_[vk] != 0 || !image.FindChord(KeyChord{vk, kModTapHold}, source, targets) ||
      targets.count != 3) {
    return;
  }
  KeyMapping m;
  m.source = PackChord(source);
  for (std::int32_t i = 0; i < targets.count; ++i) m.targets.push_back(targets.At(i));
  if (!IsTapHoldMapping(m)) return;
  TapHold t = ::TapHoldOf(m);
  if (!TapHoldActs(vk, t)) return;
  if (t.tapMs == 0) t.tapMs = kDefaultTapMs;
  tapHolds_.push_back(t);
  tapHoldIndex_[vk] = static_cast<std::uint8_t>(tapHolds_.size());
}

std::unique_ptr<SchemeSnapshot> SchemeLoader::Run(const LoadRequest& request) {
  if (request.activate && request.window != 0) {
    // A rebuilt index may name a new scheme for the published application (its scheme was
    // saved meanwhile), which the step's "already published" shortcut would never read. The
    // stamp is taken before the look-up, so a rebuild during it is caught the next time.
    const std::uint64_t stamp = port_->IndexStamp();
    resolved_ =
        port_->RunActivationStep(request.window, request.lookUpAgain || stamp != indexStamp_);
    indexStamp_ = stamp;
    window_ = request.window;
  } else if (request.checkIndex && window_ != 0) {
    // The same window in front, but a scheme may have been saved for it meanwhile, or its
    // application may be known by now (a packaged application's window has come into its
    // frame). The hook thread asks this at most a few times a second.
    const std::uint64_t stamp = port_->IndexStamp();
    if (stamp != indexStamp_ || !resolved_) {
      resolved_ = port_->RunActivationStep(window_, true);
      indexStamp_ = stamp;
    }
  }
  // The generation first, the path after: the writers store the paths before the generation.
  const std::int32_t generation = port_->SchemeGeneration();
  if (generation <= 0 || generation == built_) return nullptr;
  built_ = generation;
  std::vector<std::uint8_t> bytes;
  if (!port_->ReadActiveScheme(bytes)) bytes.clear();
  return std::make_unique<SchemeSnapshot>(generation, std::move(bytes));
}
