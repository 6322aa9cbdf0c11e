// The whole-tree file operations of scripts: copy files, trees or patterns,
// and delete a directory tree. Both report only success or failure.
#pragma once

#include <string>

namespace kfs::platform {

// Copies one file, a directory tree, or every file matching a "*"/"?"
// pattern to dest, overwriting files and creating target directories. A
// destination that is an existing directory or ends in a separator receives
// the source under its own name.
bool CopyFiles(const std::string& source, const std::string& dest);

// Deletes the directory with everything in it. Links inside are removed, never
// followed, so nothing outside the tree is touched.
bool DeleteDirectory(const std::string& dir);

}  // namespace kfs::platform
