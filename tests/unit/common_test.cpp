// Number texts, disk-pattern matching and path-character escaping.
#include <gtest/gtest.h>

#include "common/StrUtil.h"
#include "common/Texts.h"
#include "common/Wildcard.h"

namespace kfs {
namespace {

struct NumberCase {
  const char* text;
  std::optional<int32_t> value;
};

TEST(NumberTextTest, ReadsDecimalAndHexadecimalFormsOnly) {
  const NumberCase cases[] = {
      {"0", 0},          {"  42", 42},          {"-17", -17},         {"+5", 5},
      {"2147483647", 2147483647},               {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},             {"$FF", 255},         {"x1f", 31},
      {"X1F", 31},       {"0x10", 16},          {"0XaB", 171},        {"$FFFFFFFF", -1},
      {"$100000000", std::nullopt},             {"-$10", -16},        {"", std::nullopt},
      {"12a", std::nullopt},                    {"0x", std::nullopt}, {"5 ", std::nullopt},
      {"\t5", std::nullopt},                    {"1e3", std::nullopt},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(ParseNumberText(c.text), c.value) << c.text;
}

TEST(WildcardTest, MatchesWholeNameIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } const cases[] = {
      {"*", "anything", true},      {"*.dat", "A.DAT", true},  {"*.dat", "a.data", false},
      {"?.dat", "ab.dat", false},   {"a?c", "AbC", true},      {"*a*b*", "xxaxxbxx", true},
      {"*a*b*", "xxbxxaxx", false}, {"", "", true},            {"", "a", false},
      {"**", "", true},             {".*", ".hidden", true},   {"a*", "b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(WildcardTest, ManyStarsStayFast) {
  const std::string name(5000, 'a');
  EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*b", name));
}

TEST(TextsTest, EscapesAndUnescapesInTableOrder) {
  EXPECT_EQ(EscapePathChars("data/cmn\\x:y"), "data[slash]cmn[backslash]x[colon]y");
  EXPECT_EQ(UnescapePathChars("data[slash]cmn[slash]file.o"), "data/cmn/file.o");
  EXPECT_EQ(UnescapePathChars("[SLASH]"), "[SLASH]");
  EXPECT_EQ(UnescapePathChars(EscapePathChars("a/b\\c:d")), "a/b\\c:d");
}

TEST(StrUtilTest, TrimRemovesControlCharactersAtBothEnds) {
  EXPECT_EQ(Trim("\t\r\n  a b \x01"), "a b");
  EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(Trim("   "), "");
}

}  // namespace
}  // namespace kfs
