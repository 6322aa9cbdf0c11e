// The registry stand-in: one text file that a person can read and edit. It
// comes first; values it does not hold are looked for in the user's Wine and
// Proton prefixes (WinePrefixes.h), which are never written.
//
//   ; comment
//   [HKEY_CURRENT_USER\Software\Some Key]
//   value name=value text
//
// Key paths and value names are compared without regard to letter case, as in
// the registry. "%" followed by two hexadecimal digits stands for that byte;
// it is written for "%", control characters, blanks at either end and the
// characters that would be read as structure ("=" in names, "[" and "]" in
// key paths). The file is only ever replaced as a whole, so a crash or a full
// disk leaves the previous version in place.
#include "platform/Registry.h"

#include <cstdlib>
#include <vector>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "platform/Files.h"
#include "platform/posix/WinePrefixes.h"

namespace kfs::platform {
namespace {

struct StoreValue {
  std::string Name;
  std::string Value;
};

struct StoreKey {
  std::string Path;  // root name and key path, "\"-separated
  std::vector<StoreValue> Values;
};

using Store = std::vector<StoreKey>;

constexpr char kHexDigits[] = "0123456789ABCDEF";

void RefuseNul(const std::string& text, const char* what) {
  if (text.find('\0') != std::string::npos)
    throw KfsError(std::string("Invalid registry ") + what + " (holds a NUL byte)");
}

bool NeedsEscape(const std::string& text, size_t i, const char* structural) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 32 || c == 127 || c == '%') return true;
  if (c == ' ' && (i == 0 || i + 1 == text.size())) return true;
  if (i == 0 && (c == ';' || c == '#')) return true;
  for (const char* s = structural; *s; ++s)
    if (c == static_cast<unsigned char>(*s)) return true;
  return false;
}

std::string Escape(const std::string& text, const char* structural) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!NeedsEscape(text, i, structural)) {
      result += text[i];
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    result += '%';
    result += kHexDigits[c >> 4];
    result += kHexDigits[c & 15];
  }
  return result;
}

std::optional<std::string> Unescape(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigitValue(text[i + 1]);
    const int low = HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    result += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return result;
}

// "ROOT\a\\b\" -> "ROOT\a\b": the registry ignores empty components.
std::string CanonicalKeyPath(const std::string& path) {
  return WithoutEmptyComponents(path, '\\');
}

std::string FullKeyPath(RegistryRoot root, const std::string& keyPath) {
  return CanonicalKeyPath(std::string(RegistryRootName(root)) + "\\" + keyPath);
}

bool ParseLine(const std::string& line, Store& store) {
  if (line.empty() || line[0] == ';' || line[0] == '#') return true;
  if (line.front() == '[') {
    if (line.back() != ']') return false;
    const std::optional<std::string> path = Unescape(Trim(line.substr(1, line.size() - 2)));
    if (!path) return false;
    store.push_back({CanonicalKeyPath(*path), {}});
    return true;
  }
  const size_t equals = line.find('=');
  if (equals == std::string::npos || store.empty()) return false;
  const std::optional<std::string> name = Unescape(Trim(line.substr(0, equals)));
  const std::optional<std::string> value = Unescape(Trim(line.substr(equals + 1)));
  if (!name || !value) return false;
  store.back().Values.push_back({*name, *value});
  return true;
}

// Nothing when the text is not a store as described above.
std::optional<Store> ParseStore(const std::string& text) {
  Store store;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (!ParseLine(Trim(text.substr(pos, end - pos)), store)) return std::nullopt;
    pos = end + 1;
  }
  return store;
}

std::string SerializeStore(const Store& store) {
  std::string text =
      "; kivoFS registry values: [key] lines, then name=value lines.\n"
      "; %XX stands for the byte of hexadecimal value XX.\n";
  for (const StoreKey& key : store) {
    text += "\n[" + Escape(key.Path, "[]") + "]\n";
    for (const StoreValue& value : key.Values)
      text += Escape(value.Name, "=[") + "=" + Escape(value.Value, "") + "\n";
  }
  return text;
}

