// Command-line switches: "-name" or "-name=value" anywhere among the arguments
// (the known ones are listed in CommandLine.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kfs {

// Whether arg is "-" + name, letter case ignored.
bool IsSwitch(const std::string& arg, const std::string& name);
// The text after "=" when arg starts with "-" + name + "=" (letter case
// ignored), or nothing.
std::optional<std::string> SwitchValueOf(const std::string& arg, const std::string& name);

// True when an argument is "-" + name, letter case ignored.
bool HasSwitch(const std::vector<std::string>& args, const std::string& name);
// The text after "=" of the first argument that starts with "-" + name + "="
// (letter case ignored), or "".
std::string SwitchValue(const std::vector<std::string>& args, const std::string& name);
// The same, but nothing when no such argument was given ("-name=" gives "").
std::optional<std::string> GivenSwitchValue(const std::vector<std::string>& args,
                                            const std::string& name);

// The largest worker count "-threads=N" takes.
constexpr unsigned kMaxThreadCount = 256;

struct ThreadCountChoice {
  unsigned Threads = 0;  // 0: one worker per hardware thread
  std::string Warning;   // set when the value given was refused
};

// "-threads=N": N workers for the stages that compress, from 1 to
// kMaxThreadCount. Without the switch, or with a value that is not such a
// number, the default (0) and, for the latter, a warning naming the value.
ThreadCountChoice ThreadCountSwitch(const std::vector<std::string>& args);

}  // namespace kfs
