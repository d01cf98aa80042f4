#include "soak_model.h"

#include <cctype>

#include <cstdio>

namespace soak {
namespace {

struct Key {
  std::uint8_t keycode;
  std::uint8_t vk;
};

// Keys a chord may use. Left out: those the desktop or the window system act on (Tab, Escape,
// Space, F4, F10, Delete, the Windows keys) and F11, the drivers' sentinel.
constexpr Key kKeys[] = {
    {38, 'A'}, {56, 'B'}, {54, 'C'}, {40, 'D'}, {26, 'E'}, {41, 'F'}, {42, 'G'}, {43, 'H'},
    {31, 'I'}, {44, 'J'}, {45, 'K'}, {46, 'L'}, {58, 'M'}, {57, 'N'}, {32, 'O'}, {33, 'P'},
    {24, 'Q'}, {27, 'R'}, {39, 'S'}, {28, 'T'}, {30, 'U'}, {55, 'V'}, {25, 'W'}, {53, 'X'},
    {29, 'Y'}, {52, 'Z'}, {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'}, {15, '6'},
    {67, 0x70}, {68, 0x71}, {69, 0x72}, {71, 0x74}, {72, 0x75}, {73, 0x76}, {96, 0x7B},
    {110, 0x24}, {115, 0x23}, {113, 0x25}, {111, 0x26}, {114, 0x27}, {116, 0x28},
    {74, 0x77}, {75, 0x78},
};

// The keys that act as other keys while held (F8, F9) in the schemes below, and the modifier
// they add where they are a modifier.
constexpr std::uint8_t kHeldSources[] = {0x77, 0x78};
constexpr ModifierFlags kHeldAdds[] = {kModCtrl, kModShift};
// The keys tapped or held (F7 in probe 0's scheme, F6 in probe 1's), with a tap time far above
// the typing's pace: a tap's press and release never lie that far apart, and another key's
// press decides a hold at once, whatever the time.
constexpr std::uint8_t kTapHoldSources[] = {0x76, 0x75};
constexpr std::uint16_t kSoakTapMs = 1000;

// Left- and right-hand keys of Shift, Ctrl and Alt: X keycode and the hook's vk.
struct Hands {
  ModifierFlags flag;
  std::uint8_t generic;
  Key left, right;
};
constexpr Hands kHands[] = {
    {kModAlt, 0x12, {64, 0xA4}, {108, 0xA5}},
    {kModCtrl, 0x11, {37, 0xA2}, {105, 0xA3}},
    {kModShift, 0x10, {50, 0xA0}, {62, 0xA1}},
};

std::uint32_t C(std::uint16_t vk, std::uint16_t mods = 0) { return PackChord({vk, mods}); }

std::vector<std::uint32_t> Text(const std::u16string& text) {
  std::vector<std::uint32_t> units;
  for (char16_t u : text) units.push_back(C(static_cast<std::uint16_t>(u), kModText));
  return units;
}

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
  // xorshift32: the same sequence on every platform and library.
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
  bool Chance(std::uint32_t percent) { return Below(100) < percent; }

 private:
  std::uint32_t state_;
};

Key KeyOfVk(std::uint16_t vk) {
  for (const Key& k : kKeys) {
    if (k.vk == vk) return k;
  }
  return kKeys[0];
}

class Generator {
 public:
  Generator(std::uint32_t seed) : random_(seed) {
    for (int p = 0; p < 2; ++p) {
      for (const KeyMapping& m : SchemeOf(p)) {
        if (IsTapHoldMapping(m)) continue;  // typed by TapHoldGroup alone (see there)
        const KeyChord source = UnpackChord(m.source);
        sources_.push_back({source.vk, static_cast<ModifierFlags>(source.modifiers & 7)});
      }
    }
  }

