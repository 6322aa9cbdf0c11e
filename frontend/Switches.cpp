/*
 * Finds switches by scanning the whole argument list with letter case ignored, so a switch may
 * stand anywhere among the words. Value lookups return the first match. ThreadCountSwitch uses
 * GivenSwitchValue so that a missing value can be told apart from a refused one.
 */
#include "frontend/Switches.h"

#include <charconv>

#include "common/StrUtil.h"
#include "common/WorkerPool.h"

namespace kfs {

bool IsSwitch(const std::string& arg, const std::string& name) {
  return EqualsNoCase(arg, "-" + name);
}

std::optional<std::string> SwitchValueOf(const std::string& arg, const std::string& name) {
  const std::string prefix = "-" + name + "=";
  // The "=" belongs to the prefix, so a bare "-threads" or "-threadsX" gives nothing for
  // "threads".
  if (!StartsWithNoCase(arg, prefix)) return std::nullopt;
  return arg.substr(prefix.size());
}

bool HasSwitch(const std::vector<std::string>& args, const std::string& name) {
  for (const std::string& arg : args)
    if (IsSwitch(arg, name)) return true;
  return false;
}

std::optional<std::string> GivenSwitchValue(const std::vector<std::string>& args,
                                            const std::string& name) {
  for (const std::string& arg : args)
    if (std::optional<std::string> value = SwitchValueOf(arg, name)) return value;
  return std::nullopt;
}

std::string SwitchValue(const std::vector<std::string>& args, const std::string& name) {
  return GivenSwitchValue(args, name).value_or(std::string());
}

ThreadCountChoice ThreadCountSwitch(const std::vector<std::string>& args) {
  ThreadCountChoice choice;
  const std::optional<std::string> given = GivenSwitchValue(args, "threads");
  if (!given) return choice;
  const std::string& value = *given;
  unsigned threads = 0;
  const char* end = value.data() + value.size();
  // from_chars takes no sign or leading space, and stop == end refuses trailing text. "8" gives 8;
  // "8x" and "" (from "-threads=") give the warning, as do "0" and "300" through the range test.
  const auto [stop, error] = std::from_chars(value.data(), end, threads);
  if (error == std::errc() && stop == end && threads >= 1 && threads <= kMaxThreadCount) {
    choice.Threads = threads;
    return choice;
  }
  // The warning names the count that will actually be used, which comes from HardwareThreads.
  choice.Warning = "-threads=" + value + " is not a number of threads from 1 to " +
                   std::to_string(kMaxThreadCount) + ": using " +
                   std::to_string(HardwareThreads()) + ", one per hardware thread";
  return choice;
}

}  // namespace kfs
