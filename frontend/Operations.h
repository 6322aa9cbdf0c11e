// The single operations named on the command line ("-depackfs" ... "-makeover").
#pragma once

#include "frontend/RunContext.h"

namespace kfs {

enum class OperationResult {
  kFinish,      // done; the dispatch goes on and the run ends normally
  kFinishNow,   // done; the run ends at once (with statistics)
};

// Tries the command-line operations in their fixed order.
OperationResult RunCommandLineOperation(RunContext& context);

}  // namespace kfs