  Plan Run(std::size_t presses, std::size_t switches) {
    switches_ = switches;
    Switch(0);
    const std::size_t every = switches > 1 ? presses / (switches - 1) : presses + 1;
    std::size_t sinceSwitch = 0;
    while (plan_.presses < presses) {
      if (plan_.switches < switches && sinceSwitch >= every) {
        Switch(static_cast<int>((front_ + 1 + random_.Below(2)) % kProbes));
        sinceSwitch = 0;
      }
      const std::size_t before = plan_.presses;
      Group();
      sinceSwitch += plan_.presses - before;
    }
    while (plan_.switches < switches) Switch(static_cast<int>((front_ + 1 + random_.Below(2)) % kProbes));
    return plan_;
  }

 private:
  // A chord: half of them sources of the two schemes, the rest any key with any modifiers.
  KeyChord Chord() {
    if (random_.Chance(50)) return sources_[random_.Below(static_cast<std::uint32_t>(sources_.size()))];
    const ModifierFlags mods = random_.Chance(40) ? 0 : static_cast<ModifierFlags>(random_.Below(8));
    return {AnyKey(mods), mods};
  }

  // With Ctrl and Alt down, the X keymap turns function keys into terminal switches.
  // The keys tapped or held come only in TapHoldGroup, whose taps another key follows.
  std::uint16_t AnyKey(ModifierFlags mods) {
    for (;;) {
      const Key k = kKeys[random_.Below(sizeof kKeys / sizeof kKeys[0])];
      if (k.vk == kTapHoldSources[0] || k.vk == kTapHoldSources[1]) continue;
      const bool function = k.vk >= 0x70 && k.vk <= 0x7B;
      if (!function || (mods & (kModCtrl | kModAlt)) != (kModCtrl | kModAlt)) return k.vk;
    }
  }

  // A key for modifiers already held: often one that is mapped with them.
  std::uint16_t KeyFor(ModifierFlags mods) {
    if (random_.Chance(60)) {
      std::vector<std::uint16_t> fit;
      for (const KeyChord& s : sources_) {
        if (s.modifiers == mods) fit.push_back(s.vk);
      }
      if (!fit.empty()) return fit[random_.Below(static_cast<std::uint32_t>(fit.size()))];
    }
    return AnyKey(mods);
  }

  void Physical(Key k, bool release) {
    Action a;
    a.keycode = k.keycode;
    a.vk = k.vk;
    a.release = release;
    plan_.actions.push_back(a);
  }
  void Tap(std::uint16_t vk, bool down = true, bool up = true) {
    if (down) {
      Physical(KeyOfVk(vk), false);
      ++plan_.presses;
    }
    if (up) Physical(KeyOfVk(vk), true);
  }

  // The modifier keys of a chord, each by its left hand, its right hand or both, pressed in a
  // random order; released in another.
  std::vector<Key> PressModifiers(ModifierFlags mods) {
    std::vector<Key> held;
    for (const Hands& h : kHands) {
      if (!(mods & h.flag)) continue;
      const std::uint32_t hand = random_.Below(100);
      if (hand < 70 || hand >= 95) held.push_back(h.left);
      if (hand >= 70) held.push_back(h.right);
    }
    Shuffle(held);
    for (const Key& k : held) Physical(k, false);
    return held;
  }
  void ReleaseModifiers(std::vector<Key> held) {
    Shuffle(held);
    for (const Key& k : held) Physical(k, true);
  }
  void Shuffle(std::vector<Key>& keys) {
    for (std::size_t i = keys.size(); i > 1; --i) {
      std::swap(keys[i - 1], keys[random_.Below(static_cast<std::uint32_t>(i))]);
    }
  }

