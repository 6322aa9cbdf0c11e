/*
 * Reports whether a path names a regular file, following symbolic links.
 */
#include "platform/FileKind.h"

#include <sys/stat.h>

namespace kfs::platform {

bool IsRegularFile(const std::string& path) {
  struct stat info;
  // A name holding a NUL gives false rather than being tested under a shortened name.
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0 &&
         S_ISREG(info.st_mode);
}

}  // namespace kfs::platform
