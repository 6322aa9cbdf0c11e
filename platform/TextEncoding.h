// Text encodings. Inside the program every text is UTF-8 (or, for names
// read from archives and old files, the bytes they were); the system's wide
// (UTF-16) interfaces on Windows and UTF-16 data in files are converted at
// the edge with these helpers.
#pragma once

#include <string>
#include <string_view>

#include "common/Unicode.h"

namespace kfs::platform {

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, no
// code point above U+10FFFF). Plain ASCII is.
bool IsValidUtf8(std::string_view text);

// Text of a script or configuration file as the program works with it: UTF-8
// as it is; on Windows a text that is not valid UTF-8 was written in the
// system's ANSI code page by earlier versions and is converted from it.
// Elsewhere the bytes are kept. A text that starts with a UTF-16 byte order
// mark is left as it is for its reader.
std::string LegacyTextToUtf8(std::string text);

#ifdef _WIN32
// UTF-8 to UTF-16 for the system's wide interfaces. Bytes that are not valid
// UTF-8 (names from old archives or scripts) are read in the ANSI code page.
std::wstring Widen(std::string_view text);
// UTF-16 from the system to UTF-8; lone surrogates become U+FFFD.
std::string Narrow(std::wstring_view text);
// Text in the system's ANSI code page to UTF-8.
std::string AnsiToUtf8(std::string_view text);
#endif

}  // namespace kfs::platform
