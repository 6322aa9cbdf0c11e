// The Windows library: its exports, and the panel it makes as the window
// system reports it (style, place, colour key, controls and their state).
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <string>

#include "kfspbar/Panel.h"
#include "tests/kfspbar/LibraryCalls.h"

namespace kfspbar {
namespace {

TEST(Win32Library, ExportsEveryEntryByNameAndOrdinal) {
  HMODULE library = LoadLibraryA(test::BuiltLibraryPath().c_str());
  ASSERT_NE(library, nullptr);
  // Ordinals 1 to 5 must give the same function as the matching name.
  const std::pair<int, const char*> exports[] = {
      {1, "close"}, {2, "setVersion"}, {3, "setTitle"}, {4, "setProgress"}, {5, "setSection"}};
  for (const auto& [ordinal, name] : exports) {
    const FARPROC byName = GetProcAddress(library, name);
    EXPECT_NE(byName, nullptr) << name;
    EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCEA(ordinal)), byName) << name;
  }
  FreeLibrary(library);
}

// Why this process cannot make windows (a Wine without display cannot), or
// "" when it can.
std::string WhyNoWindows() {
  // A 1 by 1 hidden popup of the system STATIC class is a cheap probe; it is destroyed at once.
  HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (!probe)
    return "no desktop to create windows on (CreateWindowEx failed with error " +
           std::to_string(GetLastError()) + "; under Wine run the tests with xvfb-run)";
  DestroyWindow(probe);
  return "";
}

RECT ChildRect(HWND parent, HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  // With two points, both corners of the rectangle are mapped from screen coordinates to the
  // parent's client area.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void ExpectPlacedAt(HWND parent, int id, TRect expected) {
  const RECT rect = ChildRect(parent, GetDlgItem(parent, id));
  EXPECT_EQ(rect.left, expected.Left) << "control " << id;
  EXPECT_EQ(rect.top, expected.Top) << "control " << id;
  EXPECT_EQ(rect.right - rect.left, expected.Width) << "control " << id;
  EXPECT_EQ(rect.bottom - rect.top, expected.Height) << "control " << id;
}

std::string TextOf(HWND window) {
  char text[256] = {};
  // Longer texts are cut to 255 characters.
  GetWindowTextA(window, text, sizeof text);
  return text;
}

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ctest entry of these tests reports itself as skipped then.
    if (const std::string why = WhyNoWindows(); !why.empty()) GTEST_SKIP() << why;
    // The library is loaded only after the skip check, so an environment with no desktop never
    // loads it.
    ASSERT_EQ(test::LoadLibraryCalls(calls_), "");
  }
  test::TLibraryCalls calls_;
};

TEST_F(Win32WindowTest, PanelIsAKeyedTopmostPopupWithItsControls) {
  calls_.SetTitle("KIVOFS Working...");
  // The panel is looked up by its class name and title, so SetTitle alone must create it.
  HWND panel = FindWindowA("KfsPBarPanel", "KIVOFS Working...");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(IsWindowVisible(panel)) << "hidden until the first section";

  calls_.SetVersion(1, 2, 3, "beta");
  calls_.SetSection("Initalizing...", 5, 0);
  calls_.SetSection("Rebuilding kivo.fat && .bh files...", 5, 0);
  calls_.SetProgress(51, 101);
  EXPECT_TRUE(IsWindowVisible(panel));

  RECT client{}, outer{};
  GetClientRect(panel, &client);
  GetWindowRect(panel, &outer);
  EXPECT_EQ(client.right, kPanelWidth);
  EXPECT_EQ(client.bottom, kPanelHeight);
  // The panel is centred on the whole virtual desktop, which spans every monitor, not just the
  // primary one.
  const TRect centred =
      CentredPanel(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                   GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_EQ(outer.left, centred.Left);
  EXPECT_EQ(outer.top, centred.Top);

  const LONG style = GetWindowLongA(panel, GWL_STYLE);
  const LONG exStyle = GetWindowLongA(panel, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  // None of the frame styles may be set, so the client area and the window area coincide.
  EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME));
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(exStyle & WS_EX_LAYERED);
  COLORREF key = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(panel, &key, nullptr, &flags));
  // The colour key is the same purple that the panel tests use as their transparent key.
  EXPECT_EQ(key, RGB(128, 0, 128));
  EXPECT_TRUE(flags & LWA_COLORKEY);

  HWND bar = GetDlgItem(panel, 3);
  char barClass[64] = {};
  GetClassNameA(bar, barClass, sizeof barClass);
  EXPECT_STREQ(barClass, "msctls_progress32");
  // Position 8 is the worked example: 5 from the second section plus 3 for 51 of 101.
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 8);
  // TRUE asks for the low limit and FALSE for the high one, so the range is 0 to 100.
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100);
  ExpectPlacedAt(panel, 3, kBarRect);
  ExpectPlacedAt(panel, 1, kSectionLineRect);
  ExpectPlacedAt(panel, 2, kProgramLineRect);
  // The label control shows "&&" as one ampersand itself.
  EXPECT_EQ(TextOf(GetDlgItem(panel, 1)), "Rebuilding kivo.fat && .bh files...");
  const std::string programLine = TextOf(GetDlgItem(panel, 2));
  EXPECT_EQ(programLine.rfind("kivoFS v.1.2.3 ", 0), 0u) << programLine;
  EXPECT_EQ(programLine.find("beta"), std::string::npos);

  calls_.Close();
  // Close has to destroy the window, not merely hide it.
  EXPECT_FALSE(IsWindow(panel));
}

}  // namespace
}  // namespace kfspbar
