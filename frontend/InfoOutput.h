// Texts the console build writes outside the log: the usage and "-info".
#pragma once

#include <string>

#include "script/KFSscnparser.h"

namespace kfs {

// The name of the console program as built on this platform.
const char* ProgramName();
// "--help": every operation, switch and exit code, CR LF after every line.
std::string HelpText();
// The usage text, CR LF after every line.
std::string UsageText();
// Supported games (those with FAT exception rules, the current one marked) and
// the predefined variables, CR LF after every line.
std::string InfoText(const scnparser& parser);

}  // namespace kfs
