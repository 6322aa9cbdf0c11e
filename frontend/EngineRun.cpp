#include "frontend/EngineRun.h"

#include <algorithm>
#include <exception>

#include "engine/kivoFSclass.h"
#include "frontend/SwitchCheck.h"
#include "frontend/Switches.h"
#include "platform/Files.h"
#include "script/CommandTable.h"

namespace kfs {

namespace {

// Once an archive has changed, the FAT and the ".bh" files must describe it
// even when a later archive failed; the failure is reported afterwards. A
// second failure here is logged, and the first one still ends the run.
void RebuildIndexAfterFailure(TKFS& engine, unsigned steps) {
  if (!engine.ArchivesChanged() || !(steps & kCreateFat)) return;
  try {
    engine.CreateFat();
    if (steps & kCreateBhFiles) engine.CreateBhFiles();
  } catch (const std::exception& error) {
    engine.Eventer->Log(&engine, llWarning,
                        std::string("Rebuilding the FAT failed: ") + error.what());
  }
}

}  // namespace

void RunEngine(const RunContext& context, const std::string& fsDir, unsigned steps) {
  const scnparser& parser = *context.Parser;
  TKFS engine(fsDir);
  engine.Eventer = context.Eventer;
  engine.Game = parser.GetCurrentGame();
  engine.Threads = context.Threads;
  engine.ReadOnly = (steps & kReadOnly) != 0;
  if (steps & kMount) engine.Mount();
  if (steps & kMountBigs) engine.MountBigs(parser.BigMounts);
  if (steps & kPrepareTasks) engine.PrepareTasks(parser.Tasks);
  if (steps & kProcessTasks) {
    try {
      engine.ProcessTasks();
    } catch (...) {
      RebuildIndexAfterFailure(engine, steps);
      throw;
    }
  }
  if (steps & kCreateFat) engine.CreateFat();
  if (steps & kCreateBhFiles) engine.CreateBhFiles();
}

namespace {

// A script that only extracts can work on a game the user may not write.
bool OnlyExtracts(const scnparser& parser) {
  const auto creates = [](const TBigMount& mount) { return mount.CreateNew; };
  const auto extracts = [](const TTask& task) { return task.Operation == opExtract; };
  return std::none_of(parser.BigMounts.begin(), parser.BigMounts.end(), creates) &&
         std::all_of(parser.Tasks.begin(), parser.Tasks.end(), extracts);
}

// "-gametype=" and "-fshhashing=" given with a script set what it starts
// from; its own lines may change that.
void RunSwitchLines(const RunContext& context) {
  std::vector<std::string> lines;
  const std::string game = SwitchValue(context.Args, "gametype");
  if (!game.empty() && GameSwitchValid(context)) lines.push_back("gametype " + game);
  const std::string hashing = SwitchValue(context.Args, "fshhashing");
  if (FshHashingMode(hashing)) lines.push_back("fshhashing " + hashing);
  if (!lines.empty()) context.Parser->RunScriptLines(lines);
}

}  // namespace

void RunScriptFile(RunContext& context) {
  scnparser& parser = *context.Parser;
  const std::string path = context.PreparedFile(1);
  if (context.Line.Words.size() > 1)
    Stop(context, "Unexpected argument after the script file: " + context.Arg(2));
  if (!platform::FileExists(path)) Stop(context, "Script file not found: " + path);
  RunSwitchLines(context);
  parser.RunScriptFile(path);
  if (parser.Tasks.empty()) return;
  unsigned steps = kMount | kMountBigs | kPrepareTasks | kProcessTasks | kCreateFat;
  if (parser.BhEnabled) steps |= kCreateBhFiles;
  if (OnlyExtracts(parser)) steps |= kReadOnly;
  RunEngine(context, parser.FSDir, steps);
}

}  // namespace kfs
