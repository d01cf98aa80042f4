// What the keyboard hook's three threads share, inside the library. Win32.
//
//   service thread   StartKeyboardHook, EndKeyboardHook (KeyboardHook.cpp): starts and ends
//                    the other three, and owns their handles.
//   loader thread    LoaderThread.cpp: every file the keyboard side needs (the activation step,
//                    the index's stamp, the active scheme), handed over as an immutable image.
//   hook thread      HookThread.cpp: KeyboardProc, its message pump and the translator. Never
//                    touches a file, never waits but for the loader's answer (at most 50 ms).
//   watchdog thread  WatchdogThread.cpp: hears keys by raw input, apart from the hook, and asks
//                    the hook thread for a new hook when the hook went deaf.
//
// They meet only here: the hook's time stamp, the thread messages, the hook thread's run and the
// link to the loader.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "SchemeLoader.h"

namespace keyhook {

// The time stamp of the last event the hook saw, or of the hook's installation: the watchdog's
// one sign of life, one store in KeyboardProc.
extern std::atomic<std::uint32_t> g_hookStamp;
// The hook could not be installed again: the keyboard hook is off until the next start.
extern std::atomic<bool> g_hookLost;
// The hook thread left a re-install unanswered for kHookHungMs: the keyboard hook is off, and
// the stop abandons the thread rather than wait for it.
extern std::atomic<bool> g_hookHung;
// The test seam (TAVREL_HOOK_TEST_SEAM set in the environment at the start): a test can drop
// the hook and hang its thread as Windows and a busy machine do.
extern bool g_seam;

// Thread messages of the hook thread.
constexpr UINT kHookReinstall = WM_APP + 0x31;
constexpr UINT kHookResync = WM_APP + 0x32;
constexpr UINT kHookDrop = WM_APP + 0x33;  // seam: unhook, tell nobody
constexpr UINT kHookHang = WM_APP + 0x34;  // seam: stop answering for lParam ms
constexpr UINT kHookLetGoHeld = WM_APP + 0x35;  // the session is being locked
constexpr UINT kHookPause = WM_APP + 0x36;  // wParam: pause all remapping, or resume
// Posted to the watchdog's window.
constexpr UINT kWatchReinstalled = WM_APP + 0x41;  // wParam: the new hook is in place
constexpr UINT kWatchProbe = WM_APP + 0x42;

// The event the watchdog sends to learn whether the hook still hears keys: an unassigned key
// marked "TAVP", swallowed by the hook. Should the hook be gone, the application in front gets
// a key that no program uses.
constexpr std::uintptr_t kProbeMark = 0x54415650;
constexpr WORD kProbeVk = 0xE8;

// The service window of this process, or null.
HWND OwnServiceWindow();
// A reference to this library for a thread of its own, which ends with
// FreeLibraryAndExitThread: the library stays loaded while the thread runs.
HMODULE ReferenceThisLibrary();

// What the hook side and the loader thread share. It lives while either holds it: a stop does
// not wait for a loader that hangs in a read; that loader ends when the read returns.
struct LoaderLink {
  std::atomic<long> refs{2};
  CRITICAL_SECTION lock;  // the mailbox only, held for a few stores, never across file work
  LoadRequest mailbox;
  std::uint32_t mailboxNumber = 0;
  bool hasRequest = false;
  HANDLE wake = nullptr;      // auto-reset: a request is waiting, or stop
  HANDLE answered = nullptr;  // auto-reset: answeredNumber moved (one waiter, the hook thread)
  std::atomic<std::uint32_t> answeredNumber{0};
  std::atomic<SchemeSnapshot*> ready{nullptr};  // made, not yet taken by the hook thread
  // The window of the last activation step when the hook cannot hear it (of higher
  // integrity), else 0.
  std::atomic<std::uintptr_t> unheard{0};
  std::atomic<bool> stop{false};
  HMODULE module = nullptr;  // the loader thread's reference to this library

  LoaderLink() { InitializeCriticalSection(&lock); }
  ~LoaderLink();
  LoaderLink(const LoaderLink&) = delete;
  LoaderLink& operator=(const LoaderLink&) = delete;
};
// Drops one holder's reference; the last one frees the link.
void Release(LoaderLink* link);

// --- loader thread (LoaderThread.cpp), called on the service thread ---
// A running loader, or null.
LoaderLink* StartLoaderThread();
// Tells the loader to end and lets go of the service thread's reference.
void StopLoaderThread(LoaderLink* link);

// --- hook thread (HookThread.cpp), called on the service thread ---
// One hook thread's hook and fate, shared with the service thread. Freed by the service once
// the thread ended; that of an abandoned thread never is, as the thread may still wake.
struct HookRun {
  std::atomic<HHOOK> hook{nullptr};
  // The thread hung and was given up: once it wakes it touches nothing that the threads started
  // since share (the translator, the receiver's class), and ends.
  std::atomic<bool> abandoned{false};
};
struct HookStart {
  HANDLE ready;
  HMODULE module;  // the hook thread's reference to this library
  HookRun* run;
  HHOOK hook;      // set by the thread before ready
};
DWORD WINAPI HookMain(void* parameter);
// Before a start: the translator for the next hook thread (a new one after an abandoned
// thread); false when there is no memory for it.
bool PrepareHookSide();
// Gives up a hook thread that hangs: its hook is removed from this thread if Windows lets it
// (the thread's end removes it otherwise), and its translator is left to it.
void AbandonHookThread(HookRun* run);
// The loader the hook thread's requests go to; set only while no hook thread runs.
void SetHookSideLink(LoaderLink* link);
void ForgetHookSideForeground();
// The pause chord, and the pause ended without a word.
void SetHookSidePauseChord(KeyChord chord);
// At the library's unload, while no hook thread runs.
void ReleaseHookSide();

// --- the launches handed to the service (LaunchQueue.cpp) ---
// On the hook thread: copies a launch mapping's targets into the queue; false when the queue
// is full (the service takes none) or memory ran out, which the queue counts for the service
// to tell. Never waits but for the lock, which the service thread holds for one copy.
bool PushLaunch(const ChordTargets& launch);
// At the library's unload.
void ReleaseLaunches();

// --- watchdog thread (WatchdogThread.cpp), called on the service thread ---
// Without the watchdog the hook works as before; it only is not watched.
void StartWatchdogThread(DWORD hookThreadId);
void StopWatchdogThread();
// The watchdog's window, while it runs.
HWND WatchWindow();

}  // namespace keyhook
