// The command line taken apart: switches ("-name", "-name=value") may stand
// anywhere and never take the place of a file or a name; every other argument
// is a word, the first of them the operation or the script file.
#pragma once

#include <string>
#include <vector>

namespace kfs {

// One switch kivoFS knows. Valued switches are written "-name=value".
struct SwitchSpec {
  const char* Name;
  bool TakesValue;
};

// Every switch of the program; a new one is one more entry.
const std::vector<SwitchSpec>& KnownSwitches();

// Whether arg is one of the known switches (letter case ignored).
bool IsKnownSwitch(const std::string& arg);
// Whether arg looks like a switch or an operation: "-" and at least one more
// character.
bool LooksLikeSwitch(const std::string& arg);

struct CommandLine {
  std::vector<std::string> Words;    // the arguments that are no known switch, in order
  std::vector<std::string> Unknown;  // arguments after the first word that start with "-"
                                     // but are no known switch
  bool CompressSwitch = false;       // "-c" was given (an option of the add family)
};

// Splits args. The first word is kept as it is, even when it starts with "-":
// it names the operation. On Windows a word's trailing double quote becomes
// the separator (see RepairTrailingQuote).
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The C runtime on Windows reads the "\"" that ends "C:\dir\" as a quote:
// such a path argument arrives ending in a double quote. Where the native
// separator is "\", a trailing double quote is read as that separator.
std::string RepairTrailingQuote(const std::string& arg);

}  // namespace kfs
