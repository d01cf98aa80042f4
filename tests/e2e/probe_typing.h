// Typing into key_probe windows that a test started, and reading back what each received: for
// the tests of the key path that run their own host of the library (keys_host).
#pragma once

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "keys_desktop.h"

namespace probe_typing {

inline std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The probe's key lines from index from to to, as D<vk> and U<vk>.
inline std::vector<std::string> KeyEvents(const std::vector<std::string>& lines,
                                          std::size_t from, std::size_t to) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < to && i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string kind, vk;
    in >> kind >> vk;
    if (kind == "down" || kind == "sysdown") out.push_back("D" + vk);
    if (kind == "up" || kind == "sysup") out.push_back("U" + vk);
  }
  return out;
}

struct Probe {
  keys_desktop::Process process;
  std::string log;
  HWND window = nullptr;
};

inline bool StartProbe(Probe& p, const std::string& exe, const std::string& log) {
  using namespace keys_desktop;
  p.log = log;
  if (!p.process.Start(CommandLine({exe, log}))) return false;
  if (WaitForLine(log, "ready", 15000) < 0) return false;
  p.window = FindProcessWindow(p.process.Id(), "TavrelKeyProbe");
  return p.window != nullptr;
}

inline bool BringToFront(Probe& p) {
  using namespace keys_desktop;
  const std::size_t from = ReadLines(p.log).size();
  PostMessageA(p.window, WM_APP + 1, 0, 0);
  return WaitForLine(p.log, "front", 5000, from) >= 0;
}

// Types keys, then an unmapped sentinel (F11), into the probe in front; answers what it got
// before the sentinel, or "timeout" when the sentinel did not come within the wait.
inline std::vector<std::string> Type(Probe& p, const std::string& keys) {
  using namespace keys_desktop;
  const std::size_t before = ReadLines(p.log).size();
  Xdotool(keys + " key F11");
  const int sentinel = WaitForLine(p.log, "up 7A", 5000, before);
  if (sentinel < 0) return {"timeout"};
  std::vector<std::string> got = KeyEvents(ReadLines(p.log), before, sentinel);
  if (!got.empty() && got.back() == "D7A") got.pop_back();
  return got;
}

inline void Close(keys_desktop::Process& process, const char* windowClass) {
  if (HWND w = keys_desktop::FindProcessWindow(process.Id(), windowClass)) {
    PostMessageA(w, WM_CLOSE, 0, 0);
  }
  process.WaitExit(10000);
}

}  // namespace probe_typing
