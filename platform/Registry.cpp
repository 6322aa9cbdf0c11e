/*
 * Maps root names as scripts write them to RegistryRoot and back, and reads a string value by
 * calling ReadRegistryValue and keeping only the value, without its source and warnings.
 */
#include "platform/Registry.h"

namespace kfs::platform {

std::optional<RegistryRoot> RegistryRootByName(const std::string& name) {
  if (name == "HKEY_LOCAL_MACHINE") return RegistryRoot::kLocalMachine;
  if (name == "HKEY_CURRENT_USER") return RegistryRoot::kCurrentUser;
  return std::nullopt;
}

std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& keyPath,
                                              const std::string& valueName) {
  return ReadRegistryValue(root, keyPath, valueName).Value;
}

const char* RegistryRootName(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

}  // namespace kfs::platform
