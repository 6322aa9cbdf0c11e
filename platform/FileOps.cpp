/*
 * Copies files, directory trees or wildcard matches, and deletes directory trees, through
 * std::filesystem with error codes, so each operation returns only true or false. Every path goes
 * through ToPath, which widens UTF-8 on Windows. CopyFiles takes either a wildcard branch, which
 * copies each name from FindFiles, or a single-entry branch; both end in CopyEntry.
 * DeleteDirectory inspects the path with symlink_status before calling remove_all.
 */
#include "platform/FileOps.h"

#include <filesystem>
#include <system_error>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/TextEncoding.h"

namespace kfs::platform {
namespace {

namespace fs = std::filesystem;

// Texts are UTF-8 inside the program; a path made from a narrow string would
// be read in the ANSI code page on Windows.
fs::path ToPath(const std::string& path) {
#ifdef _WIN32
  return fs::path(Widen(path));
#else
  return fs::path(path);
#endif
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && EndsInSeparator(path)) path.pop_back();
  return path;
}

bool CopyEntry(const fs::path& source, const fs::path& dest, std::error_code& error) {
  // A failure to create the parents is not reported here; it is cleared, and the copy below
  // reports whatever actually fails.
  fs::create_directories(dest.parent_path(), error);
  error.clear();
  const auto options = fs::copy_options::overwrite_existing | fs::copy_options::recursive |
                       fs::copy_options::copy_symlinks;
  if (fs::is_directory(source, error)) fs::create_directories(dest, error);
  // fs::copy resets error on success, so only the copy's own outcome decides the result.
  fs::copy(source, dest, options, error);
  return !error;
}

}  // namespace

bool CopyFiles(const std::string& source, const std::string& dest) {
  // An embedded NUL would cut the path short at the system call, so such paths are refused.
  if (source.find('\0') != std::string::npos || dest.find('\0') != std::string::npos) return false;
  std::error_code error;
  // For example, source "a/b.txt" with dest "out/", or with "out" an existing directory, is copied
  // to "out/b.txt".
  const bool intoDirectory = EndsInSeparator(dest) || DirectoryExists(dest);
  if (HasWildcard(source)) {
    const std::string dir = ExtractFilePath(source);
    const auto names = FindFiles(dir, ExtractFileName(source));
    if (names.empty()) return false;
    // Any error here is left for the CopyEntry calls to show.
    fs::create_directories(ToPath(dest), error);
    for (const std::string& name : names)
      if (!CopyEntry(ToPath(dir + name), ToPath(dest) / ToPath(name), error)) return false;
    return true;
  }
  // Trailing separators are dropped so that ExtractFileName finds the last component; for example,
  // "src/tree/" becomes "src/tree", giving the name "tree".
  const std::string from = WithoutTrailingSeparators(source);
  if (!PathExists(from)) return false;
  const fs::path target =
      intoDirectory ? ToPath(dest) / ToPath(ExtractFileName(from)) : ToPath(dest);
  return CopyEntry(ToPath(from), target, error);
}

bool DeleteDirectory(const std::string& dir) {
  if (dir.empty() || dir.find('\0') != std::string::npos) return false;
  const std::string path = WithoutTrailingSeparators(dir);
  std::error_code error;
  // A link given as the directory is removed itself; its target stays.
  const fs::path native = ToPath(path);
  // symlink_status does not follow a link, so a link passes this check and remove_all deletes the
  // link rather than its target.
  const fs::file_status status = fs::symlink_status(native, error);
  if (!fs::is_directory(status) && !fs::is_symlink(status)) return false;
  fs::remove_all(native, error);
  // Success also requires that nothing is left at the path afterwards.
  return !error && !fs::exists(fs::symlink_status(native, error));
}

}  // namespace kfs::platform
