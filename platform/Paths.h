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
// name itself when it is safe as one file name inside a directory, else a
// stand-in that is: "." and ".." and the empty name never are, and on Windows
// neither is a device name (CON, NUL, COM1, ...; also with an extension) or a
// name that ends in a dot or a blank. name holds no separators.
std::string SafeFileName(const std::string& name);

}  // namespace kfs
