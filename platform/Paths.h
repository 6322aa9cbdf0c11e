// Path helpers shared by the front end, the interpreter and the engine.
#pragma once

#include <string>

namespace kfs {

// The empty text stays empty. Otherwise the absolute form of path ("." and
// ".." resolved, relative paths taken from the current directory), with a
// trailing separator when asDirectory is set or the path names an existing
// directory. Off Windows a "\" in the text is read as "/".
std::string NormalizePath(const std::string& path, bool asDirectory);
// True when name holds "*" or "?".
bool HasWildcard(const std::string& name);
// The directory part of path with its trailing separator ("" when none).
std::string ExtractFilePath(const std::string& path);
// The last component of path.
std::string ExtractFileName(const std::string& path);

}  // namespace kfs
