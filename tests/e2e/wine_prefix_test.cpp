// A game installed in a Wine prefix is found through the prefix's registry
// and changed by a script that names it as $dir_kivo09$.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/kivoBIGclass.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/support/FileSystemBuilder.h"

namespace kfs::test {
namespace {

namespace fs = std::filesystem;

// Builds a minimal Wine prefix under a fake home directory: drive C as a symlink in dosdevices,
// and a system.reg whose install path differs in letter case from the directories on disk.
class WinePrefixRunTest : public ProgramTest {
 protected:
  WinePrefixRunTest() {
    fs::create_directories(Prefix() / "dosdevices");
    fs::create_directories(Prefix() / "drive_c" / "Program Files" / "KIVO Sports");
    // A relative target, so c: resolves inside the prefix wherever the work directory lies.
    fs::create_symlink("../drive_c", Prefix() / "dosdevices" / "c:");
    // As a 32-bit installer in a 64-bit prefix writes it, in other letter case.
    WriteText((Prefix() / "system.reg").string(),
              "WINE REGISTRY Version 2\n"
              ";; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
              "[Software\\\\Wow6432Node\\\\KIVO Sports\\\\KIVO 09] 1700000000\n"
              "#time=1da0000000000000\n"
              "\"Install Dir\"=\"C:\\\\PROGRAM FILES\\\\kivo sports\\\\KIVO 09\\\\\"\n");
  }
  fs::path Home() const { return work_.Path() / "home"; }
  fs::path Prefix() const { return Home() / ".wine"; }
  std::string GameDir() const {
    // canonical resolves the real drive_c. The rest uses the letter case as the directories were
    // created, which the program must find from the differently cased registry path.
    return fs::canonical(Prefix() / "drive_c").string() + "/Program Files/KIVO Sports/KIVO 09/";
  }

  // Members are set up before the constructor body runs, so these variables are already in place
  // when the prefix is built.
  ScopedEnvironment registry_{"KIVOFS_REGISTRY", File("registry")};
  // The default prefix, HOME/.wine, is the one the constructor builds.
  ScopedEnvironment home_{"HOME", Home().string()};
  // An empty WINEPREFIX, so the prefix has to be found through HOME.
  ScopedEnvironment prefix_{"WINEPREFIX", ""};
};

TEST_F(WinePrefixRunTest, ScriptChangesTheGameInstalledInThePrefix) {
  // A one-entry archive is built in the prefix's game directory, then the script mounts it through
  // $dir_kivo09$ and adds new.o.
  FileSystemBuilder(GameDir()).Archive(1, {{"a.o", SampleBytes(500, 1)}}).Finish();
  WriteBytes(File("new.o"), SampleBytes(300, 2));
  WriteText(File("script.txt"), "mountfs $dir_kivo09$\n-a *, new.o\n");
  const ProcessResult result = Run({"script.txt"});
  EXPECT_EQ(result.ExitCode, 0) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("Install Dir: '" + GameDir() + "' (Wine prefix " + Prefix().string() + ")"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("WARNINGS: 0\r\n"), std::string::npos) << log;
  TkivoBIG archive(GameDir() + "zdata_01.big", "kivo09");
  archive.Open();
  // a.o plus the added new.o, which comes after it.
  ASSERT_EQ(archive.Entries().size(), 2u);
  EXPECT_EQ(archive.Entries()[1].Name, "new.o");

  // -info must list the same game directory and the value the script variable expands to.
  const ProcessResult info = Run({"-info"});
  EXPECT_NE(info.Stdout.find("Games found:\r\n  KIVO 09 (kivo09): " + GameDir() + "\r\n"),
            std::string::npos)
      << info.Stdout;
  EXPECT_NE(info.Stdout.find("$dir_kivo09$ = " + GameDir() + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kfs::test
#endif
