// Conversions between UTF-8 inside the program and the system's UTF-16 and
// ANSI code page.
#include "platform/TextEncoding.h"

#include <windows.h>

#include <climits>

#include "common/Error.h"

namespace kfs::platform {
namespace {

// The first call only asks for the length. If it fails, the length is 0 and an empty string is
// returned. Sizes above INT_MAX are refused because the API counts in int.
std::wstring ToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > INT_MAX) throw KfsError("Text too long to convert");
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (length > 0) MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring Widen(std::string_view text) {
  // Text that is not valid UTF-8 is read in the ANSI code page instead.
  return ToWide(IsValidUtf8(text) ? CP_UTF8 : CP_ACP, text);
}

std::string Narrow(std::wstring_view text) {
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string AnsiToUtf8(std::string_view text) {
  return Narrow(ToWide(CP_ACP, text));
}

std::string LegacyTextToUtf8(std::string text) {
  // Text starting with a UTF-16 byte-order mark, in either byte order, is returned untouched; only
  // text that is neither that nor UTF-8 is taken as ANSI.
  const bool utf16 = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
  if (utf16 || IsValidUtf8(text)) return text;
  return AnsiToUtf8(text);
}

}  // namespace kfs::platform
