// The bar arithmetic of the progress window.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "kfspbar/BarMath.h"

namespace kfspbar {
namespace {

struct OffsetCase {
  int32_t part, position, total;
  int64_t offset;
};

TEST(BarMath, SectionOffsetRoundsHalvesToEven) {
  const OffsetCase cases[] = {
      {5, 51, 101, 3},                   // 2.52...
      {5, 1, 2, 2},                      // 2.5 goes down to the even 2
      {3, 1, 2, 2},                      // 1.5 goes up to the even 2
      {1, 1, 2, 0},                      // 0.5 goes down to 0
      {5, -1, 2, -2},                    // -2.5 goes to -2
      {20, 7, 7, 20},                    // position equal to total: the whole part
      {0, 9, 10, 0},                     // a part of 0 never moves
      {5, 3, 0, 0},                      // no total
      {5, 3, -4, 0},                     // negative total
      {2, INT_MAX / 2 + 1, 1, INT_MIN},  // the product wraps like a 32-bit one
  };
  for (const OffsetCase& c : cases) {
    EXPECT_EQ(SectionOffset(c.part, c.position, c.total), c.offset)
        << c.part << " * " << c.position << " / " << c.total;
  }
}

// A call on the bar: a section start when total is unset, else progress.
struct Step {
  int32_t partOrPosition;
  int32_t total = -99;
};

struct BarCase {
  const char* name;
  std::vector<Step> steps;
  int32_t position;
};

TEST(BarMath, SectionsAndProgressMoveTheBar) {
  constexpr int32_t kSection = -99;
  static_assert(kSection == Step{}.total);
  const BarCase cases[] = {
      {"first section leaves the bar at 0", {{5}}, 0},
      {"worked example: mount after parse", {{5}, {5}}, 5},
      {"worked example: progress 51 of 101", {{5}, {5}, {51, 101}}, 8},
      {"next section ends the last whatever the progress", {{5}, {5}, {51, 101}, {5}}, 10},
      {"next section after no progress", {{5}, {5}, {0, 10}, {5}}, 10},
      {"total 0 stands at the start", {{5}, {20}, {7, 0}}, 5},
      {"position equal to total stands at the end", {{5}, {20}, {9, 9}}, 25},
      {"progress before any section stays at 0", {{3, 4}}, 0},
      {"parts over 100 hold the bar at its end", {{60}, {60}, {0}}, 100},
      {"progress past the end is held at 100", {{90}, {50}, {1, 1}}, 100},
      {"a negative part is held at 0", {{-30}, {5}}, 0},
      {"position past the total runs past the part", {{5}, {10}, {3, 1}}, 35},
  };
  for (const BarCase& c : cases) {
    TBar bar;
    for (const Step& step : c.steps) {
      if (step.total == kSection)
        bar.StartSection(step.partOrPosition);
      else
        bar.Progress(step.partOrPosition, step.total);
    }
    EXPECT_EQ(bar.Position(), c.position) << c.name;
  }
}

}  // namespace
}  // namespace kfspbar
