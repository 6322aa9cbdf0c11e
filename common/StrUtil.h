// Small helpers on 8-bit strings (bytes; letter case means ASCII letters only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kfs {

// Removes every character of code 32 or less at both ends.
std::string Trim(std::string_view text);
std::string ToLowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// The components of path between separators, empty ones dropped, joined
// again by one separator each: with "\", "\a\\b\" gives "a\b".
std::string WithoutEmptyComponents(std::string_view path, char separator);

// The value of a hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char c);

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads a whole number as scripts and the configuration write it: optional
// leading blanks, optional sign, decimal digits within the signed 32-bit range,
// or "$", "x", "X", "0x", "0X" and hexadecimal digits that fit in 32 bits
// (taken as a bit pattern). Nothing may follow. Returns nothing when invalid.
std::optional<int32_t> ParseNumberText(std::string_view text);

}  // namespace kfs
