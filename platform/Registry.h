// String values of the system registry. On Windows the real registry; on
// other systems a text file stands in for it (see RegistryStorePath).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kfs::platform {

enum class RegistryRoot { kLocalMachine, kCurrentUser };

// The root of the name as scripts write it, "HKEY_LOCAL_MACHINE" or
// "HKEY_CURRENT_USER" (exact); nothing for any other name.
std::optional<RegistryRoot> RegistryRootByName(const std::string& name);
const char* RegistryRootName(RegistryRoot root);

// A value read, where it was found and what went wrong on the way.
struct RegistryReading {
  std::optional<std::string> Value;
  // Where Value came from, for the log: "32-bit view", "registry store
  // /home/u/.config/kivofs/registry", "Wine prefix /home/u/.wine", ...
  std::string Source;
  // Problems met while looking (damaged Wine registry files, a path that
  // cannot be translated); the value may still have been found.
  std::vector<std::string> Warnings;
};

// Reads the string value valueName of the key keyPath like
// ReadRegistryString, and says where it was found. On Windows the 32-bit view
// (where the games' 32-bit installers write) is read first, then the 64-bit
// view. Elsewhere the store file comes first, then the Wine and Proton
// prefixes of the user (read only; see WinePrefixes.h), then, for the
// documents folder, the user's own.
RegistryReading ReadRegistryValue(RegistryRoot root, const std::string& keyPath,
                                  const std::string& valueName);

// Reads the string value valueName of the key keyPath ("\"-separated) without
// creating the key. Nothing when the key or the value is missing or cannot be
// read. Raises KfsError for a value that is not a string, and for a key path
// or value name that holds a NUL byte.
std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& keyPath,
                                              const std::string& valueName);

// Stores value as the string value valueName of the key keyPath, creating the
// key and its missing parents: on Windows in the 32-bit view, where the games
// read; elsewhere in the store file, never in a Wine prefix. Raises KfsError on any failure; the
// other values stay as they were.
void WriteRegistryString(RegistryRoot root, const std::string& keyPath,
                         const std::string& valueName, const std::string& value);

#ifndef _WIN32
// The store file: $KIVOFS_REGISTRY, else $XDG_CONFIG_HOME/kivofs/registry,
// else ~/.config/kivofs/registry ("" when none of them can be formed).
std::string RegistryStorePath();
#endif

}  // namespace kfs::platform
