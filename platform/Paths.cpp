/*
 * Normalizes paths to an absolute form with native separators and resolves "." and ".." against a
 * root that ".." never goes above. NormalizePath converts separators, puts the current directory
 * in front of relative paths, calls ResolveDots, then adds a trailing separator for directories.
 * ExtractFilePath and ExtractFileName split at the last separator, which also includes ':' on
 * Windows. SafeFileName turns names that cannot stand as one directory entry into bracketed
 * replacements.
 */
#include "platform/Paths.h"

#include <array>
#include <cctype>
#include <vector>

#include "platform/Files.h"

namespace kfs {
namespace {

using platform::kPathSep;

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Native separators; off Windows a "\" from a script or the command line
// means "/", so that one script serves both systems.
std::string NativeSeparators(const std::string& path) {
  std::string result = path;
  for (char& c : result)
    if (IsSeparator(c)) c = kPathSep;
  return result;
}

bool IsAbsolute(const std::string& path) {
#ifdef _WIN32
  return (path.size() >= 2 && path[1] == ':') ||
         (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
#else
  return !path.empty() && path[0] == '/';
#endif
}

// Splits off the root ("/", "C:\", "\\server\share\") that ".." never passes.
std::string RootOf(const std::string& path) {
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2) + "\\";
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    size_t end = path.find('\\', 2);
    // A UNC root spans two components, so "\\srv\share\x" has the root "\\srv\share\".
    end = end == std::string::npos ? path.size() : path.find('\\', end + 1);
    return (end == std::string::npos ? path : path.substr(0, end)) + "\\";
  }
  return "\\";
#else
  (void)path;
  return "/";
#endif
}

std::string ResolveDots(const std::string& absolute) {
  const std::string root = RootOf(absolute);
  std::vector<std::string> parts;
  // The root can be one character longer than the path, as with "\\srv\sh", which gets a separator
  // added; the clamp keeps substr within bounds.
  size_t pos = root.size() <= absolute.size() ? root.size() : absolute.size();
  // The "<=" lets the component after the last separator be read; empty parts from doubled or
  // trailing separators are skipped.
  while (pos <= absolute.size()) {
    size_t end = absolute.find(kPathSep, pos);
    if (end == std::string::npos) end = absolute.size();
    const std::string part = absolute.substr(pos, end - pos);
    if (part == "..") {
      // A ".." at the root is dropped, so "/../a" becomes "/a" and "/a/./b/../c" becomes "/a/c".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string result = root;
  for (size_t i = 0; i < parts.size(); ++i)
    result += (i ? std::string(1, kPathSep) : "") + parts[i];
  return result;
}

}  // namespace

std::string NormalizePath(const std::string& path, bool asDirectory) {
  if (path.empty()) return path;
  std::string native = NativeSeparators(path);
  const bool trailing = native.back() == kPathSep;
  if (!IsAbsolute(native)) {
#ifdef _WIN32
    // A single leading "\" is relative to the drive, so the drive letter comes from the current
    // directory, giving for example "C:\x".
    if (native[0] == '\\')
      native = platform::CurrentDirectory().substr(0, 2) + native;
    else
#endif
      native = platform::CurrentDirectory() + kPathSep + native;
  }
  std::string result = ResolveDots(native);
  // ResolveDots ends in a separator only when no parts remain, that is, for the root, which must
  // not get a second one.
  const bool isRoot = !result.empty() && result.back() == kPathSep;
  if (!isRoot && (trailing || asDirectory || platform::DirectoryExists(result))) result += kPathSep;
  return result;
}

bool HasWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

#ifdef _WIN32
constexpr const char* kSeparators = "/\\:";
#else
constexpr const char* kSeparators = "/";
#endif

std::string ExtractFilePath(const std::string& path) {
  // On Windows ':' also splits, so "C:file" gives the path "C:" and the name "file".
  const size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

#ifdef _WIN32
// Windows opens these devices whatever the extension: "nul.txt" is NUL.
bool IsDeviceName(const std::string& name) {
  static constexpr std::array<const char*, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  // The device test uses the text before the first dot, with trailing blanks removed and letters
  // uppercased, so "nul .txt" matches NUL.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : kDevices)
    if (stem == device) return true;
  // Only COM or LPT followed by a single digit counts: "lpt1" matches, but "COM10" is five
  // characters and does not.
  const bool numbered = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT"));
  return numbered && stem[3] >= '0' && stem[3] <= '9';
}
#endif

}  // namespace

std::string SafeFileName(const std::string& name) {
  if (name.empty()) return "[empty]";
  if (name == ".") return "[dot]";
  if (name == "..") return "[dot][dot]";
#ifdef _WIN32
  // The leading "_" breaks the device match, so "con.txt" becomes "_con.txt".
  if (IsDeviceName(name)) return "_" + name;
  // A trailing dot or blank becomes a bracket marker, for example "a." becomes "a[dot]".
  if (name.back() == '.') return name.substr(0, name.size() - 1) + "[dot]";
  if (name.back() == ' ') return name.substr(0, name.size() - 1) + "[blank]";
#endif
  return name;
}

}  // namespace kfs
