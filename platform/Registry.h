// String values of the system registry. On Windows the real registry; on
// other systems a text file stands in for it (see RegistryStorePath).
#pragma once

#include <optional>
#include <string>

namespace kfs::platform {

enum class RegistryRoot { kLocalMachine, kCurrentUser };

// The root of the name as scripts write it, "HKEY_LOCAL_MACHINE" or
// "HKEY_CURRENT_USER" (exact); nothing for any other name.
std::optional<RegistryRoot> RegistryRootByName(const std::string& name);
const char* RegistryRootName(RegistryRoot root);

// Reads the string value valueName of the key keyPath ("\"-separated) without
// creating the key. Nothing when the key or the value is missing or cannot be
// read. Raises KfsError for a value that is not a string, and for a key path
// or value name that holds a NUL byte.
std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& keyPath,
                                              const std::string& valueName);

// Stores value as the string value valueName of the key keyPath, creating the
// key and its missing parents. Raises KfsError on any failure; the other
// values stay as they were.
void WriteRegistryString(RegistryRoot root, const std::string& keyPath,
                         const std::string& valueName, const std::string& value);

#ifndef _WIN32
// The store file: $KIVOFS_REGISTRY, else $XDG_CONFIG_HOME/kivofs/registry,
// else ~/.config/kivofs/registry ("" when none of them can be formed).
std::string RegistryStorePath();
#endif

}  // namespace kfs::platform
