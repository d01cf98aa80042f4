// The differential soak's platform-free half: a reproducible sequence of physical key actions
// and switches between probe programs, and a reference model of what each probe must receive.
// The model is written from the replay rules over a model keyboard (the thread's key state of
// both hands, the injected flag), apart from the translator, so that it does not share its
// faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KeyChord.h"

namespace soak {

inline constexpr int kProbes = 3;  // two with schemes of their own, one with none

// One physical event typed by xdotool, or a click that brings a probe to the front.
struct Action {
  enum Kind : std::uint8_t { kKey, kSwitch } kind = kKey;
  std::uint8_t keycode = 0;  // X keycode
  std::uint8_t vk = 0;       // what the hook sees (left/right-hand codes for modifiers)
  bool release = false;
  int probe = 0;  // kSwitch: the probe brought to the front
  bool clean = true;  // kSwitch: every key is up (a key held as another may be down otherwise)
};

struct Plan {
  std::vector<Action> actions;
  std::size_t presses = 0;   // key presses other than modifiers
  std::size_t switches = 0;
};

// A sequence of about `presses` presses and exactly `switches` switches, from the seed. It
// starts with a switch to probe 0, and every switch comes with all keys up but those marked
// not clean, which come while a key held as another key is down.
Plan Generate(std::uint32_t seed, std::size_t presses, std::size_t switches);

// The schemes of probes 0 and 1 (probe 2 has none).
std::vector<KeyMapping> SchemeOf(int probe);

// The scheme that a run with every form of application path writes for "*": every program
// without a scheme of its own, probe 2 among them. Its sources are those of probes 0 and 1.
std::vector<KeyMapping> EveryOtherProgramScheme();

// One scheme file of a run: its application path as written, and its mappings.
struct SchemeFile {
  std::string application;
  std::vector<KeyMapping> mappings;
};
// The scheme files of a run whose probes are the given programs (full paths): probes 0 and 1 by
// full path; with everyForm, probe 1 by its file name alone and a scheme for "*" besides.
std::vector<SchemeFile> SchemeFiles(const std::string (&programs)[kProbes], bool everyForm);

// A key message a probe records: the vk of the message (generic codes for modifiers), down or
// up, and the key state its thread saw with it; or a character typed as one (VK_PACKET).
struct Received {
  std::uint8_t vk;
  bool up;
  std::uint16_t state;  // kState* bits
  std::size_t action;   // the action it came from
  std::uint16_t unit = 0;  // a character's UTF-16 code unit (then vk, up and state are 0)
  friend bool operator==(const Received& a, const Received& b) {
    return a.vk == b.vk && a.up == b.up && a.state == b.state && a.unit == b.unit;
  }
};
inline constexpr std::uint16_t kStateShift = 1 << 0, kStateCtrl = 1 << 1, kStateAlt = 1 << 2,
                               kStateLShift = 1 << 3, kStateRShift = 1 << 4,
                               kStateLCtrl = 1 << 5, kStateRCtrl = 1 << 6, kStateLAlt = 1 << 7,
                               kStateRAlt = 1 << 8;

// "D42 s=003", or "C4F60" for a character: how the probe logs it.
std::string Text(const Received& r);

struct Prediction {
  std::vector<Received> probes[kProbes];
  std::size_t started = 0, finished = 0;  // 1025 and 1026 sent to the service window
  std::size_t replays = 0;
  bool modifiersUp = true;  // nothing left down at the end
};

// With the schemes of probes 0 and 1 by full path.
Prediction Predict(const Plan& plan);
// With the schemes that the files give each program: the file for its full path, else for its
// file name, else for "*" (letter case ignored).
Prediction Predict(const Plan& plan, const std::vector<SchemeFile>& files,
                   const std::string (&programs)[kProbes]);

// xdotool arguments for actions [from, to): keydown/keyup by keycode (a switch is not typed).
std::string XdotoolKeys(const std::vector<Action>& actions, std::size_t from, std::size_t to);

}  // namespace soak
