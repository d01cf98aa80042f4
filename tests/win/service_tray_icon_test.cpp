// The tray icon's pictures as the service loads them from its resources (linked into this
// program too): the small image of each, and what each shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ShellNotifyIcon.h"
#include "resource.h"

namespace {

struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;  // rows top to bottom, 0 where the mask is transparent
};

// What the icon draws over a background of an unlikely colour.
Pixels Draw(HICON icon, int size) {
  constexpr std::uint32_t kBackground = 0x00123456;
  Pixels out;
  out.width = out.height = size;
  // The 32-bit top-down DIB of the e2e screen capture (service_e2e_support.cpp): a unit test
  // links none of the e2e support, and the two differ in what they copy into it.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = size;
  bi.bmiHeader.biHeight = -size;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  auto* px = static_cast<std::uint32_t*>(bits);
  for (int i = 0; i < size * size; ++i) px[i] = kBackground;
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  GdiFlush();
  for (int i = 0; i < size * size; ++i) {
    out.argb.push_back(px[i] == kBackground ? 0 : (px[i] & 0x00FFFFFF));
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

int Count(const Pixels& p, std::uint32_t rgb) {
  int n = 0;
  for (std::uint32_t v : p.argb) n += v == rgb;
  return n;
}

TEST(TrayPictures, EachIsTheSmallImageLoadedOnceAndShowsItsColour) {
  const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  constexpr std::uint32_t kGreen = 0x00FF00, kMagenta = 0xFF00FF, kGrey = 0x808080;
  constexpr std::uint32_t kYellow = 0xFFFF00;  // the pause sign
  struct Case {
    WORD id;
    std::uint32_t fill;
    bool pauseSign;
  };
  CShellNotifyIcon tray;  // never attached: no shell call
  for (Case c : {Case{IDI_IDLE, kGreen, false}, Case{IDI_REPLAY, kMagenta, false},
                 Case{IDI_STOPPED, kGrey, false}, Case{IDI_PAUSED, kGrey, true}}) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(tray.SetIcon(c.id));
    HICON icon = static_cast<HICON>(const_cast<void*>(tray.Model().Icon()));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmMask, sizeof bm, &bm);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // The mask of a colour icon has the image's own height; the large image would be 32.
    EXPECT_EQ(bm.bmWidth, cx);
    EXPECT_EQ(bm.bmHeight, cy);

    const Pixels p = Draw(icon, cx);
    EXPECT_GT(Count(p, c.fill), cx * cy / 8) << "the letter's fill";
    for (std::uint32_t other : {kGreen, kMagenta, kGrey}) {
      if (other != c.fill) {
        EXPECT_EQ(Count(p, other), 0) << std::hex << other;
      }
    }
    // Paused is no stopped: the sign tells them apart in the notification area.
    EXPECT_EQ(Count(p, kYellow) > cx * cy / 16, c.pauseSign);

    // Switching back and forth between pictures loads nothing anew.
    ASSERT_TRUE(tray.SetIcon(c.id));
    EXPECT_EQ(tray.Model().Icon(), icon);
  }
}

}  // namespace
