// The program entry: one run from start-up through dispatch to the end.
#pragma once

#include <string>
#include <vector>

namespace kfs {

// Runs kivoFS with the given arguments (without the program name) and returns
// the exit code: 0 success; 1 after "-info", the usage, or an error that
// nothing handled; 2 when the run stopped on a fatal error, counted one, or
// could not create its log file.
int RunProgram(const std::vector<std::string>& args);

}  // namespace kfs
