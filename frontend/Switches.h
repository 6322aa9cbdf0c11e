// Command-line switches: "-name" or "-name=value" anywhere among the arguments
// (the known ones are listed in CommandLine.cpp).
#pragma once

#include <string>
#include <vector>

namespace kfs {

// True when an argument is "-" + name, letter case ignored.
bool HasSwitch(const std::vector<std::string>& args, const std::string& name);
// The text after "=" of the first argument that starts with "-" + name + "="
// (letter case ignored), or "".
std::string SwitchValue(const std::vector<std::string>& args, const std::string& name);

}  // namespace kfs
