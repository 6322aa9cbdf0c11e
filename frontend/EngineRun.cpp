#include "frontend/EngineRun.h"

#include "engine/kivoFSclass.h"

namespace kfs {

void RunEngine(const RunContext& context, const std::string& fsDir, unsigned steps) {
  const scnparser& parser = *context.Parser;
  TKFS engine(fsDir);
  engine.Eventer = context.Eventer;
  engine.Game = parser.GetCurrentGame();
  engine.Threads = context.Threads;
  if (steps & kMount) engine.Mount();
  if (steps & kMountBigs) engine.MountBigs(parser.BigMounts);
  if (steps & kPrepareTasks) engine.PrepareTasks(parser.Tasks);
  if (steps & kProcessTasks) engine.ProcessTasks();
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