  // A key held as another key while chords are typed, sometimes across a switch.
  void HeldGroup() {
    const std::uint32_t which = random_.Below(2);
    const Key source = KeyOfVk(kHeldSources[which]);
    Physical(source, false);
    ++plan_.presses;
    const std::uint32_t chords = 1 + random_.Below(3);
    for (std::uint32_t i = 0; i < chords; ++i) {
      if (plan_.switches + 1 < switches_ && random_.Chance(25)) {
        Switch(static_cast<int>((front_ + 1 + random_.Below(2)) % kProbes), false);
      }
      const ModifierFlags mods = random_.Chance(50) ? 0 : static_cast<ModifierFlags>(random_.Below(8));
      const std::vector<Key> held = PressModifiers(mods);
      std::uint16_t key = KeyFor(static_cast<ModifierFlags>(mods | kHeldAdds[which]));
      if (key == source.vk) key = 'J';
      // Ctrl and Alt typed with a function key make the X server switch terminals; the held
      // Ctrl is no key the X server knows of.
      if (key >= 0x70 && key <= 0x7B && (mods & kModAlt)) key = 'J';
      Tap(key);
      ReleaseModifiers(held);
    }
    Physical(source, true);
  }

  // A key tapped or held: tapped, held with chords typed meanwhile (sometimes across a switch
  // while still undecided), or rolled with a key (that key down before the source goes up,
  // up after it). A tap is followed by another key, so that no press of the same key can come
  // within the tap time as its repress: that depends on time, which the model does not know.
  void TapHoldGroup() {
    const Key source = KeyOfVk(kTapHoldSources[random_.Below(2)]);
    const std::uint32_t kind = random_.Below(100);
    Physical(source, false);
    ++plan_.presses;
    if (kind < 35) {
      Physical(source, true);
      Tap('J');
      return;
    }
    if (kind < 60) {
      std::uint16_t key = AnyKey(0);
      if (key == source.vk) key = 'J';
      Tap(key, true, false);
      Physical(source, true);
      Tap(key, false, true);
      return;
    }
    if (plan_.switches + 1 < switches_ && random_.Chance(25)) {
      Switch(static_cast<int>((front_ + 1 + random_.Below(2)) % kProbes), false);
    }
    const std::uint32_t chords = 1 + random_.Below(3);
    for (std::uint32_t i = 0; i < chords; ++i) {
      const ModifierFlags mods = random_.Chance(50) ? 0 : static_cast<ModifierFlags>(random_.Below(8));
      const std::vector<Key> held = PressModifiers(mods);
      std::uint16_t key = KeyFor(mods);
      if (key == source.vk || (key >= 0x70 && key <= 0x7B && (mods & kModAlt))) key = 'J';
      Tap(key);
      ReleaseModifiers(held);
    }
    Physical(source, true);
  }

  // Both keys held as others at once (in probe 0: Ctrl and right Alt), a chord between, let go
  // of in either order: each target goes up exactly once.
  void TwoHeldGroup() {
    const Key f8 = KeyOfVk(kHeldSources[0]), f9 = KeyOfVk(kHeldSources[1]);
    Physical(f8, false);
    Physical(f9, false);
    plan_.presses += 2;
    const ModifierFlags mods = random_.Chance(60) ? 0 : kModShift;
    const std::vector<Key> held = PressModifiers(mods);
    std::uint16_t key = KeyFor(static_cast<ModifierFlags>(mods | kModCtrl | kModAlt));
    if (key == f8.vk || key == f9.vk || (key >= 0x70 && key <= 0x7B)) key = 'J';
    Tap(key);
    ReleaseModifiers(held);
    const bool f8First = random_.Chance(50);
    Physical(f8First ? f8 : f9, true);
    Physical(f8First ? f9 : f8, true);
  }

  void Group() {
    if (random_.Chance(10)) {
      HeldGroup();
      return;
    }
    if (random_.Chance(4)) {
      TwoHeldGroup();
      return;
    }
    if (random_.Chance(10)) {
      TapHoldGroup();
      return;
    }
    const KeyChord chord = Chord();
    const std::uint32_t kind = random_.Below(100);
    const std::vector<Key> held = PressModifiers(chord.modifiers);
    if (kind < 40) {  // a plain chord
      Tap(chord.vk);
      ReleaseModifiers(held);
    } else if (kind < 55) {  // the modifiers let go before the key
      Tap(chord.vk, true, false);
      ReleaseModifiers(held);
      Tap(chord.vk, false, true);
    } else if (kind < 80) {  // modifiers held across several chords
      Tap(chord.vk);
      const std::uint32_t more = 1 + random_.Below(3);
      for (std::uint32_t i = 0; i < more; ++i) Tap(KeyFor(chord.modifiers));
      ReleaseModifiers(held);
    } else {  // a key held while another is pressed
      std::uint16_t other = KeyFor(chord.modifiers);
      if (other == chord.vk) other = chord.vk == 'J' ? 'L' : 'J';
      Tap(chord.vk, true, false);
      Tap(other);
      Tap(chord.vk, false, true);
      ReleaseModifiers(held);
    }
  }

