/*
 * Checks the command line after the configuration has loaded and logs one warning for each problem
 * found: an unknown switch, a "-c" that the operation does not use, and a "-gametype",
 * "-fshhashing" or "-config" value that matches nothing. None of these warnings stops the run.
 */
#include "frontend/SwitchCheck.h"

#include "common/kivoFStypes.h"
#include "frontend/Switches.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "script/CommandTable.h"

namespace kfs {
namespace {

// The configuration reader looks for an extra document as named and beside
// the program.
bool ConfigFileFound(const std::string& name) {
  // The name is tried first as given, relative to the working directory, then joined to the
  // directory part of the executable's path.
  return platform::FileExists(name) ||
         platform::FileExists(ExtractFilePath(platform::ExecutablePath()) + name);
}

}  // namespace

bool GameSwitchValid(const RunContext& context) {
  const std::string game = SwitchValue(context.Args, "gametype");
  if (game.empty()) return true;
  // The match is case-sensitive against each loaded game's Codename, so this needs Parser to be
  // set.
  for (const TGame& known : context.Parser->Games)
    if (known.Codename == game) return true;
  return false;
}

void WarnAboutSwitches(const RunContext& context, bool compressTaken) {
  for (const std::string& arg : context.Line.Unknown)
    context.Log(llWarning, "Unknown switch ignored: " + arg);
  // "-c" is parsed for every operation, but only the caller knows whether its operation takes it.
  if (context.Line.CompressSwitch && !compressTaken)
    context.Log(llWarning, "Unknown switch ignored: -c (only adding and replacing compress)");
  if (!GameSwitchValid(context))
    context.Log(llWarning, "Unknown game type ignored: " + SwitchValue(context.Args, "gametype"));
  const std::string hashing = SwitchValue(context.Args, "fshhashing");
  // Only a value that is given but refused by FshHashingMode is warned about; an absent or empty
  // value is not.
  if (!hashing.empty() && !FshHashingMode(hashing))
    context.Log(llWarning, "Unknown FSH hashing mode ignored: " + hashing);
  const std::string config = SwitchValue(context.Args, "config");
  if (!config.empty() && !ConfigFileFound(config))
    context.Log(llWarning, "Configuration file not found: " + config);
}

}  // namespace kfs
