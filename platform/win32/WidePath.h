// Paths for the system's wide (UTF-16) file functions.
#pragma once

#include <string>

namespace kfs::platform {

// The UTF-8 path as the wide file functions take it. A path that is too long
// for the classic limit (MAX_PATH) is made absolute and given the "\\?\"
// form, which lifts the limit. Raises KfsError for a path with a NUL byte.
std::wstring SystemPath(const std::string& path);

// The text of the calling thread's last error, without the final full stop.
std::string LastErrorText();

}  // namespace kfs::platform
