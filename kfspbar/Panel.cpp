/*
 * Computes the panel's looks without any toolkit: where a centred panel goes, its background as an
 * RGB image, a one-bit mask of that image's opaque pixels, and the texts its labels show.
 * PanelBackground colours each pixel through InsidePanel and OnOutline, and OpaqueMask reads that
 * image back, so the mask's opaque bits are exactly the pixels PanelBackground gave a colour other
 * than the transparent key.
 */
#include "kfspbar/Panel.h"

#include <cstdio>

namespace kfspbar {
namespace {

constexpr const char* kCredit = " (c) the kivoFS developers";

// Whether the centre of pixel (x, y) lies inside the rounded rectangle.
bool InsidePanel(int x, int y) {
  // With the 65-pixel height, kCornerDiameter is 65 / 4 = 16, so the radius is 8.
  constexpr double radius = kCornerDiameter / 2.0;
  const double px = x + 0.5;
  const double py = y + 0.5;
  // The centre is clamped into the rectangle shrunk by the radius, and the pixel is inside if it
  // lies within the radius of that point. For pixel (0, 0), the centre (0.5, 0.5) clamps to (8,
  // 8), and 7.5² + 7.5² = 112.5 > 64, so it is outside.
  const double cx = px < radius ? radius : (px > kPanelWidth - radius ? kPanelWidth - radius : px);
  const double cy =
      py < radius ? radius : (py > kPanelHeight - radius ? kPanelHeight - radius : py);
  const double dx = px - cx;
  const double dy = py - cy;
  return dx * dx + dy * dy <= radius * radius;
}

// An inside pixel with an outside neighbour (or the image edge) is outline.
bool OnOutline(int x, int y) {
  const auto outside = [](int nx, int ny) {
    return nx < 0 || ny < 0 || nx >= kPanelWidth || ny >= kPanelHeight || !InsidePanel(nx, ny);
  };
  return outside(x - 1, y) || outside(x + 1, y) || outside(x, y - 1) || outside(x, y + 1);
}

TColour BackgroundPixel(int x, int y) {
  if (!InsidePanel(x, y)) return kTransparentKey;
  return OnOutline(x, y) ? kPanelOutline : kPanelFill;
}

}  // namespace

TRect CentredPanel(int desktopLeft, int desktopTop, int desktopWidth, int desktopHeight) {
  // Integer division: a desktop 1920 wide puts the left edge at (1920 - 362) / 2 = 779. A desktop
  // smaller than the panel gives an edge before the desktop's own.
  return {desktopLeft + (desktopWidth - kPanelWidth) / 2,
          desktopTop + (desktopHeight - kPanelHeight) / 2, kPanelWidth, kPanelHeight};
}

std::vector<uint8_t> PanelBackground() {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(kPanelWidth) * kPanelHeight * 3);
  for (int y = 0; y < kPanelHeight; ++y) {
    for (int x = 0; x < kPanelWidth; ++x) {
      const TColour colour = BackgroundPixel(x, y);
      rgb.insert(rgb.end(), {colour.Red, colour.Green, colour.Blue});
    }
  }
  return rgb;
}

std::vector<uint8_t> OpaqueMask(const std::vector<uint8_t>& rgb, int width, int height) {
  // For the 362-pixel width this is 46 bytes per row; pixel x = 9 sets bit 1 of byte 1. rgb must
  // hold width * height * 3 bytes.
  const int rowBytes = (width + 7) / 8;
  std::vector<uint8_t> mask(static_cast<size_t>(rowBytes) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (TColour{pixel[0], pixel[1], pixel[2]} == kTransparentKey) continue;
      mask[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(1u << (x % 8));
    }
  }
  return mask;
}

std::string ProgramLine(int32_t major, int32_t minor, int32_t build) {
  char numbers[48];
  // Even three negative 32-bit numbers give 44 characters, so the 48-byte buffer is never cut
  // short.
  std::snprintf(numbers, sizeof numbers, "kivoFS v.%d.%d.%d", major, minor, build);
  return numbers + std::string(kCredit);
}

std::string ShownLabelText(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    // "a&&b" reads "a&b" and "&File" reads "File"; a trailing "&" has no next letter and is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

}  // namespace kfspbar
