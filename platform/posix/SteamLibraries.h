// Steam's list of its libraries, steamapps/libraryfolders.vdf, a KeyValues
// text:
//
//   "libraryfolders"
//   {
//     "0" { "path" "/home/u/.local/share/Steam" ... }
//     "1" { "path" "/mnt/games/SteamLibrary" ... }
//   }
//
// Older versions wrote the path straight after the number: "1" "/mnt/games".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kfs::platform::steam {

// The library paths in the order listed; a damaged text gives those read
// before the damage.
std::vector<std::string> LibraryFolderPaths(std::string_view vdfText);

}  // namespace kfs::platform::steam
