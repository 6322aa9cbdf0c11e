/*
 * Splits the arguments into words, unknown switches and the compress flag. Known switches are
 * dropped wherever they stand. "-c" and other dash arguments count as switches only after the
 * first word, so the operation word survives even when it starts with "-".
 */
#include "frontend/CommandLine.h"

#include "common/StrUtil.h"
#include "frontend/Switches.h"
#include "platform/Files.h"

namespace kfs {
namespace {

constexpr const char* kCompressSwitch = "-c";

}  // namespace

const std::vector<SwitchSpec>& KnownSwitches() {
  static const std::vector<SwitchSpec> switches = {
      {"showprogress", false}, {"quiet", false},     {"config", true},
      {"gametype", true},      {"fshhashing", true}, {"threads", true},
  };
  return switches;
}

bool LooksLikeSwitch(const std::string& arg) {
  // A lone "-" is a word, not a switch.
  return arg.size() > 1 && arg[0] == '-';
}

bool IsKnownSwitch(const std::string& arg) {
  for (const SwitchSpec& known : KnownSwitches())
    if (known.TakesValue ? SwitchValueOf(arg, known.Name).has_value() : IsSwitch(arg, known.Name))
      return true;
  return false;
}

std::string RepairTrailingQuote(const std::string& arg) {
  // For C:\dir" the result is C:\dir\, while a lone quote stays as it is.
  if (platform::kPathSep != '\\' || arg.size() < 2 || arg.back() != '"') return arg;
  return arg.substr(0, arg.size() - 1) + '\\';
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (const std::string& arg : args) {
    if (IsKnownSwitch(arg)) continue;
    if (!line.Words.empty() && EqualsNoCase(arg, kCompressSwitch)) {
      line.CompressSwitch = true;
      continue;
    }
    if (!line.Words.empty() && LooksLikeSwitch(arg)) {
      line.Unknown.push_back(arg);
      continue;
    }
    line.Words.push_back(RepairTrailingQuote(arg));
  }
  return line;
}

}  // namespace kfs
