// The notification-area icon of one window: picture, tooltip, mouse events. Win32.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "NotifyIconCore.h"

// The "TaskbarCreated" message, registered before the first window exists.
extern const UINT g_taskbarCreatedMessage;

class CShellNotifyIcon : private NotifyIconShell {
 public:
  CShellNotifyIcon();
  ~CShellNotifyIcon();
  CShellNotifyIcon(const CShellNotifyIcon&) = delete;
  CShellNotifyIcon& operator=(const CShellNotifyIcon&) = delete;

  // The program's icon resource at the small-icon size, which the notification area shows.
  BOOL SetIcon(WORD resourceId);
  BOOL SetIcon(HICON icon);
  BOOL SetTooltip(const char* text);
  BOOL Attach(HWND window, CNotifyIconHandler* handler);
  BOOL Update(HICON icon, const char* text);
  // A balloon over the icon, with a title (may be empty) and the sign given (NIIF_INFO,
  // NIIF_WARNING); the shell shows it for a while and lets it go. Nothing while the icon is not
  // shown.
  BOOL ShowBalloon(const wchar_t* title, const wchar_t* text, DWORD sign);

  const NotifyIconModel& Model() const { return model_; }

 private:
  static LRESULT CALLBACK NotifyIconSubclassProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam);
  LRESULT OnTrayCallback(WPARAM wParam, LPARAM lParam);
  bool Notify(NotifyOperation operation, const NotifyIconRecord& record) override;

  HICON SmallIcon(WORD resourceId);

  UINT callbackMessage_;
  NotifyIconModel model_;
  CNotifyIconHandler* handler_ = nullptr;
  HWND window_ = nullptr;
  WNDPROC previousProc_ = nullptr;
  // The shell took NOTIFYICON_VERSION_4 for the icon: its callbacks carry the icon's place.
  bool version4_ = false;
  std::vector<std::pair<WORD, HICON>> icons_;  // loaded once each, destroyed with the object
};
