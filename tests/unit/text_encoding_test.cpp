// UTF-8 checks and conversions between UTF-16 and UTF-8.
#include <gtest/gtest.h>

#include "platform/TextEncoding.h"

namespace kfs::platform {
namespace {

TEST(TextEncodingTest, RecognisesWellFormedUtf8Only) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xC3\xA9t\xC3\xA9", true},             // été
      {"\xE6\x97\xA5\xF0\x9F\x98\x80", true},  // 日 and an emoji
      {"\xE9t\xE9", false},                    // Latin-1
      {"\xC3", false},                         // cut short
      {"\xC0\xAF", false},                     // overlong "/"
      {"\xE0\x80\xAF", false},                 // overlong "/"
      {"\xED\xA0\x80", false},                 // a surrogate
      {"\xF4\x90\x80\x80", false},             // beyond U+10FFFF
      {"\xE6\x97", false},                     // cut in a three-byte form
      {"\x80", false},                         // a lone continuation byte
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

TEST(TextEncodingTest, Utf16BecomesUtf8WithLoneSurrogatesReplaced) {
  EXPECT_EQ(Utf16ToUtf8(u"A\u00E9\u65E5"), "A\xC3\xA9\xE6\x97\xA5");
  EXPECT_EQ(Utf16ToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, u'x', 0xDE00}), "\xEF\xBF\xBDx\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0, u'b'}), std::string("a\0b", 3));
}

#ifdef _WIN32
TEST(TextEncodingTest, WindowsConversionsKeepEveryCharacter) {
  const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xBC \xF0\x9F\x98\x80";
  EXPECT_EQ(Widen(text), L"\x65E5\x672C \x00FC \xD83D\xDE00");
  EXPECT_EQ(Narrow(Widen(text)), text);
  // Bytes of an old script or archive name are read in the ANSI code page.
  EXPECT_EQ(Narrow(Widen("caf\xE9")), AnsiToUtf8("caf\xE9"));
  EXPECT_EQ(LegacyTextToUtf8(text), text);
  EXPECT_EQ(LegacyTextToUtf8("caf\xE9"), AnsiToUtf8("caf\xE9"));
  const std::string utf16("\xFF\xFE<\0", 4);
  EXPECT_EQ(LegacyTextToUtf8(utf16), utf16);  // left to its reader
}
#endif

}  // namespace
}  // namespace kfs::platform