std::string ReadWholeFile(const std::string& path) {
  File file = File::Open(path, Access::Read, Share::kReadWrite);
  std::string text(static_cast<size_t>(file.Size()), '\0');
  text.resize(file.Read(text.data(), text.size()));
  return text;
}

// The store as it is on disk; an empty one when there is no file yet.
// Raises when the file exists but cannot be read or is damaged.
Store LoadStore(const std::string& path) {
  if (path.empty()) throw KfsError("No place for the registry store (HOME is not set)");
  if (!PathExists(path)) return {};
  const std::optional<Store> store = ParseStore(ReadWholeFile(path));
  if (!store) throw KfsError("The registry store " + path + " is damaged");
  return *store;
}

StoreKey* FindKey(Store& store, const std::string& fullPath) {
  for (StoreKey& key : store)
    if (EqualsNoCase(key.Path, fullPath)) return &key;
  return nullptr;
}

StoreValue* FindValue(StoreKey& key, const std::string& name) {
  for (StoreValue& value : key.Values)
    if (EqualsNoCase(value.Name, name)) return &value;
  return nullptr;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// What Windows keeps as the user's documents folder, for a store that does not
// name one.
std::optional<std::string> DocumentsFolder(RegistryRoot root, const std::string& keyPath,
                                           const std::string& valueName) {
  const bool asked =
      root == RegistryRoot::kCurrentUser &&
      EqualsNoCase(CanonicalKeyPath(keyPath),
                   "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders") &&
      EqualsNoCase(valueName, "Personal");
  if (!asked) return std::nullopt;
  const std::string xdg = Environment("XDG_DOCUMENTS_DIR");
  if (!xdg.empty()) return xdg;
  const std::string home = Environment("HOME");
  if (home.empty()) return std::nullopt;
  return DirectoryExists(home + "/Documents") ? home + "/Documents" : home;
}

}  // namespace

std::string RegistryStorePath() {
  const std::string explicitPath = Environment("KIVOFS_REGISTRY");
  if (!explicitPath.empty()) return explicitPath;
  const std::string config = Environment("XDG_CONFIG_HOME");
  if (!config.empty()) return config + "/kivofs/registry";
  const std::string home = Environment("HOME");
  return home.empty() ? std::string() : home + "/.config/kivofs/registry";
}

RegistryReading ReadRegistryValue(RegistryRoot root, const std::string& keyPath,
                                  const std::string& valueName) {
  RefuseNul(keyPath, "key path");
  RefuseNul(valueName, "value name");
  const std::string storePath = RegistryStorePath();
  Store store;
  try {
    store = LoadStore(storePath);
  } catch (const KfsError&) {
    // An unreadable or damaged store holds no values for the reader.
  }
  if (StoreKey* key = FindKey(store, FullKeyPath(root, keyPath)))
    if (const StoreValue* value = FindValue(*key, valueName))
      return {value->Value, "registry store " + storePath, {}};
  RegistryReading reading = wine::ReadFromPrefixes(root, keyPath, valueName);
  if (reading.Value) return reading;
  reading.Value = DocumentsFolder(root, keyPath, valueName);
  if (reading.Value) reading.Source = "the user's documents folder";
  return reading;
}

void WriteRegistryString(RegistryRoot root, const std::string& keyPath,
                         const std::string& valueName, const std::string& value) {
  RefuseNul(keyPath, "key path");
  RefuseNul(valueName, "value name");
  RefuseNul(value, "value");
  const std::string path = RegistryStorePath();
  Store store = LoadStore(path);
  const std::string fullPath = FullKeyPath(root, keyPath);
  StoreKey* key = FindKey(store, fullPath);
  if (!key) key = &store.emplace_back(StoreKey{fullPath, {}});
  if (StoreValue* existing = FindValue(*key, valueName))
    existing->Value = value;
  else
    key->Values.push_back({valueName, value});
  const std::string directory = path.substr(0, path.find_last_of('/') + 1);
  if (!directory.empty() && !DirectoryExists(directory)) CreateDirectories(directory);
  const std::string text = SerializeStore(store);
  WriteFileAtomically(path, text.data(), text.size());
}

}  // namespace kfs::platform
