// Number texts, disk-pattern matching and path-character escaping.
#include <gtest/gtest.h>

#include "common/StrUtil.h"
#include "common/Texts.h"
#include "common/Utf16Text.h"
#include "common/Wildcard.h"

namespace kfs {
namespace {

struct NumberCase {
  const char* text;
  std::optional<int32_t> value;
};

// The cases pin the accepted forms. Leading spaces are skipped but a tab or a trailing space is
// rejected. An optional sign may come before a hex prefix ("$", "x", "X", "0x" or "0X"). Hex wraps
// at 32 bits, so "$FFFFFFFF" reads as -1 while "$100000000" is rejected. A decimal text past
// INT32_MAX, such as 2147483648, is rejected rather than wrapped.
TEST(NumberTextTest, ReadsDecimalAndHexadecimalFormsOnly) {
  const NumberCase cases[] = {
      {"0", 0},
      {"  42", 42},
      {"-17", -17},
      {"+5", 5},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"$FF", 255},
      {"x1f", 31},
      {"X1F", 31},
      {"0x10", 16},
      {"0XaB", 171},
      {"$FFFFFFFF", -1},
      {"$100000000", std::nullopt},
      {"-$10", -16},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"0x", std::nullopt},
      {"5 ", std::nullopt},
      {"\t5", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(ParseNumberText(c.text), c.value) << c.text;
}

// The pattern must cover the whole name, and "?" takes exactly one character. So "?.dat" fails on
// "ab.dat", an empty pattern matches only an empty name, and "**" matches the empty name.
TEST(WildcardTest, MatchesWholeNameIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } const cases[] = {
      {"*", "anything", true},
      {"*.dat", "A.DAT", true},
      {"*.dat", "a.data", false},
      {"?.dat", "ab.dat", false},
      {"a?c", "AbC", true},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b*", "xxbxxaxx", false},
      {"", "", true},
      {"", "a", false},
      {"**", "", true},
      {".*", ".hidden", true},
      {"a*", "b", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// The pattern needs a "b" that the 5000-character name never has, so it can only fail. The test
// expects that failure within normal test time, where retrying every split point of each of the
// ten stars would not finish.
TEST(WildcardTest, ManyStarsStayFast) {
  const std::string name(5000, 'a');
  EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*b", name));
}

// Unescaping matches the bracketed names case-sensitively, so "[SLASH]" is left as it is. Escaping
// and then unescaping gives back the original text.
TEST(TextsTest, EscapesAndUnescapesInTableOrder) {
  EXPECT_EQ(EscapePathChars("data/cmn\\x:y"), "data[slash]cmn[backslash]x[colon]y");
  EXPECT_EQ(UnescapePathChars("data[slash]cmn[slash]file.o"), "data/cmn/file.o");
  EXPECT_EQ(UnescapePathChars("[SLASH]"), "[SLASH]");
  EXPECT_EQ(UnescapePathChars(EscapePathChars("a/b\\c:d")), "a/b\\c:d");
}

// Control characters such as NUL, tab, CR, LF and \x01 are stripped along with spaces, and
// all-blank input gives an empty string.
TEST(StrUtilTest, TrimRemovesControlCharactersAtBothEnds) {
  EXPECT_EQ(Trim("\t\r\n  a b \x01"), "a b");
  EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(Trim("   "), "");
}

TEST(StrUtilTest, EmptyComponentsAreDroppedAndTheRestJoinedByOneSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\\b", "a\\b"}, {"\\\\a\\\\\\b\\", "a\\b"}, {"\\\\", ""}, {"", ""},
      {"a/b", "a/b"},  // only the separator given counts
  };
  // Doubled, leading and trailing separators collapse. For example "\\\\a\\\\\\b\\" keeps only "a"
  // and "b", joined by one backslash, and a path of separators alone becomes empty.
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(WithoutEmptyComponents(path, '\\'), expected) << path;
}

TEST(Utf16TextTest, ConvertsTextWithAByteOrderMarkAndNamesTheLinesItCannotCarry) {
  struct Case {
    std::string bytes;
    std::string text;
    std::vector<int32_t> badLines;
  };
  const Case cases[] = {
      {std::string("\xFF\xFEq\0\r\0\n\0r\0", 10), "q\r\nr", {}},
      {std::string("\xFE\xFF\0a\0\r\0b", 8), "a\rb", {}},
      // A high surrogate without its low half, on line 2 after CR LF; a lone
      // low one and an odd last byte on line 3 after a CR.
      {std::string("\xFF\xFE\r\0\n\0\x00\xD8x\0\r\0\x00\xDC\x41", 15),
       "\r\n\xEF\xBF\xBDx\r\xEF\xBF\xBD\xEF\xBF\xBD",
       {2, 3}},
  };
  for (const Case& c : cases) {
    const std::optional<Utf16Conversion> converted = ConvertUtf16Text(c.bytes);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->Text, c.text);
    EXPECT_EQ(converted->LinesWithReplacements, c.badLines);
  }
  // Input without a UTF-16 byte order mark gives no conversion, and a UTF-8 mark counts as none.
  EXPECT_FALSE(ConvertUtf16Text("plain text"));
  EXPECT_FALSE(ConvertUtf16Text("\xEF\xBB\xBFutf-8"));
}

}  // namespace
}  // namespace kfs
