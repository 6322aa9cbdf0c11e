// The user's Wine and Proton prefixes, where games installed through Wine
// keep their registry, and registry values read from them (read only: Wine
// rewrites its files while it runs).
//
// Order, the first that holds a value wins: $WINEPREFIX, ~/.wine, then the
// Proton prefixes steamapps/compatdata/<id>/pfx of the Steam libraries
// (~/.steam/steam, ~/.local/share/Steam and the libraries their
// steamapps/libraryfolders.vdf lists), in library order and by id. Prefixes
// that do not exist or cannot be read are skipped without a word.
#pragma once

#include <string>
#include <vector>

#include "platform/Registry.h"

namespace kfs::platform::wine {

struct Prefix {
  std::string Path;
  std::string Label;  // "Wine prefix <path>" or "Proton prefix <path>"
};

std::vector<Prefix> FindPrefixes();

// The value from the first prefix that has it: HKEY_LOCAL_MACHINE from
// system.reg (the 32-bit view under Software\Wow6432Node first),
// HKEY_CURRENT_USER from user.reg. A value with a drive letter becomes the
// Linux path it stands for (WinePaths.h); one that cannot be translated is
// kept as read, with a warning. Problems of damaged files are warnings
// naming the file and the line.
RegistryReading ReadFromPrefixes(RegistryRoot root, const std::string& keyPath,
                                 const std::string& valueName);

}  // namespace kfs::platform::wine
