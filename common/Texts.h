// Escaping of the characters that an internal name may hold but a file name
// may not: "/", "\" and ":" become "[slash]", "[backslash]" and "[colon]".
#pragma once

#include <string>

namespace kfs {

std::string EscapePathChars(const std::string& name);
std::string UnescapePathChars(const std::string& name);

}  // namespace kfs
