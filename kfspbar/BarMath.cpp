#include "kfspbar/BarMath.h"

#include <algorithm>
#include <cmath>

namespace kfspbar {
namespace {

// The bar control holds its position within its range.
int32_t KeepInRange(int64_t position) {
  return static_cast<int32_t>(std::clamp<int64_t>(position, kBarMinimum, kBarMaximum));
}

// The product wraps around like a plain 32-bit multiplication would.
int32_t WrappingProduct(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) * b));
}

// Rounds to the nearest integer, halves to the even neighbour, whatever
// rounding mode the host has set.
double RoundHalfToEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace

int64_t SectionOffset(int32_t part, int32_t position, int32_t total) {
  if (total <= 0) return 0;
  const double quotient = static_cast<double>(WrappingProduct(part, position)) / total;
  return static_cast<int64_t>(RoundHalfToEven(quotient));
}

int32_t TBar::StartSection(int32_t part) {
  position_ = KeepInRange(static_cast<int64_t>(sectionStart_) + sectionPart_);
  sectionStart_ = position_;
  sectionPart_ = part;
  return position_;
}

int32_t TBar::Progress(int32_t position, int32_t total) {
  position_ = KeepInRange(sectionStart_ + SectionOffset(sectionPart_, position, total));
  return position_;
}

}  // namespace kfspbar
