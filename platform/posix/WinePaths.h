// Windows paths read from a Wine prefix, turned into the Linux paths they
// stand for: the drive through the prefix's dosdevices/ links ("c:" ->
// ../drive_c, "z:" -> /), then each further component with the letter case
// of what exists on disk, as Windows ignores case and Linux does not.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kfs::platform::wine {

// "C:", "C:\..." or "c:/...".
bool HasDriveLetter(std::string_view text);

struct TranslatedPath {
  std::optional<std::string> Path;  // nothing when it cannot be translated
  std::string Problem;              // why not
};

// The Linux path of windowsPath (which HasDriveLetter) in the prefix
// directory. Components that do not exist on disk are kept as written; a
// trailing "\" is kept as "/".
TranslatedPath TranslatePath(const std::string& prefix, const std::string& windowsPath);

}  // namespace kfs::platform::wine
