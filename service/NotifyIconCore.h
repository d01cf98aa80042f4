// The tray icon's decisions apart from the shell: what Update asks of it, how a mouse event on
// the icon reaches its handler, and the service's small pure helpers. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Opaque platform handles; the Win32 files cast them to HICON and HWND.
using IconHandle = const void*;
using WindowHandle = void*;

// The shell's operation codes (NIM_*) and record flags (NIF_*).
enum class NotifyOperation : std::uint32_t { kAdd = 0, kModify = 1, kDelete = 2 };
inline constexpr std::uint32_t kNifMessage = 0x01;
inline constexpr std::uint32_t kNifIcon = 0x02;
inline constexpr std::uint32_t kNifTip = 0x04;
inline constexpr std::size_t kNotifyTipSize = 64;  // szTip, terminator included

// Mouse messages that the shell reports in the callback's lParam (WM_*).
// (A list of constants like SharedState.h's layout: alike in shape only.)
inline constexpr std::uint32_t kMouseMove = 0x0200;
inline constexpr std::uint32_t kLButtonDown = 0x0201;
inline constexpr std::uint32_t kLButtonUp = 0x0202;
inline constexpr std::uint32_t kLButtonDblClk = 0x0203;
inline constexpr std::uint32_t kRButtonDown = 0x0204;
inline constexpr std::uint32_t kRButtonUp = 0x0205;
// What a shell of NOTIFYICON_VERSION_4 adds: the context menu asked for (after the right
// button's release, or by the context-menu key or Shift+F10 on the icon), and the icon chosen
// with the keyboard (Win+B, the arrows, then Enter or Space).
inline constexpr std::uint32_t kContextMenu = 0x007B;   // WM_CONTEXTMENU
inline constexpr std::uint32_t kKeySelect = 0x0400 | 1;  // NIN_KEYSELECT

// The fields of the shell's record that the icon object changes.
struct NotifyIconRecord {
  WindowHandle window = nullptr;
  std::uint32_t flags = 0;
  std::uint32_t callbackMessage = 0;
  IconHandle icon = nullptr;  // non-null exactly while the shell holds the icon
  char tip[kNotifyTipSize] = {};
};

class NotifyIconShell {
 public:
  virtual bool Notify(NotifyOperation operation, const NotifyIconRecord& record) = 0;

 protected:
  ~NotifyIconShell() = default;
};

// The icon object's dealings with the shell, apart from its window: the stored picture and
// tooltip, and what the last shell call achieved.
class NotifyIconModel {
 public:
  NotifyIconModel(NotifyIconShell& shell, std::uint32_t callbackMessage);

  // Store the value; while the icon is meant to be shown, pass it to the shell at once.
  bool SetIcon(IconHandle icon);
  bool SetTooltip(const char* text);  // null means empty
  // The window now owns the icon: add it, unless it is already meant to be shown (FALSE then).
  bool AttachWindow(WindowHandle window);
  // The shell made a new taskbar: add the icon anew when it is meant to be shown.
  void OnTaskbarCreated();
  // Adds, changes or deletes the icon (a null icon deletes it); text null keeps the record's
  // tooltip. Returns the shell's answer. A refused add is followed by a change, for an icon
  // the shell still holds. A failed add or change leaves shown set and the record without an
  // icon, so that the next call adds again.
  bool Update(IconHandle icon, const char* text);

  const NotifyIconRecord& Record() const { return record_; }
  bool Shown() const { return shown_; }
  IconHandle Icon() const { return icon_; }
  const std::string& Tooltip() const { return tooltip_; }

 private:
  NotifyIconShell* shell_;
  std::string tooltip_;
  IconHandle icon_ = nullptr;
  NotifyIconRecord record_;
  bool shown_ = false;
};

// Receives the mouse events on the icon that its eventMask selects.
class CNotifyIconHandler {
 public:
  enum : int {
    kEventLButtonDown = 1,
    kEventLButtonUp = 2,
    kEventRButtonDown = 4,
    kEventRButtonUp = 8,
    kEventMenu = 16  // the menu asked for, from a shell of NOTIFYICON_VERSION_4
  };

  virtual ~CNotifyIconHandler() = default;
  virtual void OnEvent(int /*event*/) {}
  virtual void OnLButtonDown() { Select(kEventLButtonDown); }
  virtual void OnLButtonUp() { Select(kEventLButtonUp); }
  virtual void OnLButtonDblClk() {}
  virtual void OnRButtonDown() { Select(kEventRButtonDown); }
  virtual void OnRButtonUp() { Select(kEventRButtonUp); }
  // The menu asked for, to open at (x, y) in screen coordinates: the icon's place as the shell
  // tells it.
  virtual void OnMenu(int /*x*/, int /*y*/) {}

  int eventMask = 0;
  WindowHandle window = nullptr;  // set by the icon object's Attach

 private:
  void Select(int event) {
    if (eventMask & event) OnEvent(event);
  }
};

// What the callback needs of the window that owns the icon.
class TrayWindowPort {
 public:
  virtual void SetForeground() = 0;
  virtual void PostNull() = 0;

 protected:
  ~TrayWindowPort() = default;
};

// The icon's callback message: lParam is the mouse message. Returns the window procedure's
// result. An event that the handler's eventMask selects makes the window the foreground window
// before the handler runs and posts it WM_NULL after, so that a popup menu opened by the handler
// closes when the user clicks elsewhere; every other event leaves the foreground alone.
std::intptr_t DispatchTrayCallback(CNotifyIconHandler* handler, std::uint32_t mouseMessage,
                                   TrayWindowPort& port);

// The callback of a shell that speaks NOTIFYICON_VERSION_4: message is LOWORD(lParam), and
// (x, y), from wParam, the icon's place. The menu asked for (kContextMenu, kKeySelect) reaches
// OnMenu of a handler that selects kEventMenu, between SetForeground and PostNull, as a menu
// needs to take the keyboard and to close again; such a handler's right-button release does
// nothing, since the request that follows it opens the menu. Every other message is a mouse
// message as DispatchTrayCallback takes it.
std::intptr_t DispatchTrayCallbackV4(CNotifyIconHandler* handler, std::uint32_t message, int x,
                                     int y, TrayWindowPort& port);

// The folder of a program path: everything up to and including its last backslash, found with
// the ANSI code page's double-byte rules; empty without a backslash.
std::string DirectoryOfPath(const char* path, bool (*isLeadByte)(unsigned char));

// The tray menu's commands; the whole wParam of WM_COMMAND must equal one of them.
enum class ServiceCommand { kNone, kStart, kStop, kExit, kSetup, kAbout, kPause };
inline constexpr std::uint32_t kCmdStart = 40001;
inline constexpr std::uint32_t kCmdStop = 40002;
inline constexpr std::uint32_t kCmdExit = 40003;
inline constexpr std::uint32_t kCmdSetup = 40004;
inline constexpr std::uint32_t kCmdAbout = 40005;
inline constexpr std::uint32_t kCmdPause = 40010;
ServiceCommand ServiceCommandFor(std::uintptr_t wParam);
