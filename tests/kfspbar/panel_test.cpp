// The toolkit-free parts of the panel: placement, outline, texts.
#include "kfspbar/Panel.h"

#include <gtest/gtest.h>

namespace kfspbar {
namespace {

// Pixels are row-major with 3 bytes each (red, green, blue) and kPanelWidth pixels a row, so (2,1)
// starts at byte (kPanelWidth + 2) * 3.
TColour PixelAt(const std::vector<uint8_t>& rgb, int x, int y) {
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * kPanelWidth + x) * 3];
  return {p[0], p[1], p[2]};
}

// Each row is padded to whole bytes, and pixel x is bit x % 8 of byte x / 8; a width of 3 takes
// one byte a row.
bool MaskBit(const std::vector<uint8_t>& mask, int width, int x, int y) {
  return (mask[static_cast<size_t>(y) * ((width + 7) / 8) + x / 8] >> (x % 8)) & 1;
}

TEST(Panel, IsCentredOnTheDesktop) {
  // A panel of 362 by 65 on 1024 by 768 starts at (1024 - 362) / 2 = 331 and at (768 - 65) / 2 =
  // 351.5, which rounds down to 351.
  const TRect onXvfb = CentredPanel(0, 0, 1024, 768);
  EXPECT_EQ(onXvfb.Left, 331);
  EXPECT_EQ(onXvfb.Top, 351);
  EXPECT_EQ(onXvfb.Width, 362);
  EXPECT_EQ(onXvfb.Height, 65);
  // The offset of the desktop is added: -1920 + (3840 - 362) / 2 = -181, and (1080 - 65) / 2 gives
  // 507.
  const TRect twoScreens = CentredPanel(-1920, 0, 3840, 1080);
  EXPECT_EQ(twoScreens.Left, -181);
  EXPECT_EQ(twoScreens.Top, 507);
}

TEST(Panel, BackgroundIsARoundedRectangleInTheTransparentKey) {
  const std::vector<uint8_t> rgb = PanelBackground();
  ASSERT_EQ(rgb.size(), static_cast<size_t>(kPanelWidth) * kPanelHeight * 3);
  const int right = kPanelWidth - 1;
  const int bottom = kPanelHeight - 1;
  for (const auto& [x, y] : {std::pair{0, 0}, {right, 0}, {0, bottom}, {right, bottom}, {1, 1}})
    EXPECT_EQ(PixelAt(rgb, x, y), kTransparentKey) << x << "," << y;
  for (const auto& [x, y] : {std::pair{0, 32}, {right, 32}, {180, 0}, {180, bottom}, {2, 2}})
    EXPECT_EQ(PixelAt(rgb, x, y), kPanelOutline) << x << "," << y;
  for (const auto& [x, y] : {std::pair{1, 32}, {180, 32}, {3, 3}, {right - 1, bottom - 8}})
    EXPECT_EQ(PixelAt(rgb, x, y), kPanelFill) << x << "," << y;
}

TEST(Panel, OpaqueMaskKeysOutThePurplePixels) {
  const std::vector<uint8_t> rgb = PanelBackground();
  const std::vector<uint8_t> mask = OpaqueMask(rgb, kPanelWidth, kPanelHeight);
  ASSERT_EQ(mask.size(), static_cast<size_t>((kPanelWidth + 7) / 8) * kPanelHeight);
  for (int y = 0; y < kPanelHeight; ++y) {
    for (int x = 0; x < kPanelWidth; ++x) {
      ASSERT_EQ(MaskBit(mask, kPanelWidth, x, y), !(PixelAt(rgb, x, y) == kTransparentKey))
          << x << "," << y;
    }
  }
  // Bit order: lowest bit leftmost, each row starts on a new byte.
  const std::vector<uint8_t> tiny = {128, 0, 128, 1,   2, 3,   128, 0, 128,  // key, paint, key
                                     9,   9, 9,   128, 0, 128, 7,   7, 7};
  // Row 0 is key, paint, key, so only bit 1 is set; row 1 is paint, key, paint, which sets bits 0
  // and 2.
  EXPECT_EQ(OpaqueMask(tiny, 3, 2), (std::vector<uint8_t>{0b010, 0b101}));
}

TEST(Panel, ProgramLineShowsTheVersionButNotTheStatus) {
  // rfind with start 0 tests only for the prefix; whatever follows the space is not checked here.
  EXPECT_EQ(ProgramLine(1, 2, 3).rfind("kivoFS v.1.2.3 ", 0), 0u);
  EXPECT_EQ(ProgramLine(-1, 0, 2147483647).rfind("kivoFS v.-1.0.2147483647 ", 0), 0u);
}

TEST(Panel, LabelTextsReadLikeShortcutLabels) {
  const std::pair<std::string, std::string> cases[] = {
      {"Rebuilding kivo.fat && .bh files...", "Rebuilding kivo.fat & .bh files..."},
      {"&Load", "Load"},
      {"a&&&b", "a&b"},
      {"ends with &", "ends with &"},
      {"", ""},
  };
  // A doubled ampersand shows as one, a single one before a character is dropped, and a trailing
  // one stays.
  for (const auto& [written, shown] : cases) EXPECT_EQ(ShownLabelText(written), shown) << written;
}

}  // namespace
}  // namespace kfspbar
