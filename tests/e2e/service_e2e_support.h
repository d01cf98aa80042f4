// The real tray service on the Wine desktop, for its end-to-end tests and measurements: a
// folder of its own with the deliverables and a scheme, a probe window in the calling process
// that records key messages, xdotool, and the taskbar's pixels.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KeyChord.h"
#include "keys_desktop.h"

namespace e2e {

// The folder of the running program, with its backslash.
std::string ProgramDir();
// Runs a Unix command line (such as "/usr/bin/xdotool key ctrl+q") and waits for it, pumping
// this thread's messages meanwhile; throws std::runtime_error when it does not finish.
void RunUnix(const std::string& commandLine);
// Pumps this thread's messages for ms milliseconds.
void Pump(DWORD ms);
// Pumps until done() or timeout; answers done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

struct Rgb {
  std::uint8_t r, g, b;
};
// The screen's pixels of a rectangle, rows top to bottom.
std::vector<Rgb> Capture(const RECT& rect);
bool IsIdleGreen(Rgb p);
bool IsReplayMagenta(Rgb p);
bool IsStoppedGrey(Rgb p);
// The pause sign of the paused picture (whose letter is the stopped grey).
bool IsPausedYellow(Rgb p);
// Any of the pictures: where the icon is, whatever it shows.
bool IsAnyPicture(Rgb p);
// Centres of the tray icons (in the taskbar's right end) that show a pixel matching pred.
std::vector<POINT> TrayIcons(bool (*pred)(Rgb));

// A visible top-level window of a process with the given class (and caption, unless null), or null.
HWND FindVisibleWindow(DWORD processId, const wchar_t* className, const wchar_t* caption);

// The text of a balloon that the notification area shows now (a visible balloon tooltip of
// any process), empty when none shows.
std::wstring BalloonText();

// The visible popup menu of a process, or null.
HWND FindMenu(DWORD processId);
// Any visible popup menu on the desktop, or null.
HWND FindAnyMenu();

// The item rows of an open tray menu, top to bottom, in screen coordinates, each with whether
// its text is drawn in the ordinary dark colour (enabled) rather than greyed. The thin
// separator lines are left out.
struct MenuRow {
  int top, bottom, left, right;
  bool enabled;
  int inkLeft, inkRight;  // horizontal extent of the text, menu coordinates
};
std::vector<MenuRow> MenuRows(HWND menu);

// A window of this process that records the key messages it receives.
class Probe {
 public:
  struct Key {
    UINT message;
    WPARAM vk;
  };
  Probe();
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  HWND Window() const { return window_; }
  // Brings the window to the front with the keyboard focus; throws when it cannot in 10 s.
  void Focus();
  void Clear() { keys_.clear(); }
  int Downs(WPARAM vk) const;  // WM_KEYDOWN and WM_SYSKEYDOWN of vk
  int Ups(WPARAM vk) const;    // WM_KEYUP and WM_SYSKEYUP of vk
  void Forget(WPARAM vk);      // drops every message of vk
  const std::vector<Key>& Keys() const { return keys_; }

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND window_ = nullptr;
  std::vector<Key> keys_;
};

// A copy of the deliverables in a fresh folder, with one scheme for this program.
class ServiceFolder {
 public:
  explicit ServiceFolder(const std::string& name);
  ~ServiceFolder();  // removes what it can (a library still loaded somewhere stays)
  ServiceFolder(const ServiceFolder&) = delete;
  ServiceFolder& operator=(const ServiceFolder&) = delete;
  const std::string& Path() const { return path_; }
  // Writes Schemes\<file> for application path app (the project's own encoder).
  void WriteScheme(const std::string& file, const std::string& app,
                   const std::vector<KeyMapping>& mappings);
  void CopyIn(const std::string& from, const std::string& as);
  void Remove(const std::string& name);
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// TavrelService.exe of a folder, running on the desktop.
class RunningService {
 public:
  // arguments: what the service is started with besides its path (a /lang: switch, say).
  explicit RunningService(const std::string& folder, const std::vector<std::string>& arguments = {});
  ~RunningService();  // ends it if still running
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  HWND Window() const { return window_; }
  DWORD ProcessId() const { return process_.Id(); }
  HANDLE Process() const { return process_.Handle(); }
  bool Running() const;
  // Waits for the end of the process; false on timeout.
  bool WaitExit(DWORD timeoutMs, DWORD* exitCode);

 private:
  keys_desktop::Process process_;
  HWND window_ = nullptr;
};

// This program's own path as the system reports it (the scheme's application path).
std::string OwnPath();

}  // namespace e2e
