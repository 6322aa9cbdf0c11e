// Warnings about the switches of a command line: unknown ones, and known ones
// whose value names nothing kivoFS has.
#pragma once

#include "frontend/RunContext.h"

namespace kfs {

// Logs one warning per problem; the run goes on without what was wrong.
// compressTaken: whether the operation of the run uses "-c".
void WarnAboutSwitches(const RunContext& context, bool compressTaken);

// Whether the value of "-gametype=" names a game of the configuration
// (an empty or missing value counts as valid).
bool GameSwitchValid(const RunContext& context);

}  // namespace kfs
