#include "platform/Registry.h"

#include <windows.h>

#include "common/Error.h"

namespace kfs::platform {
namespace {

HKEY RootHandle(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The ANSI functions would stop at a NUL byte and reach another key or value.
void RefuseNul(const std::string& text, const char* what) {
  if (text.find('\0') != std::string::npos)
    throw KfsError(std::string("Invalid registry ") + what + " (holds a NUL byte)");
}

std::string ValuePath(RegistryRoot root, const std::string& keyPath, const std::string& name) {
  return std::string(RegistryRootName(root)) + "\\" + keyPath + "\\" + name;
}

class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& keyPath,
                                              const std::string& valueName) {
  RefuseNul(keyPath, "key path");
  RefuseNul(valueName, "value name");
  OpenKey key;
  if (RegOpenKeyExA(RootHandle(root), keyPath.c_str(), 0, KEY_QUERY_VALUE, key.Out()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The value may grow between asking for its size and reading it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), valueName.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
      throw KfsError(ValuePath(root, keyPath, valueName) + " is not a string value");
    std::string buffer(size, '\0');
    const LONG result = RegQueryValueExA(key.Get(), valueName.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (result == ERROR_MORE_DATA) continue;
    if (result != ERROR_SUCCESS) return std::nullopt;
    buffer.resize(size);
    // The stored text need not end with its terminator; take it up to the first.
    return buffer.substr(0, buffer.find('\0'));
  }
  return std::nullopt;
}

void WriteRegistryString(RegistryRoot root, const std::string& keyPath,
                         const std::string& valueName, const std::string& value) {
  RefuseNul(keyPath, "key path");
  RefuseNul(valueName, "value name");
  RefuseNul(value, "value");
  OpenKey key;
  LONG result =
      RegCreateKeyExA(RootHandle(root), keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, key.Out(), nullptr);
  if (result != ERROR_SUCCESS)
    throw KfsError("Cannot create the registry key " + std::string(RegistryRootName(root)) + "\\" +
                   keyPath + " (error " + std::to_string(result) + ")");
  result = RegSetValueExA(key.Get(), valueName.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  if (result != ERROR_SUCCESS)
    throw KfsError("Cannot write the registry value " + ValuePath(root, keyPath, valueName) +
                   " (error " + std::to_string(result) + ")");
}

}  // namespace kfs::platform
