// Taking script text apart: items, arguments, braced values and lines.
#include <gtest/gtest.h>

#include "script/ScriptText.h"

namespace kfs {
namespace {

using Items = std::vector<std::string>;

struct SplitCase {
  std::string text;
  std::string separators;
  std::string blanks;
  Items expected;
};

TEST(SplitItemsTest, CutsAtSeparatorsAndLineBreaksOutsideQuotes) {
  const SplitCase cases[] = {
      {"a,b,c", ",", "", {"a", "b", "c"}},
      {"a,,b", ",", "", {"a", "b"}},        // empty items are dropped
      {"a, ,b", ",", "", {"a", " ", "b"}},  // a blank item is kept
      {",a,", ",", "", {"a"}},
      {"", ",", "", {}},
      {"  a , b", ",", " ", {"a ", "b"}},       // blanks skipped only at item start
      {"a\r\nb\rc", ",", "", {"a", "b", "c"}},  // CR and LF always end an item
      {"'a,b',c", ",", "", {"'a,b'", "c"}},     // quotes stay in the item
      {"x\"a,b\"y,c", ",", "", {"x\"a,b\"y", "c"}},
      {"'a\"b',c", ",", "", {"'a\"b'", "c"}},  // the other quote character is plain
      {"'a,b", ",", "", {"'a,b"}},             // an open quote runs to the end
      {"'a\nb',c", ",", "", {"'a\nb'", "c"}},  // line breaks belong to a quote
      {"string{abc}", "{}", " ", {"string", "abc"}},
      {"a:b:c", ":", "", {"a", "b", "c"}},
  };
  for (const SplitCase& c : cases)
    EXPECT_EQ(SplitItems(c.text, c.separators, c.blanks), c.expected) << c.text;
}

TEST(SplitItemsTest, BinaryBytesAndLongTextsAreOrdinaryCharacters) {
  const std::string binary("\x00\x01\xff,\x7f", 5);
  EXPECT_EQ(SplitItems(binary, ",", ""), (Items{std::string("\x00\x01\xff", 3), "\x7f"}));
  const std::string longItem(1 << 20, 'x');
  EXPECT_EQ(SplitItems(longItem + "," + longItem, ",", ""), (Items{longItem, longItem}));
}

TEST(SplitArgsTest, TrimsItemsAndAlwaysGivesFive) {
  EXPECT_EQ(SplitArgs(" a , b ", ','), (Items{"a", "b", "", "", ""}));
  EXPECT_EQ(SplitArgs("1,2,3,4,5,6", ','), (Items{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(SplitArgs("a, ,b", ','), (Items{"a", "", "b", "", ""}));
  EXPECT_EQ(SplitArgs("HKEY_CURRENT_USER:Software\\A B:v", ':'),
            (Items{"HKEY_CURRENT_USER", "Software\\A B", "v", "", ""}));
}

TEST(BracedContentTest, GivesTheTextBetweenTheBracesOfExactlyTwoItems) {
  const std::pair<std::string, std::string> cases[] = {
      {"string{abc}", "abc"}, {"string{ a b }", "a b"}, {"string{}", ""},
      {"{abc}", ""},          {"string{a}b", ""},       {"  integer{ 7 }  ", "7"},
      {"string{a{b}", ""},    {"string{'x}'}", "'x}'"}, {"plain", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(BracedContent(text), expected) << text;
}

TEST(SplitScriptTextTest, KnowsEveryLineBreakAndSkipsAByteOrderMark) {
  const std::pair<std::string, Items> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n", {"a"}},  // a final break adds no line
      {"a\n\n", {"a", ""}},
      {"\r\n", {""}},
      {"\xEF\xBB\xBFset $a$, 1", {"set $a$, 1"}},
      {"x\xEF\xBB\xBF", {"x\xEF\xBB\xBF"}},  // only at the start
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(SplitScriptText(text), expected) << text;
}

TEST(SplitLineHeadTest, SplitsWordAndRestAtTheFirstBlank) {
  struct Case {
    std::string line;
    bool ignored;
    std::string word;
    std::string rest;
  };
  const Case cases[] = {
      {"  mountfs  C:\\Game  ", false, "mountfs", "C:\\Game"},
      {"break", false, "", "break"},        // no blank: no word, the rest is all
      {"if\ta==b", false, "", "if\ta==b"},  // a tab does not separate
      {"ab", true, "", ""},
      {" \t; copy a, b", true, "", ""},
      {"-a|5 x, y", false, "-a|5", "x, y"},
  };
  for (const Case& c : cases) {
    const LineHead head = SplitLineHead(c.line);
    EXPECT_EQ(head.Ignored, c.ignored) << c.line;
    EXPECT_EQ(head.Word, c.word) << c.line;
    EXPECT_EQ(head.Rest, c.rest) << c.line;
  }
}

}  // namespace
}  // namespace kfs
