// kivoFS asked to show progress, with the window library beside it and
// without: the run and its log are the same either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/StrUtil.h"
#include "platform/System.h"
#include "tests/e2e/E2eFixture.h"

namespace kfs::test {
namespace {

// The log without what differs from run to run: time and date.
std::string WithoutTimes(const std::string& log) {
  static const std::regex times("[0-9]+\\.[0-9]{2} sec|\\[[0-9/]{10} [0-9:]{5}\\]");
  return std::regex_replace(log, times, "#");
}

class ProgressWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    WriteText(File("players.csv"), std::string(5000, 'k') + "player;team;rating\n");
    // The test asks for no window on a desktop that may be there.
    noDisplay_ = std::make_unique<ScopedEnvironment>("DISPLAY", "");
  }

  // A copy of kivoFS in a directory of its own, where no library is.
  std::string LoneProgram() const {
    const std::filesystem::path built = BuiltProgram("kivoFS");
    const std::filesystem::path copy = lone_.Path() / built.filename();
    std::filesystem::copy_file(built, copy);
    return copy.string();
  }

  TempDir lone_;
  std::unique_ptr<ScopedEnvironment> noDisplay_;
};

TEST_F(ProgressWindowTest, RunIsTheSameWithAndWithoutTheLibrary) {
  const ProcessResult withLibrary = Run({"-compress", "players.csv", "-showprogress"});
  EXPECT_EQ(withLibrary.ExitCode, 0) << withLibrary.Stderr;
  const std::string logWithLibrary = Log();
  EXPECT_TRUE(HasStatistics(logWithLibrary));
  EXPECT_NE(logWithLibrary.find("(Compressing players.csv)"), std::string::npos) << logWithLibrary;

  WriteText(File("players.csv"), std::string(5000, 'k') + "player;team;rating\n");
  const ProcessResult withoutLibrary = RunProcess(
      LoneProgram(), {"-compress", "players.csv", "-showprogress"}, work_.Path().string());
  EXPECT_EQ(withoutLibrary.ExitCode, 0) << withoutLibrary.Stderr;
  // Without the library one warning says so; all else is the same.
  const std::string warning = std::string("     WARNING The progress window cannot be shown: ") +
                              platform::ProgressLibraryName() + " could not be loaded\r\n";
  std::string logWithoutLibrary = Log();
  const size_t at = logWithoutLibrary.find(warning);
  ASSERT_NE(at, std::string::npos) << logWithoutLibrary;
  logWithoutLibrary.erase(at, warning.size());
  EXPECT_EQ(WithoutTimes(ReplaceAll(logWithoutLibrary, "WARNINGS: 1", "WARNINGS: 0")),
            WithoutTimes(logWithLibrary));
  EXPECT_NE(withoutLibrary.Stdout.find(ConsoleText(warning)), std::string::npos);
}

}  // namespace
}  // namespace kfs::test
