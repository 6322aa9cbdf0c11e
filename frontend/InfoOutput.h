// Texts the console build writes outside the log: the usage and "-info".
#pragma once

#include <string>

#include "script/KFSscnparser.h"

namespace kfs {

// The usage text, CR LF after every line.
std::string UsageText();
// Supported games (those with FAT exception rules, the current one marked) and
// the predefined variables, CR LF after every line.
std::string InfoText(const scnparser& parser);

}  // namespace kfs
