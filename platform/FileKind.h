// What kind of thing a path names, for readers that must not open a pipe or a
// device (opening one can wait for ever, reading one may never end).
#pragma once

#include <string>

namespace kfs::platform {

// True when path names a regular file (links followed); false for
// directories, pipes, sockets and devices, and when nothing is there.
bool IsRegularFile(const std::string& path);

}  // namespace kfs::platform
