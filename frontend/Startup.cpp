/*
 * Builds the run's interpreter, loads its configuration with any "-config=" document added first,
 * and then shows the progress window if the configuration asks for it. It prints the banner, hands
 * the version numbers to the window and stores the current game's FAT file name in FatFileName.
 * Everything that uses context.Parser needs ConfigurationStartUp to have run first.
 */
#include "frontend/Startup.h"

#include "common/StrUtil.h"
#include "common/kivoFStypes.h"
#include "frontend/Switches.h"
#include "log/kivoFSlog.h"
#include "platform/System.h"

namespace kfs {
namespace {

// A version variable as a number for the window; 0 when it is none.
int32_t VersionNumber(const scnparser& parser, const char* name) {
  // Text that ParseNumberText does not take as a number gives 0 through value_or.
  return ParseNumberText(parser.ExpandVariables(name)).value_or(0);
}

void PrintBanner(const scnparser& parser) {
  platform::WriteStdout(BannerFirstLine(parser) + "\r\n" +
                        "Packed file system tool for the KIVO football games\r\n\r\n\r\n");
}

}  // namespace

std::string BannerFirstLine(const scnparser& parser) {
  return Format("kivoFS v.%s.%s.%s [%s] %s", parser.ExpandVariables("$kivofs_ver_major$").c_str(),
                parser.ExpandVariables("$kivofs_ver_minor$").c_str(),
                parser.ExpandVariables("$kivofs_ver_build$").c_str(),
                parser.ExpandVariables("$kivofs_ver_date$").c_str(),
                parser.ExpandVariables("$kivofs_ver_status$").c_str());
}

void ShowProgressWindow(TEventer& eventer) {
  eventer.ShowWindow();
  if (!eventer.WindowShown)
    eventer.Log(nullptr, llWarning,
                std::string("The progress window cannot be shown: ") +
                    platform::ProgressLibraryName() + " could not be loaded");
}

void ConfigurationStartUp(RunContext& context) {
  context.Parser = std::make_unique<scnparser>();
  scnparser& parser = *context.Parser;
  // The reporter is set before the configuration loads, so that problems found while loading can
  // be logged.
  parser.Eventer = context.Eventer;
  const std::string configFile = SwitchValue(context.Args, "config");
  // The extra document has to be added before LoadConfiguration reads the documents, or it would
  // not be merged.
  if (!configFile.empty()) parser.AddConfigFile(configFile);
  parser.LoadConfiguration();

  TEventer& eventer = *context.Eventer;
  // A window that is already shown is not opened a second time.
  if (parser.ExpandVariables("$_SHOWPROGRESS$") == "1" && !eventer.WindowShown)
    ShowProgressWindow(eventer);
  if (!ConsoleQuiet()) PrintBanner(parser);
  // The flag is checked again because ShowProgressWindow may have failed to open the window; the
  // version is sent only to a window that exists.
  if (eventer.WindowShown) {
    eventer.VersionProc(VersionNumber(parser, "$kivofs_ver_major$"),
                        VersionNumber(parser, "$kivofs_ver_minor$"),
                        VersionNumber(parser, "$kivofs_ver_build$"),
                        parser.ExpandVariables("$kivofs_ver_status$").c_str());
  }
  // The game is read after loading, so a game that the configuration selects is the one whose FAT
  // name is used.
  FatFileName = parser.GetCurrentGame().FatFilename;
}

}  // namespace kfs
