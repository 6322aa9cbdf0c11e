#include "platform/FileKind.h"

#include <windows.h>

#include "platform/win32/WidePath.h"

namespace kfs::platform {

// Device names such as "NUL" or "\\.\pipe\x" have no directory attribute
// either; only the type of an opened handle tells a disk file from them.
bool IsRegularFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  const std::wstring systemPath = SystemPath(path);
  const DWORD attributes = GetFileAttributesW(systemPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  HANDLE handle =
      CreateFileW(systemPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;  // a file held exclusively is still a file
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return disk;
}

}  // namespace kfs::platform