  void Switch(int probe, bool clean = true) {
    Action a;
    a.kind = Action::kSwitch;
    a.probe = probe;
    a.clean = clean;
    plan_.actions.push_back(a);
    ++plan_.switches;
    front_ = probe;
  }

  Random random_;
  std::vector<KeyChord> sources_;
  Plan plan_;
  int front_ = 0;
  std::size_t switches_ = 0;
};

// The model keyboard: which keys are down, both hands apart, as the hook thread and the probe
// see them after each event.
class Keyboard {
 public:
  bool Down(std::uint8_t vk) const { return down_[vk]; }
  void Set(std::uint8_t vk, bool down) { down_[vk] = down; }
  ModifierFlags Modifiers() const {
    ModifierFlags m = 0;
    for (const Hands& h : kHands) {
      if (down_[h.left.vk] || down_[h.right.vk]) m |= h.flag;
    }
    return m;
  }
  std::uint16_t State() const {
    std::uint16_t s = 0;
    const ModifierFlags m = Modifiers();
    if (m & kModShift) s |= kStateShift;
    if (m & kModCtrl) s |= kStateCtrl;
    if (m & kModAlt) s |= kStateAlt;
    if (down_[0xA0]) s |= kStateLShift;
    if (down_[0xA1]) s |= kStateRShift;
    if (down_[0xA2]) s |= kStateLCtrl;
    if (down_[0xA3]) s |= kStateRCtrl;
    if (down_[0xA4]) s |= kStateLAlt;
    if (down_[0xA5]) s |= kStateRAlt;
    return s;
  }

 private:
  bool down_[256] = {};
};

class Model {
 public:
  Model(Prediction& out, const std::vector<KeyMapping> (&schemes)[kProbes]) : out_(out) {
    for (int p = 0; p < kProbes; ++p) schemes_[p] = schemes[p];
  }

  void Run(const Plan& plan) {
    for (std::size_t i = 0; i < plan.actions.size(); ++i) {
      action_ = i;
      const Action& a = plan.actions[i];
      if (a.kind == Action::kSwitch) {
        front_ = a.probe;
        // Wine sets the modifier keys of the window that takes the focus to what the X server
        // says of them, and it knows none of ours: a key held as a modifier is up there until
        // a message of that key arrives.
        for (const Hands& h : kHands) {
          probeKeys_[front_].Set(h.left.vk, false);
          probeKeys_[front_].Set(h.right.vk, false);
        }
      } else {
        Physical(a.vk, a.release);
      }
    }
    for (const Hands& h : kHands) {
      if (keyboard_.Down(h.left.vk) || keyboard_.Down(h.right.vk)) out_.modifiersUp = false;
    }
  }

 private:
  // The message a window gets names the generic modifier, whichever hand it was.
  static std::uint8_t MessageVk(std::uint8_t vk) {
    for (const Hands& h : kHands) {
      if (vk == h.left.vk || vk == h.right.vk) return h.generic;
    }
    return vk;
  }

