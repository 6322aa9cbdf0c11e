// "-check <script file>": the script check, printed as compilers print.
#pragma once

#include "frontend/RunContext.h"

namespace kfs {

// Prints every finding and the count; returns the exit code (0 when no
// problem was found, 2 otherwise).
int CheckScriptOperation(RunContext& context);

}  // namespace kfs
