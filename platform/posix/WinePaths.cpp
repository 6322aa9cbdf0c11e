#include "platform/posix/WinePaths.h"

#include <filesystem>
#include <vector>

#include "common/StrUtil.h"

namespace kfs::platform::wine {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> Components(std::string_view text) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) parts.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// The directory a drive letter stands for in the prefix.
TranslatedPath DriveDirectory(const std::string& prefix, char letter) {
  const std::string drive = std::string(1, letter) + ":";
  const fs::path link = fs::path(prefix) / "dosdevices" / drive;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(link, error);
  if (!fs::exists(status)) {
    // A prefix that was copied without its links still has its C: drive.
    if (letter == 'c' && fs::is_directory(fs::path(prefix) / "drive_c", error))
      return {(fs::path(prefix) / "drive_c").string(), ""};
    return {std::nullopt, "the prefix has no drive " + drive};
  }
  const fs::path target = fs::canonical(link, error);
  if (error || !fs::is_directory(target, error))
    return {std::nullopt, "drive " + drive + " of the prefix leads nowhere"};
  return {target.string(), ""};
}

// The entry of dir whose name equals name without regard to letter case,
// the exact one first; nothing when there is none or dir cannot be read.
std::optional<std::string> EntryIgnoringCase(const fs::path& dir, const std::string& name) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(dir / name, error))) return name;
  fs::directory_iterator it(dir, error);
  if (error) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;
    const std::string entry = it->path().filename().string();
    if (EqualsNoCase(entry, name)) return entry;
  }
  return std::nullopt;
}

}  // namespace

bool HasDriveLetter(std::string_view text) {
  const bool letter =
      !text.empty() && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
  return letter && text.size() >= 2 && text[1] == ':' &&
         (text.size() == 2 || text[2] == '\\' || text[2] == '/');
}

TranslatedPath TranslatePath(const std::string& prefix, const std::string& windowsPath) {
  if (!HasDriveLetter(windowsPath)) return {std::nullopt, "not a path with a drive letter"};
  const char letter = ToLowerAscii(windowsPath.substr(0, 1))[0];
  TranslatedPath drive = DriveDirectory(prefix, letter);
  if (!drive.Path) return drive;
  const fs::path base(*drive.Path);
  fs::path path = base;
  bool onDisk = true;  // whether path exists, so that its entries can be matched
  for (const std::string& part : Components(std::string_view(windowsPath).substr(2))) {
    if (part == ".") continue;
    if (part == "..") {
      if (path != base) path = path.parent_path();
      continue;
    }
    const std::optional<std::string> entry = onDisk ? EntryIgnoringCase(path, part) : std::nullopt;
    onDisk = entry.has_value();
    path /= entry.value_or(part);
  }
  std::string result = path.string();
  const char last = windowsPath.back();
  if ((last == '\\' || last == '/') && result.back() != '/') result += '/';
  return {result, ""};
}

}  // namespace kfs::platform::wine