  void Deliver(std::uint8_t vk, bool up) {
    // Which modifier keys went down with no other key pressed since: their release alone
    // would be a gesture to Windows. A press of a key already down (the user's own Ctrl over
    // a held key's) starts it again.
    if (MessageVk(vk) != vk) {
      if (!up) alone_[vk] = true;
      if (up) alone_[vk] = false;
    } else if (!up) {
      for (bool& a : alone_) a = false;
    }
    keyboard_.Set(vk, !up);
    if (front_ >= 0) {
      // A probe's thread knows only the key messages it got since it took the focus.
      probeKeys_[front_].Set(vk, !up);
      out_.probes[front_].push_back({MessageVk(vk), up, probeKeys_[front_].State(), action_});
    }
  }

  const KeyMapping* Find(std::uint16_t vk, ModifierFlags mods) const {
    if (front_ < 0 || front_ >= kProbes) return nullptr;
    for (const KeyMapping& m : schemes_[front_]) {
      if (m.source == PackChord({vk, mods})) return &m;
    }
    return nullptr;
  }

  // A synthesized event: a generic modifier acts as its left-hand key, a right-hand code
  // (sent extended) as the right-hand key.
  void Inject(std::uint8_t vk, bool up) {
    for (const Hands& h : kHands) {
      if (vk == h.generic) vk = h.left.vk;
    }
    Deliver(vk, up);
  }

  // The key that vk acts as while held in the scheme in front, or 0.
  std::uint8_t HeldTarget(std::uint8_t vk) const {
    if (front_ < 0 || vk == 0x90 || vk == 0x91) return 0;
    for (const KeyMapping& m : schemes_[front_]) {
      if (m.source == PackChord({vk, kModHeld}) && m.targets.size() == 1 &&
          UnpackChord(m.targets[0]).modifiers == kModHeld) {
        return static_cast<std::uint8_t>(UnpackChord(m.targets[0]).vk);
      }
    }
    return 0;
  }

  // The text that (vk, mods) types in the scheme in front, or null.
  const KeyMapping* FindText(std::uint16_t vk, ModifierFlags mods) const {
    const KeyMapping* m = Find(vk, static_cast<ModifierFlags>(mods | kModText));
    if (m == nullptr || m->targets.empty()) return nullptr;
    for (std::uint32_t t : m->targets) {
      if (UnpackChord(t).modifiers != kModText) return nullptr;
    }
    return m;
  }

  // The key tapped or held that vk is in the scheme in front, or null.
  const KeyMapping* FindTapHold(std::uint8_t vk) const {
    if (front_ < 0 || vk == 0x90 || vk == 0x91) return nullptr;
    for (const KeyMapping& m : schemes_[front_]) {
      if (m.source == PackChord({vk, kModTapHold}) && m.targets.size() == 3) return &m;
    }
    return nullptr;
  }

