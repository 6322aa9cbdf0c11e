// The configuration start-up fixes the FAT file name of the run.
#include "frontend/Startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/kivoFStypes.h"
#include "tests/support/TestSupport.h"

namespace kfs {
namespace {

TEST(ConfigurationStartUpTest, ConfigSwitchDocumentDecidesTheFatFileName) {
  // The registry store is pointed into the scratch directory so that start-up reads and writes no
  // real store.
  test::TempDir dir;
  test::ScopedEnvironment registry("KIVOFS_REGISTRY", dir.File("registry"));
  test::WriteText(dir.File("extra.xml"),
                  "<config><games><game><codename>other</codename><title>Other</title>"
                  "<filesystem><fatFilename>other.fat</fatFilename></filesystem></game></games>"
                  "<defaultgame>other</defaultgame></config>");
  const std::filesystem::path cwd = std::filesystem::current_path();
  // "-CONFIG=extra.xml" is a relative name, so the current directory is switched to the scratch
  // directory for the call and restored before the checks.
  std::filesystem::current_path(dir.Path());
  TEventer eventer;
  RunContext context;
  context.Args = {"-info", "-CONFIG=extra.xml"};
  context.Eventer = &eventer;
  ConfigurationStartUp(context);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(FatFileName, "other.fat");
  EXPECT_EQ(context.Parser->CurrentGame, "other");
  EXPECT_EQ(BannerFirstLine(*context.Parser), "kivoFS v.5.2.37 [10/04/08] ALPHA");
  // `FatFileName` is global state set by the start-up, so it is put back to "kivo.fat" at the end
  // of the test.
  FatFileName = "kivo.fat";
}

}  // namespace
}  // namespace kfs
