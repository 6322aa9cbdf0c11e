// The progress window on a real X server: where it stands, its outline, the
// fill of its bar and its labels, read back from the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kfspbar/Panel.h"
#include "tests/kfspbar/LibraryCalls.h"
#include "tests/kfspbar/XvfbServer.h"

// Xlib's macros would clash with the test framework's names: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kfspbar {
namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// The same green is painted on the root window in SetUpTestSuite.
constexpr TColour kDesktop{0, 255, 0};
// Computed once at static initialisation; on 1024 by 768 this is (331, 351).
const TRect kPlace = CentredPanel(0, 0, kScreenWidth, kScreenHeight);

// The whole screen as it is now.
class Screenshot {
 public:
  // Grabs every pixel of the root window at once; the deleter frees it, and unique_ptr lets Shot
  // return a Screenshot by value.
  explicit Screenshot(Display* display)
      : image_(XGetImage(display, DefaultRootWindow(display), 0, 0, kScreenWidth, kScreenHeight,
                         AllPlanes, ZPixmap),
               [](XImage* image) { XDestroyImage(image); }) {}

  TColour At(int x, int y) const {
    // Reads red, green and blue from bits 16 to 23, 8 to 15 and 0 to 7, which fits the 24-bit
    // screen the server is started with.
    const unsigned long pixel = XGetPixel(image_.get(), x, y);
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
            static_cast<uint8_t>(pixel)};
  }
  // Screen pixel at a point of the panel.
  TColour Panel(int x, int y) const { return At(kPlace.Left + x, kPlace.Top + y); }

  // area is in panel coordinates; every pixel in it is tested once against the predicate.
  template <typename Predicate>
  int Count(TRect area, Predicate wanted) const {
    int count = 0;
    for (int y = area.Top; y < area.Top + area.Height; ++y)
      for (int x = area.Left; x < area.Left + area.Width; ++x) count += wanted(Panel(x, y)) ? 1 : 0;
    return count;
  }

 private:
  std::unique_ptr<XImage, void (*)(XImage*)> image_;
};

bool IsDark(TColour c) {
  // Each channel must be below 110, which covers black text and its darker antialiased edge.
  return c.Red < 110 && c.Green < 110 && c.Blue < 110;
}
// Silver text on white: grey, from the text colour up to the antialiased edge.
bool IsSilver(TColour c) {
  // Equal channels keep out tinted pixels; the range 150 to 230 keeps out both dark text and the
  // white fill.
  return c.Red == c.Green && c.Green == c.Blue && c.Red >= 150 && c.Red <= 230;
}

class X11WindowTest : public ::testing::Test {
 protected:
  // One server serves the whole suite. Any failure here leaves display_ null, so every test skips
  // in SetUp instead of failing.
  static void SetUpTestSuite() {
    server_ = new test::XvfbServer;
    if (!server_->Start(kScreenWidth, kScreenHeight)) return;
    // DISPLAY is set before the library is loaded, so the library's own connection goes to this
    // server.
    setenv("DISPLAY", server_->Display().c_str(), 1);
    display_ = XOpenDisplay(server_->Display().c_str());
    if (!display_) return;
    // A plain desktop colour shows where the panel is see-through.
    const Window root = DefaultRootWindow(display_);
    XSetWindowBackground(display_, root, 0x00ff00);
    XClearWindow(display_, root);
    // XSync waits until the server has painted the background, so no screenshot sees an unpainted
    // root.
    XSync(display_, False);
    loadError_ = test::LoadLibraryCalls(calls_);
  }
  static void TearDownTestSuite() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    // Deleting the server stops Xvfb.
    delete server_;  // the library's own connection is not used after this
  }
  void SetUp() override {
    if (!display_) GTEST_SKIP() << "no Xvfb to draw on";
    ASSERT_EQ(loadError_, "");
  }
  void TearDown() override {
    // opened_ is set by Section and Progress, so Close runs only when a call may have opened the
    // window; tests that close it themselves clear the flag.
    if (display_ && opened_) calls_.Close();
  }

  void Section(const char* text, int32_t part) {
    opened_ = true;
    calls_.SetSection(text, part, 0);
  }
  void Progress(int32_t position, int32_t total) {
    opened_ = true;
    calls_.SetProgress(position, total);
  }
  Screenshot Shot() const {
    // XSync makes the server finish all earlier drawing requests before the screen is read.
    XSync(display_, False);
    return Screenshot(display_);
  }
  // The top-level window with the given title, or 0.
  Window FindWindow(const std::string& title) const;
  bool HasStayOnTopState(Window window) const;

  static test::XvfbServer* server_;
  static Display* display_;
  static test::TLibraryCalls calls_;
  static std::string loadError_;
  // Per-test state; the suite-wide members are the static ones above.
  bool opened_ = false;
};

test::XvfbServer* X11WindowTest::server_ = nullptr;
Display* X11WindowTest::display_ = nullptr;
test::TLibraryCalls X11WindowTest::calls_;
std::string X11WindowTest::loadError_;

