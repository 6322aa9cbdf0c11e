// The second pass of the script check: the rules applied to the lines the
// reader collected.
#pragma once

#include <vector>

#include "script/ScriptCheck.h"
#include "script/ScriptCheckReader.h"

namespace kfs {

// Adds a finding for every problem of the lines, and a note for every path
// written or deleted outside the mounted game directory and every registry
// write. configured supplies the games.
void CheckScriptLines(const std::vector<CheckedLine>& lines, const scnparser& configured,
                      CheckReport& report);

}  // namespace kfs
