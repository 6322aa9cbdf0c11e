// Taking a command line apart: switches anywhere, the rest words in order.
#include <gtest/gtest.h>

#include "frontend/CommandLine.h"
#include "platform/Files.h"

namespace kfs {
namespace {

using Words = std::vector<std::string>;

TEST(CommandLineTest, SwitchesStandAnywhereAndNeverTakeAWordsPlace) {
  struct Case {
    Words args;
    Words words;
    Words unknown;
    bool compress;
  };
  const Case cases[] = {
      {{"-l", "game", "-showprogress"}, {"-l", "game"}, {}, false},
      {{"-SHOWPROGRESS", "script.txt", "-Quiet", "-gametype=x", "-threads=4"},
       {"script.txt"},
       {},
       false},
      {{"-a", "game", "-c", "a.txt", "b.txt", "-C"}, {"-a", "game", "a.txt", "b.txt"}, {}, true},
      // A first word that looks like a switch names the operation; later
      // ones that are no switch are unknown.
      {{"-extract", "game", "-bogus", "-showprogressX", "-config"},
       {"-extract", "game"},
       {"-bogus", "-showprogressX", "-config"},
       false},
      {{"-quiet", "-c"}, {"-c"}, {}, false},
      {{"-e", "game", "-", "x"}, {"-e", "game", "-", "x"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.Words, c.words);
    EXPECT_EQ(line.Unknown, c.unknown);
    EXPECT_EQ(line.CompressSwitch, c.compress);
  }
}

TEST(CommandLineTest, TrailingQuoteIsTheSeparatorOnlyOnWindows) {
  const std::string typed = "C:\\Games\\out dir\\data\"";
  if (platform::kPathSep == '\\')
    EXPECT_EQ(RepairTrailingQuote(typed), "C:\\Games\\out dir\\data\\");
  else
    EXPECT_EQ(RepairTrailingQuote(typed), typed);
  EXPECT_EQ(RepairTrailingQuote("\""), "\"");
  EXPECT_EQ(RepairTrailingQuote("plain"), "plain");
}

}  // namespace
}  // namespace kfs