  void Physical(std::uint8_t vk, bool release) {
    // A key tapped or held, undecided: its release is a tap, the chord typed as a key is, with
    // the modifiers held; another key's press makes it held first, then goes its own way.
    if (open_ != 0) {
      if (vk == open_) {
        if (release) {
          open_ = 0;
          ++out_.started;
          ++out_.replays;
          ++out_.finished;
          replaying_ = false;
          const ModifierFlags held = keyboard_.Modifiers();
          const KeyChord tap = openTap_;
          Replay(held, static_cast<ModifierFlags>((tap.modifiers | held) & 7), [&] {
            Inject(static_cast<std::uint8_t>(tap.vk), false);
            Inject(static_cast<std::uint8_t>(tap.vk), true);
          });
        }
        return;
      }
      if (!release) {
        heldKeys_.push_back({open_, openHeld_});
        open_ = 0;
        Inject(openHeld_, false);
      }
    }
    // A key held as another: its press, repeats and release are the target's, wherever the
    // focus went meanwhile; exactly the target's, with no tap before a lone release.
    for (std::size_t i = 0; i < heldKeys_.size(); ++i) {
      if (heldKeys_[i].first != vk) continue;
      const std::uint8_t target = heldKeys_[i].second;
      if (release) heldKeys_.erase(heldKeys_.begin() + static_cast<std::ptrdiff_t>(i));
      Inject(target, release);
      return;
    }
    if (!release) {
      if (const std::uint8_t target = HeldTarget(vk)) {
        heldKeys_.push_back({vk, target});
        Inject(target, false);
        return;
      }
      if (const KeyMapping* t = FindTapHold(vk)) {
        open_ = vk;
        const KeyChord tap = UnpackChord(t->targets[0]);
        openTap_ = {tap.vk, static_cast<ModifierFlags>(tap.modifiers & 7)};
        openHeld_ = static_cast<std::uint8_t>(UnpackChord(t->targets[1]).vk);
        return;
      }
    }
    if (!release) keyDownModifiers_ = keyboard_.Modifiers();
    const KeyMapping* m = Find(vk, keyDownModifiers_);
    const bool chord = m != nullptr && !m->targets.empty();
    const KeyMapping* text = chord ? nullptr : FindText(vk, keyDownModifiers_);
    const bool mapped = chord || text != nullptr;
    if (release) {
      if (mapped && replaying_) {
        ++out_.finished;
        replaying_ = false;
      }
      Deliver(vk, true);
      return;
    }
    if (!mapped) {
      Deliver(vk, false);
      return;
    }
    // The press is swallowed: it never reaches the keyboard state or the probe.
    ++out_.started;
    ++out_.replays;
    if (text != nullptr) {
      Replay(UnpackChord(text->source).modifiers & 7, 0, [&] {
        const std::vector<std::uint32_t>& units = text->targets;
        for (std::size_t i = 0; i < units.size(); ++i) {
          const std::uint16_t unit = UnpackChord(units[i]).vk;
          if (unit == '\r' || unit == '\n') {
            if (unit == '\r' && i + 1 < units.size() && UnpackChord(units[i + 1]).vk == '\n') ++i;
            Inject(0x0D, false);
            Inject(0x0D, true);
          } else if (unit == '\t') {
            Inject(0x09, false);
            Inject(0x09, true);
          } else {
            // A surrogate pair: both halves' presses, then both releases.
            const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() &&
                              UnpackChord(units[i + 1]).vk >= 0xDC00 &&
                              UnpackChord(units[i + 1]).vk < 0xE000;
            const std::size_t count = pair ? 2 : 1;
            for (std::size_t k = 0; k < count; ++k) {
              Inject(0xE7, false);  // VK_PACKET, then the character it brings
              const std::uint16_t half = UnpackChord(units[i + k]).vk;
              if (front_ >= 0) out_.probes[front_].push_back({0, false, 0, action_, half});
            }
            for (std::size_t k = 0; k < count; ++k) Inject(0xE7, true);
            i += count - 1;
          }
        }
      });
    } else {
      for (std::size_t i = 0; i < m->targets.size(); ++i) {
        const ModifierFlags held =
            i == 0 ? UnpackChord(m->source).modifiers & 7 : keyboard_.Modifiers();
        const KeyChord target = UnpackChord(m->targets[i]);
        Replay(held, target.modifiers & 7, [&] {
          Inject(static_cast<std::uint8_t>(target.vk), false);
          Inject(static_cast<std::uint8_t>(target.vk), true);
        });
      }
    }
    // What the user holds again must not be let go alone by them.
    for (bool a : alone_) {
      if (a) {
        MaskTap();
        break;
      }
    }
    replaying_ = true;
  }

