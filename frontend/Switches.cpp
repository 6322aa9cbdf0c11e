#include "frontend/Switches.h"

#include "common/StrUtil.h"

namespace kfs {

bool HasSwitch(const std::vector<std::string>& args, const std::string& name) {
  for (const std::string& arg : args)
    if (EqualsNoCase(arg, "-" + name)) return true;
  return false;
}

std::string SwitchValue(const std::vector<std::string>& args, const std::string& name) {
  const std::string prefix = "-" + name + "=";
  for (const std::string& arg : args)
    if (StartsWithNoCase(arg, prefix)) return arg.substr(prefix.size());
  return std::string();
}

}  // namespace kfs
