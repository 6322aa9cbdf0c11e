/*
 * Win32 side of the platform file layer. File owns a HANDLE and offers open and create variants,
 * read and write loops that move whole counts, seeking and sizing; the existence queries rest on
 * GetFileAttributesW; free functions create directories, list files, make temporary files, replace
 * a file, hold a directory lock and copy byte ranges. Every path is a UTF-8 string that SystemPath
 * converts for each system call. Failures throw KfsError through Fail, which reads GetLastError,
 * so it must run right after the failing call. WriteFileAtomically depends on the order
 * CreateUniqueFile, Write, Sync, Close, ReplaceFile.
 */
#include "platform/Files.h"

#include <windows.h>
// Our own DeleteFile and ReplaceFile, not the system's A/W macros.
#undef DeleteFile
#undef ReplaceFile

#include "common/Error.h"
#include "common/Wildcard.h"
#include "platform/TextEncoding.h"
#include "platform/win32/WidePath.h"

namespace kfs::platform {
namespace {

// Sharing and lock violations become a plain "in use" message; every other error keeps the
// system's text.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  if (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION)
    throw KfsError(path + " is in use by another process");
  throw KfsError(what + " " + path + ": " + LastErrorText());
}

// kReadWrite also lets other processes delete or rename the file; a value outside the enum shares
// nothing.
DWORD ShareFlags(Share share) {
  switch (share) {
    case Share::kReadWrite:
      return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    case Share::kDenyWrite:
      return FILE_SHARE_READ;
    case Share::kExclusive:
      return 0;
  }
  return 0;
}

DWORD Attributes(const std::string& path) {
  // Empty paths and paths with a NUL count as missing without asking the system.
  if (path.empty() || path.find('\0') != std::string::npos) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(SystemPath(path).c_str());
}

}  // namespace

// The source is left with a null handle, so its destructor closes nothing.
File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  // Without the self-check, Close would release the very handle about to be kept.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = nullptr;
  }
  return *this;
}

File::~File() {
  Close();
}

// Fail runs right after CreateFileW, while GetLastError still holds the reason.
static File OpenHandle(const std::string& path, DWORD access, Share share, DWORD disposition,
                       const char* what) {
  HANDLE handle = CreateFileW(SystemPath(path).c_str(), access, ShareFlags(share), nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(what, path);
  File file;
  file.Adopt(handle, path);
  return file;
}

// Takes ownership of handle and closes any handle held before.
void File::Adopt(void* handle, const std::string& path) {
  Close();
  handle_ = handle;
  path_ = path;
}

File File::Open(const std::string& path, Access access, Share share) {
  // Write access includes read access.
  const DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  return OpenHandle(path, rights, share, OPEN_EXISTING, "Cannot open");
}

File File::Create(const std::string& path, Share share) {
  // CREATE_ALWAYS fails on a read-only file, so the attribute is cleared first.
  ClearReadOnly(path);
  return OpenHandle(path, GENERIC_READ | GENERIC_WRITE, share, CREATE_ALWAYS, "Cannot create");
}

std::optional<File> File::CreateNew(const std::string& path, Share share) {
  HANDLE handle =
      CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareFlags(share),
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // An existing file gives nullopt rather than an exception, so callers can try another name;
  // every other error throws.
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
      return std::nullopt;
    Fail("Cannot create", path);
  }
  File file;
  file.Adopt(handle, path);
  return file;
}

bool File::IsOpen() const {
  return handle_ != nullptr;
}

size_t File::Read(void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    // Each call moves at most 1 GiB so the count fits a DWORD; 3 GiB takes three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(handle_, static_cast<char*>(buffer) + done, chunk, &read, nullptr))
      Fail("Cannot read", path_);
    // Zero bytes means end of file, so the result is below count only there.
    if (read == 0) break;
    done += read;
  }
  return done;
}