  // One target: what the user holds and the target lacks is let go (each hand that holds it:
  // the generic key for the left hand or an unknown hand, the right-hand key for the right),
  // what the target adds is pressed; the key; then all of it undone, Alt, Ctrl, Shift both
  // times. A modifier key that would go up with no other key pressed since it went down gets
  // a tap of an unused key first.
  template <class TypeKeys>
  void Replay(ModifierFlags held, ModifierFlags wanted, TypeKeys typeKeys) {
    struct HandsHeld {
      bool right, generic;
    } hands[3];
    for (int i = 0; i < 3; ++i) {
      const bool right = keyboard_.Down(kHands[i].right.vk);
      hands[i] = {right, !right || keyboard_.Down(kHands[i].left.vk)};
    }
    for (int i = 0; i < 3; ++i) {
      const Hands& h = kHands[i];
      if (!((held ^ wanted) & h.flag)) continue;
      if (held & h.flag) {
        if (hands[i].generic) InjectRelease(h.generic);
        if (hands[i].right) InjectRelease(h.right.vk);
      } else {
        Inject(h.generic, false);
      }
    }
    typeKeys();
    for (int i = 0; i < 3; ++i) {
      const Hands& h = kHands[i];
      if (!((held ^ wanted) & h.flag)) continue;
      if (held & h.flag) {
        if (hands[i].generic) Inject(h.generic, false);
        if (hands[i].right) Inject(h.right.vk, false);
      } else {
        InjectRelease(h.generic);
      }
    }
  }

  void InjectRelease(std::uint8_t vk) {
    const std::uint8_t key = vk == 0x10 ? 0xA0 : vk == 0x11 ? 0xA2 : vk == 0x12 ? 0xA4 : vk;
    if (alone_[key]) MaskTap();
    Inject(vk, true);
  }

  void MaskTap() {
    Inject(0xE8, false);
    Inject(0xE8, true);
  }

