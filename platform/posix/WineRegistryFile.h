// A registry file of a Wine prefix (system.reg holds HKEY_LOCAL_MACHINE,
// user.reg HKEY_CURRENT_USER), read only:
//
//   WINE REGISTRY Version 2
//   [Software\\KIVO Sports\\KIVO 09] 1700000000
//   #time=1da...
//   "Install Dir"="C:\\Program Files\\KIVO Sports\\KIVO 09"
//   "Path"=str(2):"%ProgramFiles%\\KIVO"
//   "Blob"=hex:01,02,\ (a "\" at the end of a line: it goes on in the next)
//     03
//
// Strings escape "\\", "\"", control characters (\n, \t, octal \0) and every
// UTF-16 unit above 127 (\xNNNN); hex(1) and hex(2) data are UTF-16 strings
// too. Wine rewrites the file while it runs: it is never written here.
//
// The file is streamed: one pass records where each key starts (a hash of its
// name and an offset, so memory grows with the number of keys, not with the
// data), and a lookup reads only the lines of its key. A logical line longer
// than kMaxLineLength is skipped with a warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kfs::platform::wine {

constexpr size_t kMaxLineLength = 4 * 1024 * 1024;

struct FileProblem {
  size_t Line = 0;  // 1-based; the first line of a continued line
  std::string Text;
};

struct StringLookup {
  std::optional<std::string> Value;
  std::vector<FileProblem> Problems;
};

class RegistryFile {
 public:
  // Reads the key index from in, which the object keeps for its lookups.
  explicit RegistryFile(std::unique_ptr<std::istream> in);

  // False when the text does not start with the Wine registry header.
  bool IsRegistryFile() const { return isRegistryFile_; }
  // Problems met while indexing: damaged key lines, over-long lines.
  const std::vector<FileProblem>& IndexProblems() const { return indexProblems_; }

  // The string value valueName ("" or "@" for the key's default value) of
  // keyPath ("\"-separated, relative to the file's root; letter case of
  // ASCII letters ignored), as UTF-8. Values of other types are not found
  // and reported as a problem.
  StringLookup FindString(const std::string& keyPath, const std::string& valueName);

 private:
  // Sorted by hash once the file is indexed: 24 bytes per key.
  struct KeyStart {
    uint64_t Hash;
    uint64_t Offset;
    size_t Line;
    bool operator<(const KeyStart& other) const { return Hash < other.Hash; }
  };
  void BuildIndex();

  std::unique_ptr<std::istream> in_;
  bool isRegistryFile_ = false;
  std::vector<KeyStart> keys_;
  std::vector<FileProblem> indexProblems_;
};

// Lower-case key path without empty components, as the index compares it.
std::string CanonicalKey(const std::string& keyPath);

}  // namespace kfs::platform::wine
