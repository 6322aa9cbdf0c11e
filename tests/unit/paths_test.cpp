// NormalizePath and the command-line switches.
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include "frontend/Switches.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace kfs {
namespace {

using platform::kPathSep;

// Turns every '/' into the platform separator, so expected paths can be spelled with '/' and still
// match on a platform where kPathSep is another character.
std::string Native(std::string path) {
  for (char& c : path)
    if (c == '/') c = kPathSep;
  return path;
}

TEST(NormalizePathTest, MakesAbsoluteResolvesDotsAndMarksDirectories) {
  test::TempDir dir;
  const std::string base = dir.Path().string();
  platform::CreateDirectories(base + kPathSep + "sub");
  // An empty path stays empty even with the directory flag set, so no separator is added to
  // nothing.
  EXPECT_EQ(NormalizePath("", true), "");
  EXPECT_EQ(NormalizePath(base + "/sub/../file.txt", false), base + Native("/file.txt"));
  EXPECT_EQ(NormalizePath(base + "/./sub", false), base + Native("/sub/"));
  EXPECT_EQ(NormalizePath(base + "/missing", true), base + Native("/missing/"));
  EXPECT_EQ(NormalizePath(base + "/missing/", false), base + Native("/missing/"));
  // Wildcard characters are kept as they are and do not stop the path from being made absolute.
  EXPECT_EQ(NormalizePath(base + "/*.dat", false), base + Native("/*.dat"));
}

TEST(NormalizePathTest, RelativePathsStartAtTheCurrentDirectory) {
  EXPECT_EQ(NormalizePath("x.bin", false), platform::CurrentDirectory() + kPathSep + "x.bin");
}

#ifndef _WIN32
TEST(NormalizePathTest, BackslashIsReadAsSlashOffWindows) {
  EXPECT_EQ(NormalizePath("/tmp\\a\\b.txt", false), "/tmp/a/b.txt");
  EXPECT_EQ(NormalizePath("/..\\..", true), "/");
}
#endif

TEST(SwitchesTest, LookupIgnoresCaseAndTakesTheFirstValue) {
  const std::vector<std::string> args = {
      "-a", "dir", "-SHOWPROGRESS", "-quietly", "-GameType=kivo07", "-gametype=other", "-config="};
  EXPECT_TRUE(HasSwitch(args, "showprogress"));
  EXPECT_FALSE(HasSwitch(args, "quiet"));  // only the switch itself counts
  EXPECT_FALSE(HasSwitch(args, "fshhashing"));
  // Both gametype switches match whatever their case, and the first one gives the value.
  EXPECT_EQ(SwitchValue(args, "gametype"), "kivo07");
  // "-config=" and an absent switch both give "", so SwitchValue alone cannot tell them apart.
  EXPECT_EQ(SwitchValue(args, "config"), "");
  EXPECT_EQ(SwitchValue(args, "fshhashing"), "");
}

}  // namespace
}  // namespace kfs
