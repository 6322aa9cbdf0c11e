// One pass of the file-system engine, with the steps an operation asks for.
#pragma once

#include <string>

#include "frontend/RunContext.h"

namespace kfs {

class TKFS;

enum EngineStep : unsigned {
  kMount = 1u << 0,
  kMountBigs = 1u << 1,
  kPrepareTasks = 1u << 2,
  kProcessTasks = 1u << 3,
  kCreateFat = 1u << 4,
  kCreateBhFiles = 1u << 5,
  kReadOnly = 1u << 6,  // the run only reads: archives are opened for reading
};

// Creates the engine for fsDir with the reporter and the current game, runs
// the given steps in their fixed order, and frees it.
void RunEngine(const RunContext& context, const std::string& fsDir, unsigned steps);

// "kivoFS <script file> [switches]": runs the script, then one engine pass
// when the script recorded tasks. A missing script file or a word after it
// stops the run.
void RunScriptFile(RunContext& context);

}  // namespace kfs
