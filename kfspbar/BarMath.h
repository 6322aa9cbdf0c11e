// Where the progress bar stands: sections take consecutive shares of a bar of
// 0..100, and progress positions move the bar within the current share.
#pragma once

#include <cstdint>

namespace kfspbar {

constexpr int32_t kBarMinimum = 0;
constexpr int32_t kBarMaximum = 100;

// Offset within a section of the given part: part * position / total, the
// product taken as a 32-bit integer and the quotient rounded to the nearest
// integer, halves to the even neighbour; 0 when total <= 0.
int64_t SectionOffset(int32_t part, int32_t position, int32_t total);

class TBar {
 public:
  // Moves the bar to the end of the section that ends now and starts a new
  // one of the given part there. Returns the bar position.
  int32_t StartSection(int32_t part);
  // Places the bar position/total of the way through the current section.
  // Returns the bar position.
  int32_t Progress(int32_t position, int32_t total);

  int32_t Position() const { return position_; }

 private:
  int32_t position_ = kBarMinimum;
  int32_t sectionStart_ = 0;
  int32_t sectionPart_ = 0;
};

}  // namespace kfspbar
