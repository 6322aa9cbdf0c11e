// "-verify <FS dir|bigfile>": checks a game file system or a loose archive
// and changes nothing; problems make the run fail.
#pragma once

#include "frontend/Operations.h"
#include "frontend/RunContext.h"

namespace kfs {

void VerifyOperation(RunContext& context);

}  // namespace kfs
