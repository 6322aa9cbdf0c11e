#include "platform/FileOps.h"

#include <filesystem>
#include <system_error>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace kfs::platform {
namespace {

namespace fs = std::filesystem;

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && EndsInSeparator(path)) path.pop_back();
  return path;
}

bool CopyEntry(const fs::path& source, const fs::path& dest, std::error_code& error) {
  fs::create_directories(dest.parent_path(), error);
  error.clear();
  const auto options = fs::copy_options::overwrite_existing | fs::copy_options::recursive |
                       fs::copy_options::copy_symlinks;
  if (fs::is_directory(source, error)) fs::create_directories(dest, error);
  fs::copy(source, dest, options, error);
  return !error;
}

}  // namespace

bool CopyFiles(const std::string& source, const std::string& dest) {
  if (source.find('\0') != std::string::npos || dest.find('\0') != std::string::npos) return false;
  std::error_code error;
  const bool intoDirectory = EndsInSeparator(dest) || DirectoryExists(dest);
  if (HasWildcard(source)) {
    const std::string dir = ExtractFilePath(source);
    const auto names = FindFiles(dir, ExtractFileName(source));
    if (names.empty()) return false;
    fs::create_directories(fs::path(dest), error);
    for (const std::string& name : names)
      if (!CopyEntry(fs::path(dir + name), fs::path(dest) / name, error)) return false;
    return true;
  }
  const std::string from = WithoutTrailingSeparators(source);
  if (!PathExists(from)) return false;
  const fs::path target =
      intoDirectory ? fs::path(dest) / fs::path(ExtractFileName(from)) : fs::path(dest);
  return CopyEntry(fs::path(from), target, error);
}

bool DeleteDirectory(const std::string& dir) {
  if (dir.empty() || dir.find('\0') != std::string::npos) return false;
  const std::string path = WithoutTrailingSeparators(dir);
  std::error_code error;
  // A link given as the directory is removed itself; its target stays.
  const fs::file_status status = fs::symlink_status(path, error);
  if (!fs::is_directory(status) && !fs::is_symlink(status)) return false;
  fs::remove_all(path, error);
  return !error && !fs::exists(fs::symlink_status(path, error));
}

}  // namespace kfs::platform
