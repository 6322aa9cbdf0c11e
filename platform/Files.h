// Thin layer over the operating system's files and directories.
// Paths are 8-bit strings with the native separator (kPathSep).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kfs::platform {

#ifdef _WIN32
constexpr char kPathSep = '\\';
#else
constexpr char kPathSep = '/';
#endif

enum class Access { Read, ReadWrite };

// Whether idle files may be closed between uses. Windows has no small limit
// on open files, and its share modes hold only while a file is open, so there
// files stay open; elsewhere a run must keep within a limit of open files.
#ifdef _WIN32
constexpr bool kParkIdleFiles = false;
#else
constexpr bool kParkIdleFiles = true;
#endif

// What other processes may do with the file while it is open. Windows maps
// these to share modes. Elsewhere, kDenyWrite and kExclusive take an exclusive
// advisory lock (flock), so that a second kivoFS run cannot have the file.
enum class Share { kReadWrite, kDenyWrite, kExclusive };

// An open file; closed by the destructor. Every failure raises KfsError with
// a message that names the path.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing file.
  static File Open(const std::string& path, Access access, Share share);
  // Creates the file, or truncates an existing one to 0 bytes (its read-only
  // attribute cleared first); opened for reading and writing.
  static File Create(const std::string& path, Share share);
  // Creates a new file; returns nothing when the name is taken (also by a
  // link, which is never followed). Other failures raise.
  static std::optional<File> CreateNew(const std::string& path, Share share);

  bool IsOpen() const;
  const std::string& Path() const { return path_; }

  // Reads up to count bytes; fewer only at the end of the file.
  size_t Read(void* buffer, size_t count);
  void Write(const void* buffer, size_t count);
  void Seek(int64_t position);
  int64_t Position() const;
  int64_t Size() const;
  void SetSize(int64_t size);
  // Flushes the file's data to the disk.
  void Sync();
  void Close();

#ifdef _WIN32
  // Takes ownership of an open system handle.
  void Adopt(void* handle, const std::string& path);
#endif

 private:
  friend void CopyRange(File& from, File& to, int64_t offset, int64_t length);
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  std::string path_;
};

bool FileExists(const std::string& path);  // exists and is no directory
bool DirectoryExists(const std::string& path);
bool PathExists(const std::string& path);
// Creates the directory with all missing parents; raises KfsError on failure.
void CreateDirectories(const std::string& path);
// Deletes a file (not a directory); false when it could not be deleted.
bool DeleteFile(const std::string& path);
// Makes the file writable for its owner (the read-only attribute on Windows).
void ClearReadOnly(const std::string& path);
// Names (without directory) of the non-directory entries of dir whose names
// match the "*"/"?" pattern, letter case ignored, hidden files included, in
// the order the system returns them. A missing directory gives none.
std::vector<std::string> FindFiles(const std::string& dir, const std::string& pattern);

// Deletes an existing file of that name unless another process holds it open
// (or it cannot be deleted), then creates the file anew and empty. Returns
// nothing when the name is held; raises when the file cannot be created.
std::optional<File> CreateFreshFile(const std::string& path, Share share);

// Creates a new file in dir named base, base + "0", base + "1", ...: the
// first name that is free. Never opens an existing file or follows a link.
File CreateUniqueFile(const std::string& dir, const std::string& base, Share share);

// Receives what a file operation could not make good but need not fail for,
// such as a directory that could not be flushed after a file was swapped in.
// Without a handler such warnings are dropped.
using FileWarningHandler = std::function<void(const std::string& text)>;
void SetFileWarningHandler(FileWarningHandler handler);
void ReportFileWarning(const std::string& text);

// Puts the finished file temp in the place of target in one step, replacing
// target; the old target is never deleted first. temp must be closed. A
// directory that cannot be flushed afterwards is a file warning.
void ReplaceFile(const std::string& temp, const std::string& target);

// Writes bytes to a new file beside target and swaps it in, so that a failure
// leaves the old content whole. Keeps the target's permissions.
void WriteFileAtomically(const std::string& target, const void* data, size_t size);
// WriteFileAtomically, unless target already holds exactly these bytes; then
// nothing is written (a game the user may only read stays readable). Returns
// whether it wrote.
bool WriteFileIfChanged(const std::string& target, const void* data, size_t size);

// Keeps other kivoFS runs out of a directory while the object lives: an
// exclusive lock on the directory itself off Windows; on Windows the lock
// file kDirectoryLockName in it, opened unshared and deleted when closed
// (also when the process dies). Where no lock file can be created (a
// read-only directory, which no run can change), there is no lock.
// Raises KfsError "<dir> is in use by another process" when another run has it.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& dir);
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};
inline constexpr const char* kDirectoryLockName = "kivoFS.lock";

std::string CurrentDirectory();
std::string ExecutablePath();

// ---- Archive copying (used by the BIG archive writer) ----
// Copies length bytes of from, starting at offset, to the current position of
// to, which moves past them; the position of from is left undefined. Uses the
// kernel's copy where it can (copy_file_range on Linux), else reads and writes
// of 1 MiB. Raises KfsError when from ends before offset + length.
void CopyRange(File& from, File& to, int64_t offset, int64_t length);

}  // namespace kfs::platform
