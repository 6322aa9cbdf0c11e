// The names of the run logs, "kivofs<N>.log": the log creates them in the
// working directory, and file patterns never take them as input.
#pragma once

#include <cctype>
#include <string_view>

#include "common/StrUtil.h"

namespace kfs {

// Whether name (without directory) is "kivofs" + decimal digits + ".log",
// letter case ignored.
inline bool IsRunLogName(std::string_view name) {
  constexpr std::string_view kStart = "kivofs", kEnd = ".log";
  if (name.size() <= kStart.size() + kEnd.size()) return false;
  if (!StartsWithNoCase(name, kStart) ||
      !EqualsNoCase(name.substr(name.size() - kEnd.size()), kEnd))
    return false;
  const std::string_view digits =
      name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace kfs
