#include "frontend/EngineRun.h"

#include <exception>

#include "engine/kivoFSclass.h"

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

void RunScriptFile(RunContext& context) {
  scnparser& parser = *context.Parser;
  parser.RunScriptFile(context.PreparedFile(1));
  if (parser.Tasks.empty()) return;
  unsigned steps = kMount | kMountBigs | kPrepareTasks | kProcessTasks | kCreateFat;
  if (parser.BhEnabled) steps |= kCreateBhFiles;
  RunEngine(context, parser.FSDir, steps);
}

}  // namespace kfs
