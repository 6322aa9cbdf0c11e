/*
 * Turns UTF-8 paths into the wide form the system's file functions take, giving long ones the
 * "\\?\" prefix, and renders the thread's last error as text.
 */
#include "platform/win32/WidePath.h"

#include <windows.h>

#include "common/Error.h"
#include "platform/TextEncoding.h"

namespace kfs::platform {
namespace {

// Directories are limited to 12 characters less than files (room for an 8.3
// name), so the long form starts below MAX_PATH.
constexpr size_t kClassicLimit = MAX_PATH - 12;

std::wstring FullPath(const std::wstring& path) {
  // With a buffer that is too small, GetFullPathNameW returns the size needed including the
  // terminator; on success it returns the length without it. So length < size means the path fit.
  // Up to four tries cover a result that grows between calls; after that, or on a size of 0, the
  // input path is returned.
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  for (int attempt = 0; attempt < 4 && size > 0; ++attempt) {
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length < size) {
      full.resize(length);
      return full;
    }
    size = length;
  }
  return path;
}

}  // namespace

std::wstring SystemPath(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    throw KfsError("Invalid file name (holds a NUL byte): " + path.substr(0, path.find('\0')));
  std::wstring wide = Widen(path);
  // Short paths, and paths already in "\\?\" or "\\.\" form, pass through unchanged.
  if (wide.size() < kClassicLimit || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\"))
    return wide;
  const std::wstring full = FullPath(wide);
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  // A UNC path "\\server\share\x" becomes "\\?\UNC\server\share\x".
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  // A full path that is neither UNC nor drive-rooted keeps the plain wide form.
  return wide;
}

std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text =
      length ? Narrow(std::wstring_view(buffer, length)) : "error " + std::to_string(code);
  LocalFree(buffer);
  // Trims the trailing "\r\n" and full stop, so "...file specified.\r\n" ends at "specified".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text;
}

}  // namespace kfs::platform
