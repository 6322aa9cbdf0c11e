// File masks with sets, as task names and FAT exception rules use them.
#include <gtest/gtest.h>

#include "common/Error.h"
#include "common/FileMask.h"

namespace kfs {
namespace {

// Matching is case-blind and a star also crosses slashes. "[slash]" is a set of the letters s, l,
// a and h, so it cannot match "/". A trailing "-" in a set is literal.
TEST(FileMaskTest, MatchesWholeNamesWithStarsQuestionMarksAndSets) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } const cases[] = {
      {"*.o", "data/cmn/x.o", true},           {"*.o", "x.obj", false},
      {"m228__*.o", "M228__HEAD.O", true},     {"m228__morph_target.o", "m228__morph_target.o", true},
      {"event*_script.bin", "event12_script.bin", true}, {"?.fsh", "ab.fsh", false},
      {"[abc]x", "Bx", true},                  {"[a-f]1", "g1", false},
      {"[!a-f]1", "g1", true},                 {"[!a-f]1", "C1", false},
      {"data[slash]*.o", "datas1.o", true},    {"data[slash]*.o", "data/1.o", false},
      {"*", "", true},                         {"a*b*c", "abxbxc", true},
      {"a*b*c", "abxbxcd", false},             {"[a-]x", "-x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.mask << " vs " << c.name;
}

TEST(FileMaskTest, UnclosedSetIsAnInvalidMask) {
  try {
    MatchesMask("x", "ab[cd");
    FAIL() << "no error";
  } catch (const KfsError& error) {
    // The position 3 is the one-based place of the '[' left open.
    EXPECT_STREQ(error.what(), "'ab[cd' is an invalid mask at (3)");
  }
}

TEST(FileMaskTest, LongNamesAgainstManyStarsStayFast) {
  // The name has no 'b', so every placement of the eight stars fails. A matcher that retried each
  // split would not finish here in reasonable time.
  EXPECT_FALSE(MatchesMask(std::string(20000, 'a'), "*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
}  // namespace kfs
