// Helpers for programs that drive TavrelLib.dll on the Wine desktop: a private folder with the
// library, the host and probe programs and a Schemes folder, processes, logs and xdotool.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "KeyChord.h"

namespace keys_desktop {

// A Unix path (as CMake knows it) as Wine sees it.
std::string WinPath(const std::string& unixPath);

// Removes a folder (its path ends in a backslash) with everything in it.
void RemoveTree(const std::string& folder);

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const char* prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }  // ends in a backslash
  std::string Join(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// The bytes of a scheme file, from the project's encoder, written to path.
bool WriteScheme(const std::string& path, const std::string& applicationPath,
                 const std::vector<KeyMapping>& mappings);

// A command line of quoted words.
std::string CommandLine(std::initializer_list<std::string> words);

// A started program; terminated at the end if still running.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // directory: the program's current folder (null: this program's). program: the file to run
  // when the command line's first word is not to name it (null: that word names it).
  bool Start(const std::string& commandLine, const char* directory = nullptr,
             const char* program = nullptr);
  // A process that something else started.
  bool Open(DWORD processId);
  bool WaitExit(DWORD milliseconds);
  void Kill();
  bool Running() const;
  DWORD Id() const { return id_; }
  HANDLE Handle() const { return process_; }

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// All lines of a log another process writes (shared for reading), without line ends.
std::vector<std::string> ReadLines(const std::string& path);
// Waits until the log holds a line that starts with prefix, at or after line index from;
// gives its index, or -1 on timeout.
int WaitForLine(const std::string& path, const std::string& prefix, DWORD timeoutMs,
                std::size_t from = 0);

// Runs a Unix shell command line (such as "/usr/bin/xdotool key ctrl+q") and waits until it is
// done, at most timeoutMs; wait(ms) passes the time between looks, Sleep when empty. False when
// the shell could not be started or did not finish in time.
bool RunUnix(const std::string& commandLine, const std::function<void(DWORD)>& wait = {},
             DWORD timeoutMs = 60000);

// Runs xdotool on the desktop's X display with the given arguments and waits until it is done;
// throws std::runtime_error when it did not finish.
void Xdotool(const std::string& arguments);

// Gives the X input focus to the visible top-level window of the running program of that file
// name (such as "probe_a.exe"; the first, if it has several) and waits until the X server has
// moved it. On Wine's virtual desktop every top-level window is an X window of its own
// program's connection, and the X server hands each typed key to the program whose X window
// has the focus: a key that reaches another program is routed to that program's windows, none
// of which has the keyboard focus any more, and is dropped. Wine asks for the X focus itself
// when a window comes to the front, but from the program's own connection, with a time of its
// own reckoning: the request may reach the server after keys typed at once, or be ignored as
// older than the last focus change. A test that brings a window to the front and types at once
// calls this in between.
void FocusXWindow(const std::string& program);

// Lets go of every modifier key, both hands (raw keycodes), so that what one test left pressed
// cannot spoil the next.
void ReleaseModifiers();

// The first top-level window of a process that `match` accepts, or null.
HWND FindProcessWindow(DWORD processId, const std::function<bool(HWND)>& match);

// The top-level window of a process with the given class, or null.
HWND FindProcessWindow(DWORD processId, const char* className);

// Names of the modifier keys (generic and both hands) that the system reports down.
std::string ModifiersDown();

}  // namespace keys_desktop
