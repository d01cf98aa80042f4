// The editor's dialog layer against the real API: the modal loop (owner disabled, messages
// pre-translated before the dialog sees them, an end requested from a sent message), text
// exchange with the ANSI code page, and the text of the file error box.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

#include "DialogLayer.h"
#include "UiTexts.h"
#include "FileError.h"
#include "resource.h"

namespace {

constexpr UINT kProbeMessage = WM_APP + 7;

HWND MakeOwner() {
  return ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           ::GetModuleHandleW(nullptr), nullptr);
}

// Posts a message to its own dialog and ends from the pre-translate step when it comes by.
class PreTranslateProbe : public CModalDialog {
 public:
  PreTranslateProbe() : CModalDialog(IDD_SCHEME_NAME) {}
  HWND owner = nullptr;
  bool ownerEnabledDuringRun = true;
  bool reachedDialog = false;

 protected:
  BOOL OnInitDialog() override {
    ownerEnabledDuringRun = ::IsWindowEnabled(owner) != FALSE;
    ::PostMessageW(Hwnd(), kProbeMessage, 0, 0);
    return TRUE;
  }
  bool PreTranslateMessage(MSG& msg) override {
    if (msg.message == kProbeMessage) {
      EndDialog(42);
      return true;
    }
    return CModalDialog::PreTranslateMessage(msg);
  }
  bool OnMessage(UINT message, WPARAM, LPARAM, INT_PTR&) override {
    if (message == kProbeMessage) reachedDialog = true;
    return false;
  }
};

TEST(ModalDialog, DisablesItsOwnerAndPreTranslatesBeforeTheDialog) {
  const HWND owner = MakeOwner();
  ASSERT_TRUE(owner);
  PreTranslateProbe dialog;
  dialog.owner = owner;
  EXPECT_EQ(dialog.DoModal(owner), 42);
  EXPECT_FALSE(dialog.ownerEnabledDuringRun);
  EXPECT_FALSE(dialog.reachedDialog);  // consumed by the pre-translate step
  EXPECT_TRUE(::IsWindowEnabled(owner));
  EXPECT_EQ(dialog.Hwnd(), nullptr);
  EXPECT_EQ(CModalDialog::Active(), nullptr);
  ::DestroyWindow(owner);
}

// Cancelled by another thread's SendMessage while the loop waits in GetMessage, which handles
// sent messages inside: the loop must still see the end without some later posted message.
class SentCancelProbe : public CModalDialog {
 public:
  // The About box: no edit, so no caret timer that would wake the loop anyway.
  SentCancelProbe() : CModalDialog(IDD_ABOUTBOX), looping_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~SentCancelProbe() override { ::CloseHandle(looping_); }
  std::thread sender;

 protected:
  BOOL OnInitDialog() override {
    const HWND hwnd = Hwnd();
    const HANDLE looping = looping_;
    sender = std::thread([hwnd, looping] {
      if (::WaitForSingleObject(looping, 30000) == WAIT_OBJECT_0) {
        ::SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
      }
    });
    ::PostMessageW(hwnd, kProbeMessage, 0, 0);
    return TRUE;
  }
  bool PreTranslateMessage(MSG& msg) override {
    if (msg.message == kProbeMessage) {
      // Painted now, so that nothing is left to wake the loop but what the end itself posts.
      ::UpdateWindow(Hwnd());
      ::SetEvent(looping_);
      return true;
    }
    return CModalDialog::PreTranslateMessage(msg);
  }

 private:
  HANDLE looping_;
};

TEST(ModalDialog, EndsWhenTheEndComesInASentMessage) {
  SentCancelProbe dialog;
  EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
  dialog.sender.join();
}

TEST(TextExchange, AnsiAtTheBoundary) {
  EXPECT_EQ(AnsiToWide("C:\\Tools\\a.exe"), L"C:\\Tools\\a.exe");
  EXPECT_EQ(AnsiToWide(""), L"");
  bool lossy = true;
  EXPECT_EQ(WideToAnsi(L"abc.kbs", &lossy), "abc.kbs");
  EXPECT_FALSE(lossy);
  // No ANSI code page has a character for this one.
  WideToAnsi(L"a\U0001F600", &lossy);
  EXPECT_TRUE(lossy);
  // Nor a look-alike in place of a letter the code page lacks (the Devanagari A, U+0905).
  WideToAnsi(L"C:\\\u0905.exe", &lossy);
  EXPECT_TRUE(lossy);
  if (::GetACP() == 1252) {
    // Windows-1252 has no a with macron; its best fit would quietly store a plain a.
    EXPECT_EQ(WideToAnsi(L"\u0101", &lossy), "?");
    EXPECT_TRUE(lossy);
  }
}

TEST(FileErrorText, WhatWasDoneTheFileAndWhy) {
  SetProcessUiLanguage({UiLanguage::kChinese, UiLanguageSource::kCommandLine, {}});
  const std::wstring system =
      FileErrorText(L"\u4fdd\u5b58\u65b9\u6848", FileError("replace", "C:\\S\\a.kbs", ERROR_ACCESS_DENIED));
  EXPECT_EQ(system.find(L"\u4fdd\u5b58\u65b9\u6848"), 0u) << system;  // 保存方案 first
  EXPECT_NE(system.find(L"\u66ff\u6362"), std::wstring::npos) << system;  // 替换
  EXPECT_NE(system.find(L"C:\\S\\a.kbs"), std::wstring::npos) << system;
  // The system's own words, not the bare number.
  const std::size_t why = system.find(L"\u539f\u56e0\uff1a");  // 原因：
  ASSERT_NE(why, std::wstring::npos) << system;
  EXPECT_GT(system.size(), why + 3) << system;
  EXPECT_EQ(system.find(L"\u7cfb\u7edf\u9519\u8bef"), std::wstring::npos) << system;

  const std::wstring reason = FileErrorText(
      L"x", FileError("save", "a.kbs", 0,
                      "the application path is longer than 254 bytes, which a scheme file cannot hold"));
  EXPECT_NE(reason.find(L"254 \u5b57\u8282"), std::wstring::npos) << reason;  // 254 字节

  const std::wstring unknown = FileErrorText(L"x", FileError("write", "b.kbs", 0, "disk on fire"));
  EXPECT_NE(unknown.find(L"disk on fire"), std::wstring::npos) << unknown;

  // The same parts in English, the reason in the scheme code's own words.
  SetProcessUiLanguage({UiLanguage::kEnglish, UiLanguageSource::kCommandLine, {}});
  const std::wstring english =
      FileErrorText(L"Saving the scheme", FileError("replace", "C:\\S\\a.kbs", ERROR_ACCESS_DENIED));
  EXPECT_EQ(english.find(L"Saving the scheme failed: the file could not be replaced."), 0u) << english;
  EXPECT_NE(english.find(L"File: C:\\S\\a.kbs\nReason: "), std::wstring::npos) << english;
  EXPECT_EQ(english.find(L"system error"), std::wstring::npos) << english;
  const std::wstring tooLong = FileErrorText(
      L"x", FileError("save", "a.kbs", 0,
                      "the application path is longer than 254 bytes, which a scheme file cannot hold"));
  EXPECT_NE(tooLong.find(L"longer than 254 bytes"), std::wstring::npos) << tooLong;
}

}  // namespace