void File::Write(const void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD written = 0;
    // A write that reports zero bytes counts as failure, since the loop would otherwise make no
    // progress.
    if (!WriteFile(handle_, static_cast<const char*>(buffer) + done, chunk, &written, nullptr) ||
        written == 0)
      Fail("Cannot write", path_);
    done += written;
  }
}

void File::Seek(int64_t position) {
  LARGE_INTEGER target;
  target.QuadPart = position;
  if (position < 0 || !SetFilePointerEx(handle_, target, nullptr, FILE_BEGIN))
    Fail("Cannot seek in", path_);
}

int64_t File::Position() const {
  LARGE_INTEGER zero{}, position{};
  // Moving by zero from the current position returns that position.
  if (!SetFilePointerEx(handle_, zero, &position, FILE_CURRENT)) Fail("Cannot seek in", path_);
  return position.QuadPart;
}

int64_t File::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) Fail("Cannot read the size of", path_);
  return size.QuadPart;
}

// The position is restored but clamped to the new end: at position 100, SetSize(40) leaves it at
// 40.
void File::SetSize(int64_t size) {
  const int64_t position = Position();
  Seek(size);
  if (!SetEndOfFile(handle_)) Fail("Cannot set the size of", path_);
  Seek(std::min(position, size));
}

void File::Sync() {
  if (!FlushFileBuffers(handle_)) Fail("Cannot flush", path_);
}

// Safe to call repeatedly; the destructor and Adopt rely on that.
void File::Close() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

