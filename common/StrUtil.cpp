/*
 * Provides string helpers that work on ASCII only. Case folding touches only 'A'..'Z', and no
 * locale is consulted.
 */
#include "common/StrUtil.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kfs {

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

static char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string ToLowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerAscii(c);
  return result;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern would be found at every position, so the text is returned unchanged.
  if (from.empty()) return std::string(text);
  std::string result;
  size_t pos = 0;
  // Replacements do not overlap and run left to right: "aaa" with "aa" replaced by "b" gives "ba".
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    result.append(text.substr(pos, hit - pos));
    result.append(to);
  }
  result.append(text.substr(pos));
  return result;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring vsnprintf uses up its va_list, so it gets a copy. A length of zero or below,
  // which includes an encoding error, gives an empty string.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string result;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    result.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
  return result;
}

std::string WithoutEmptyComponents(std::string_view path, char separator) {
  std::string result;
  size_t pos = 0;
  // The condition uses <= so the piece after the last separator is still read. Empty pieces are
  // dropped: "a//b/" becomes "a/b".
  while (pos <= path.size()) {
    size_t end = path.find(separator, pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) {
      if (!result.empty()) result += separator;
      result += path.substr(pos, end - pos);
    }
    pos = end + 1;
  }
  return result;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int32_t> ParseNumberText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string_view digits = text.substr(i);
  bool hex = false;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    hex = true;
  } else if (!digits.empty() && (digits[0] == '$' || digits[0] == 'x' || digits[0] == 'X')) {
    digits.remove_prefix(1);
    hex = true;
  }
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    const int digit = hex ? HexDigitValue(c) : ((c >= '0' && c <= '9') ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    // The check inside the loop keeps the int64 from overflowing. Decimal input may reach 2^31 so
    // that "-2147483648" still fits.
    if (value > (hex ? 0xFFFFFFFFLL : 0x80000000LL)) return std::nullopt;
  }
  if (hex) {
    const int32_t pattern = static_cast<int32_t>(static_cast<uint32_t>(value));
    // Hex values are negated as 32-bit patterns: "0xFFFFFFFF" gives -1, and "-0xFFFFFFFF" gives 1.
    return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(pattern)) : pattern;
  }
  if (negative) value = -value;
  // This rejects the positive 2147483648 that the loop allowed for the negative case.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace kfs
