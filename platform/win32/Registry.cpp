// The Windows registry through its wide (UTF-16) functions; texts are UTF-8
// inside the program. The games' installers are 32-bit programs, so their
// values live in the 32-bit view of HKEY_LOCAL_MACHINE (WOW6432Node on 64-bit
// Windows): values are read there first and written there.
#include "platform/Registry.h"

#include <windows.h>

#include "common/Error.h"
#include "platform/TextEncoding.h"

namespace kfs::platform {
namespace {

struct View {
  REGSAM Flag;
  const char* Name;
};

constexpr View kViews[] = {{KEY_WOW64_32KEY, "32-bit view"}, {KEY_WOW64_64KEY, "64-bit view"}};

HKEY RootHandle(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// A NUL byte would cut the name short and reach another key or value.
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

// The value in one view; nothing when the key or the value is missing there.
std::optional<std::string> ReadInView(RegistryRoot root, const std::string& keyPath,
                                      const std::string& valueName, REGSAM view) {
  const std::wstring wideKey = Widen(keyPath);
  const std::wstring wideName = Widen(valueName);
  OpenKey key;
  if (RegOpenKeyExW(RootHandle(root), wideKey.c_str(), 0, KEY_QUERY_VALUE | view, key.Out()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The value may grow between asking for its size and reading it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
      throw KfsError(ValuePath(root, keyPath, valueName) + " is not a string value");
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    const LONG result = RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (result == ERROR_MORE_DATA) continue;
    if (result != ERROR_SUCCESS) return std::nullopt;
    buffer.resize(size / sizeof(wchar_t));
    // The stored text need not end with its terminator; take it up to the first.
    return Narrow(buffer.substr(0, buffer.find(L'\0')));
  }
  return std::nullopt;
}

}  // namespace

RegistryReading ReadRegistryValue(RegistryRoot root, const std::string& keyPath,
                                  const std::string& valueName) {
  RefuseNul(keyPath, "key path");
  RefuseNul(valueName, "value name");
  RegistryReading reading;
  for (const View& view : kViews) {
    reading.Value = ReadInView(root, keyPath, valueName, view.Flag);
    if (!reading.Value) continue;
    reading.Source = view.Name;
    break;
  }
  return reading;
}

void WriteRegistryString(RegistryRoot root, const std::string& keyPath,
                         const std::string& valueName, const std::string& value) {
  RefuseNul(keyPath, "key path");
  RefuseNul(valueName, "value name");
  RefuseNul(value, "value");
  const std::wstring wideValue = Widen(value);
  OpenKey key;
  LONG result =
      RegCreateKeyExW(RootHandle(root), Widen(keyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.Out(), nullptr);
  if (result != ERROR_SUCCESS)
    throw KfsError("Cannot create the registry key " + std::string(RegistryRootName(root)) + "\\" +
                   keyPath + " (error " + std::to_string(result) + ")");
  result = RegSetValueExW(key.Get(), Widen(valueName).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wideValue.c_str()),
                          static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t)));
  if (result != ERROR_SUCCESS)
    throw KfsError("Cannot write the registry value " + ValuePath(root, keyPath, valueName) +
                   " (error " + std::to_string(result) + ")");
}

}  // namespace kfs::platform