// Every prefix ending at a separator is created in turn: for "C:\a\b" that gives "C:" (skipped as
// a drive), "C:\a" and "C:\a\b". A leading separator gives an empty prefix, which is skipped.
void CreateDirectories(const std::string& path) {
  if (path.empty()) throw KfsError("Cannot create a directory without a name");
  SystemPath(path);  // refuses a NUL byte
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\' && path[i] != '/') continue;
    const std::string partial = path.substr(0, i);
    if (partial.empty() || partial.back() == ':' || DirectoryExists(partial)) continue;
    if (!CreateDirectoryW(SystemPath(partial).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      Fail("Cannot create directory", partial);
  }
  // A component that exists as a file makes CreateDirectoryW report ERROR_ALREADY_EXISTS, which is
  // ignored above; this final check turns that case into an error.
  if (!DirectoryExists(path)) throw KfsError("Cannot create directory " + path);
}

bool DeleteFile(const std::string& path) {
  // False for a missing path or a directory, without touching the system's last error.
  if (!FileExists(path)) return false;
  return ::DeleteFileW(SystemPath(path).c_str()) != 0;
}

void ClearReadOnly(const std::string& path) {
  const DWORD attributes = Attributes(path);
  // A failure to clear the attribute is ignored; the following open or move reports it.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(SystemPath(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

// Returns bare names of files only, not directories. A missing directory, a path with a NUL, or no
// match gives an empty list.
std::vector<std::string> FindFiles(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  if (dir.find('\0') != std::string::npos) return names;
  std::string prefix = dir;
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  WIN32_FIND_DATAW data;
  // Every entry, filtered by our own matcher: the system's would also match
  // the short 8.3 names.
  HANDLE find = FindFirstFileW(SystemPath(prefix + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string name = Narrow(data.cFileName);
    if (WildcardMatch(pattern, name)) names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::optional<File> CreateFreshFile(const std::string& path, Share share) {
  const DWORD attributes = Attributes(path);
  // An existing directory, or a file that cannot be deleted, gives nullopt. CreateNew also gives
  // nullopt if another process creates the name in between.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    ClearReadOnly(path);
    // A file that another run holds open cannot be deleted.
    if (!::DeleteFileW(SystemPath(path).c_str())) return std::nullopt;
  }
  return File::CreateNew(path, share);
}

File CreateUniqueFile(const std::string& dir, const std::string& base, Share share) {
  std::string prefix = dir;
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  // Tries base, then base0 up to base99999, for example "~save.dat.tmp" and then "~save.dat.tmp0".
  for (int n = -1; n < 100000; ++n) {
    const std::string name = prefix + base + (n < 0 ? std::string() : std::to_string(n));
    if (auto file = File::CreateNew(name, share)) return std::move(*file);
  }
  throw KfsError("Cannot create a temporary file " + prefix + base);
}

// MOVEFILE_WRITE_THROUGH returns only after the move has been flushed to disk.
void ReplaceFile(const std::string& temp, const std::string& target) {
  ClearReadOnly(target);
  if (!MoveFileExW(SystemPath(temp).c_str(), SystemPath(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    Fail("Cannot replace", target);
}

void WriteFileAtomically(const std::string& target, const void* data, size_t size) {
  const size_t slash = target.find_last_of("\\/");
  // The temporary file goes into the target's directory, so the move is a rename on one volume.
  // Example: "D:\x\save.dat" gives dir "D:\x\" and base "~save.dat.tmp".
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = "~" + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp";
  File temp = CreateUniqueFile(dir, base, Share::kExclusive);
  // Kept in a local so the catch block can still delete the temporary file.
  const std::string tempPath = temp.Path();
  try {
    temp.Write(data, size);
    temp.Sync();
    temp.Close();
    ReplaceFile(tempPath, target);
  } catch (...) {
    temp.Close();
    ::DeleteFileW(SystemPath(tempPath).c_str());
    throw;
  }
}

DirectoryLock::DirectoryLock(const std::string& dir) {
  std::string path = dir;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += kDirectoryLockName;
  const std::wstring systemPath = SystemPath(path);
  // With no sharing and FILE_FLAG_DELETE_ON_CLOSE, the lock file exists only while this handle is
  // open, and any other opener gets a sharing violation.
  HANDLE handle = CreateFileW(
      systemPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    handle_ = handle;
    return;
  }
  const DWORD error = GetLastError();
  // A lock file another run holds open, or one that is still being deleted
  // as that run ends.
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
      (error == ERROR_ACCESS_DENIED &&
       GetFileAttributesW(systemPath.c_str()) != INVALID_FILE_ATTRIBUTES))
    throw KfsError(dir + " is in use by another process");
}

DirectoryLock::~DirectoryLock() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

std::string CurrentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  // When the buffer is too small, the first call returns the size needed including the NUL, so one
  // retry fits unless the directory changes in between.
  if (length >= buffer.size()) {
    buffer.resize(length);
    length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (length == 0 || length >= buffer.size()) Fail("Cannot read", "the current directory");
  buffer.resize(length);
  std::string result = Narrow(buffer);
  // A trailing backslash is dropped except on a drive root such as "C:\", whose length is 3.
  if (result.size() > 3 && result.back() == '\\') result.pop_back();
  return result;
}

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return "";
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    // A length equal to the buffer size means the name was cut off, so the buffer doubles until
    // 32768 characters; past that, or on failure, the result is "".
    if (buffer.size() >= 32768) return "";
    buffer.resize(buffer.size() * 2);
  }
  std::wstring_view path = buffer;
  // The long form is how the system may report it; the program shows the usual one.
  if (path.starts_with(L"\\\\?\\")) path.remove_prefix(4);
  return Narrow(path);
}

}  // namespace kfs::platform

// ---- Archive copying (used by the BIG archive writer) ----

#include <algorithm>

namespace kfs::platform {

// Copies length bytes from offset in from to the current position of to, through at most 1 MiB of
// buffer: 2.5 MiB goes as 1, 1 and 0.5 MiB. A source that ends early throws once Read returns
// zero.
void CopyRange(File& from, File& to, int64_t offset, int64_t length) {
  if (length <= 0) return;
  constexpr size_t kCopyBlock = 1 << 20;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(length, kCopyBlock)));
  from.Seek(offset);
  int64_t remaining = length;
  while (remaining > 0) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kCopyBlock));
    const size_t n = from.Read(buffer.data(), want);
    if (n == 0) throw KfsError("Unexpected end of file in " + from.Path());
    to.Write(buffer.data(), n);
    remaining -= static_cast<int64_t>(n);
  }
}

}  // namespace kfs::platform
