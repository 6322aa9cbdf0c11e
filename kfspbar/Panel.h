// What the progress panel looks like, independent of the toolkit that draws
// it: the layout, the rounded outline and the texts of its labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfspbar {

struct TRect {
  int Left, Top, Width, Height;
};

constexpr int kPanelWidth = 362;
constexpr int kPanelHeight = 65;
// Diameter of the corner arcs: a quarter of the shorter side.
constexpr int kCornerDiameter = (kPanelHeight < kPanelWidth ? kPanelHeight : kPanelWidth) / 4;
constexpr TRect kProgramLineRect{8, 7, 345, 13};
constexpr TRect kBarRect{8, 25, 345, 17};
constexpr TRect kSectionLineRect{8, 46, 345, 13};
constexpr int kFontHeight = 11;

struct TColour {
  uint8_t Red, Green, Blue;
  bool operator==(const TColour&) const = default;
};

// Every pixel of this colour is see-through.
constexpr TColour kTransparentKey{128, 0, 128};
constexpr TColour kPanelFill{255, 255, 255};
constexpr TColour kPanelOutline{0, 0, 0};
constexpr TColour kProgramLineColour{192, 192, 192};
constexpr TColour kSectionLineColour{0, 0, 0};
constexpr TColour kBarFillColour{6, 176, 37};

constexpr const char* kInitialProgramLine = "kivoFS";
constexpr const char* kInitialSectionLine = "...";

// Top-left corner of a panel centred on a desktop of the given size.
TRect CentredPanel(int desktopLeft, int desktopTop, int desktopWidth, int desktopHeight);

// The panel background as packed RGB rows: a white rounded rectangle with a
// black outline, the transparent key around it.
std::vector<uint8_t> PanelBackground();
// One bit per pixel, rows padded to whole bytes, lowest bit leftmost: set
// where the RGB image is not the transparent key.
std::vector<uint8_t> OpaqueMask(const std::vector<uint8_t>& rgb, int width, int height);

// "kivoFS v.1.2.3" and the credit; the status is not shown.
std::string ProgramLine(int32_t major, int32_t minor, int32_t build);
// A label text as it reads on screen: "&&" shows one ampersand, a single "&"
// marks the next letter as a shortcut and does not show.
std::string ShownLabelText(const std::string& text);

}  // namespace kfspbar