  Prediction& out_;
  std::vector<KeyMapping> schemes_[kProbes];
  Keyboard keyboard_;  // as the hook thread sees it
  Keyboard probeKeys_[kProbes];  // as each probe's thread sees it
  int front_ = -1;
  std::size_t action_ = 0;
  ModifierFlags keyDownModifiers_ = 0;
  bool replaying_ = false;
  bool alone_[256] = {};
  std::vector<std::pair<std::uint8_t, std::uint8_t>> heldKeys_;  // source, target
  std::uint8_t open_ = 0;  // the key tapped or held whose decision is open, its chord and key
  KeyChord openTap_;
  std::uint8_t openHeld_ = 0;
};

}  // namespace

// The first probe's scheme holds the one of keys_e2e_test.cpp and more; the model links no
// e2e source, so it is written out here.
std::vector<KeyMapping> SchemeOf(int probe) {
  if (probe == 0) {
    return {
        {C('B', kModCtrl), {C(0x24), C(0x23, kModShift)}, "worked example"},
        {C(0x71), {C(0x74, kModAlt)}, "an Alt target"},
        {C('X', kModCtrl | kModShift), {C('Y')}, ""},
        {C('X', kModShift), {C('Z')}, ""},
        {C('M', kModCtrl), {C('N', kModCtrl)}, "same modifiers"},
        {C('Q', kModAlt), {C('B')}, "an Alt source"},
        {C('K', kModCtrl), {}, "no targets"},
        {C('D', kModAlt | kModShift), {C('E', kModAlt), C('F', kModShift)}, ""},
        {C('G'), {C('H', kModCtrl | kModShift), C('I')}, ""},
        {C('J', kModCtrl | kModAlt), {C('J')}, ""},
        {C('5'), {C('6', kModShift)}, ""},
        {C(0x25, kModShift), {C(0x27, kModCtrl), C(0x26)}, ""},
        {C(0x77, kModHeld), {C(0x11, kModHeld)}, "F8 held as Ctrl"},
        {C(0x78, kModHeld), {C(0xA5, kModHeld)}, "F9 held as right Alt, with F8 too"},
        {C('T', kModCtrl | kModText), Text(u"q你\U0001F600\n"), "a text"},
        {C(0x76, kModTapHold),
         {C('W', kModTapHold), C(0xA0, kModTapHold), C(kSoakTapMs, kModTapHold)},
         "F7: W tapped, left Shift held"},
    };
  }
  if (probe == 1) {
    return {
        {C('B', kModCtrl), {C(0x23)}, ""},
        {C('G'), {}, "no targets"},
        {C('Q', kModAlt), {C('W', kModAlt)}, "Alt kept"},
        {C('X', kModShift), {C('Z', kModCtrl)}, ""},
        {C(0x72), {C(0x24), C(0x23), C(0x26)}, ""},
        {C('1', kModCtrl | kModShift), {C('2', kModAlt)}, ""},
        {C('P', kModAlt | kModCtrl | kModShift), {C('O')}, "all three"},
        {C(0x78, kModHeld), {C(0xA1, kModHeld)}, "F9 held as right Shift"},
        {C('U', kModAlt | kModText), Text(u"é"), "a text typed with Alt held"},
        {C(0x75, kModTapHold),
         {C('K', kModTapHold | kModShift), C(0xA3, kModTapHold),
          C(kSoakTapMs, kModTapHold)},
         "F6: Shift+K tapped, right Ctrl held"},
    };
  }
  return {};
}

std::string Text(const Received& r) {
  char line[32];
  if (r.unit != 0) {
    std::snprintf(line, sizeof line, "C%04X", r.unit);
    return line;
  }
  std::snprintf(line, sizeof line, "%c%02X s=%03X", r.up ? 'U' : 'D', r.vk, r.state);
  return line;
}

Plan Generate(std::uint32_t seed, std::size_t presses, std::size_t switches) {
  return Generator(seed).Run(presses, switches < 1 ? 1 : switches);
}

std::vector<KeyMapping> EveryOtherProgramScheme() {
  return {
      {C('B', kModCtrl), {C(0x21)}, "Page Up"},
      {C(0x71), {C(0x24), C(0x23, kModShift)}, ""},
      {C('Q', kModAlt), {C('Q', kModCtrl)}, "Alt let go"},
      {C('X', kModShift), {}, "no targets"},
      {C('G'), {C('5', kModShift | kModAlt)}, ""},
      {C(0x77, kModHeld), {C('Z', kModHeld)}, "F8 held as Z"},
  };
}

std::vector<SchemeFile> SchemeFiles(const std::string (&programs)[kProbes], bool everyForm) {
  std::vector<SchemeFile> files = {{programs[0], SchemeOf(0)}, {programs[1], SchemeOf(1)}};
  if (everyForm) {
    const std::size_t slash = programs[1].find_last_of("\\/:");
    files[1].application = programs[1].substr(slash == std::string::npos ? 0 : slash + 1);
    files.push_back({"*", EveryOtherProgramScheme()});
  }
  return files;
}

Prediction Predict(const Plan& plan) {
  const std::string programs[kProbes] = {"C:\\probe0.exe", "C:\\probe1.exe", "C:\\probe2.exe"};
  return Predict(plan, SchemeFiles(programs, false), programs);
}

Prediction Predict(const Plan& plan, const std::vector<SchemeFile>& files,
                   const std::string (&programs)[kProbes]) {
  // Written apart from the index: ASCII letters folded, the name after the last \, / or :.
  auto same = [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    }
    return true;
  };
  std::vector<KeyMapping> schemes[kProbes];
  for (int p = 0; p < kProbes; ++p) {
    const std::string& program = programs[p];
    const std::size_t slash = program.find_last_of("\\/:");
    const std::string name = program.substr(slash == std::string::npos ? 0 : slash + 1);
    const SchemeFile* chosen = nullptr;
    for (const std::string& key : {program, name, std::string("*")}) {
      for (const SchemeFile& f : files) {
        if (!chosen && same(f.application, key)) chosen = &f;
      }
    }
    if (chosen) schemes[p] = chosen->mappings;
  }
  Prediction prediction;
  Model(prediction, schemes).Run(plan);
  return prediction;
}

std::string XdotoolKeys(const std::vector<Action>& actions, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < actions.size(); ++i) {
    const Action& a = actions[i];
    if (a.kind != Action::kKey) continue;
    if (!out.empty()) out += ' ';
    // Each command waits after its key: 12 ms unless told; at 0 Wine was seen to lose keys.
    out += a.release ? "keyup --delay 3 " : "keydown --delay 3 ";
    out += std::to_string(a.keycode);
  }
  return out;
}

}  // namespace soak