Window X11WindowTest::FindWindow(const std::string& title) const {
  Window root = 0, parent = 0, found = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
  // Only direct children of the root are searched, and the search stops at the first one whose
  // name matches.
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    // The name is freed whether or not it matches.
    if (XFetchName(display_, children[i], &name) && name && title == name) found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

bool X11WindowTest::HasStayOnTopState(Window window) const {
  const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
  const Atom above = XInternAtom(display_, "_NET_WM_STATE_ABOVE", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // Reads at most 16 atoms without deleting the property; when the property is missing, count
  // stays 0 and the answer is false.
  XGetWindowProperty(display_, window, state, 0, 16, False, XA_ATOM, &type, &format, &count,
                     &remaining, &data);
  bool found = false;
  for (unsigned long i = 0; i < count; ++i) found |= reinterpret_cast<Atom*>(data)[i] == above;
  if (data) XFree(data);
  return found;
}

TEST_F(X11WindowTest, StandsCentredAboveOthersWithARoundedOutline) {
  calls_.SetTitle("KIVOFS Working...");
  // No window with this title exists before the first section.
  EXPECT_EQ(FindWindow("KIVOFS Working..."), 0u) << "hidden until the first section";
  Section("Reading KIVO files...", 5);

  const Window window = FindWindow("KIVOFS Working...");
  ASSERT_NE(window, 0u);
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, window, &attributes);
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(attributes.x, kPlace.Left);
  EXPECT_EQ(attributes.y, kPlace.Top);
  EXPECT_EQ(attributes.width, kPanelWidth);
  EXPECT_EQ(attributes.height, kPanelHeight);
  EXPECT_TRUE(HasStayOnTopState(window));

  const Screenshot shot = Shot();
  const int right = kPanelWidth - 1, bottom = kPanelHeight - 1, middle = kPanelHeight / 2;
  // The four corners are cut away by the rounding, and -1 and kPanelWidth lie just outside the
  // panel at mid-height.
  for (const auto& [x, y] : {std::pair{0, 0},
                             {right, 0},
                             {0, bottom},
                             {right, bottom},
                             {-1, middle},
                             {kPanelWidth, middle}})
    EXPECT_EQ(shot.Panel(x, y), kDesktop) << "see-through at " << x << "," << y;
  for (const auto& [x, y] : {std::pair{0, middle}, {right, middle}, {180, 0}, {180, bottom}})
    EXPECT_EQ(shot.Panel(x, y), kPanelOutline) << "outline at " << x << "," << y;
  // Two pixels in from the left edge, the panel is already inside its outline.
  EXPECT_EQ(shot.Panel(2, middle), kPanelFill);

  calls_.Close();
  opened_ = false;
  // After close this point inside the panel must show the desktop again.
  EXPECT_EQ(Shot().Panel(180, 3), kDesktop) << "gone after close";
  EXPECT_EQ(FindWindow("KIVOFS Working..."), 0u);
}

struct FillCase {
  const char* name;
  // In "full", the sections of 60 and 60 carry the bar to 120, which is held at 100, and the
  // section of part 0 keeps it there.
  std::vector<std::pair<int32_t, int32_t>> calls;  // (part, -1) starts a section
  int32_t percent;
};

TEST_F(X11WindowTest, BarFillsToItsPosition) {
  const FillCase cases[] = {
      {"first section", {{5, -1}}, 0},
      {"progress before any section shows the window at 0", {{3, 4}}, 0},
      {"worked example", {{5, -1}, {5, -1}, {51, 101}}, 8},
      {"half of a large section", {{40, -1}, {50, -1}, {1, 2}}, 65},
      {"full", {{60, -1}, {60, -1}, {0, -1}}, 100},
  };
  // A one-pixel row through the middle of the bar, kept clear of its edges.
  const TRect inner{kBarRect.Left, kBarRect.Top + kBarRect.Height / 2, kBarRect.Width, 1};
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [first, second] : c.calls) {
      if (second == -1)
        Section("Working", first);
      else
        Progress(first, second);
    }
    const int filled = Shot().Count(inner, [](TColour p) { return p == kBarFillColour; });
    // The expected count is the bar width times the percentage, allowing 3 pixels for the bar's
    // edges and rounding.
    EXPECT_NEAR(filled, kBarRect.Width * c.percent / 100, 3);
    // Each case closes the window so that the next one starts again from a bar at 0.
    calls_.Close();
    opened_ = false;
  }
}

TEST_F(X11WindowTest, LabelsShowTheVersionAndTheSection) {
  const TRect sectionArea = kSectionLineRect;
  Section("", 5);
  // An empty section text must draw no dark pixels at all.
  EXPECT_EQ(Shot().Count(sectionArea, IsDark), 0) << "an empty section shows no text";

  calls_.SetVersion(1, 2, 3, "beta");
  Section("Reading KIVO files...", 5);
  const Screenshot shot = Shot();
  EXPECT_GT(shot.Count(sectionArea, IsDark), 40);
  // A strip starting 90 pixels right of the section text's start and 60 wide catches a text cut
  // short at its beginning.
  const TRect farRight{sectionArea.Left + 90, sectionArea.Top, 60, sectionArea.Height};
  EXPECT_GT(shot.Count(farRight, IsDark), 5) << "the whole text, not just its start";
  EXPECT_GT(shot.Count(kProgramLineRect, IsSilver), 40);
  // The program line is drawn in silver, so none of its pixels count as dark.
  EXPECT_EQ(shot.Count(kProgramLineRect, IsDark), 0);

  Section("", 5);
  // A later empty section must paint over the earlier text, not leave it in place.
  EXPECT_EQ(Shot().Count(sectionArea, IsDark), 0) << "the old text is painted over";
}

}  // namespace
}  // namespace kfspbar
