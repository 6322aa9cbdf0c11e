/*
 * Implements File on a POSIX descriptor. Any Share other than kReadWrite takes a non-blocking
 * exclusive flock, and every system failure raises KfsError carrying the errno text.
 * WriteFileAtomically builds on the other functions: CreateUniqueFile makes a locked temporary
 * file beside the target, the data is written and synced, and ReplaceFile renames it over the
 * target and flushes the directory. CopyRange lets the kernel copy a byte range and falls back to
 * pread and Write for whatever is left.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "common/Error.h"
#include "common/Wildcard.h"

namespace kfs::platform {
namespace {

// Reads errno when it throws, so callers must call it before anything else can change errno.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw KfsError(what + " " + path + ": " + std::strerror(errno));
}

// Takes the exclusive advisory lock that keeps other kivoFS runs away.
void LockFile(int fd, Share share, const std::string& path) {
  // kReadWrite opens take no lock at all, so they can read a file that a locked holder is using.
  if (share == Share::kReadWrite) return;
  // LOCK_NB makes a lock that is already held fail at once with EWOULDBLOCK instead of waiting.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved because close may overwrite it, and it is restored before Fail reports it.
    const int error = errno;
    // No File owns the descriptor yet, so it has to be closed here or it would stay open.
    close(fd);
    if (error == EWOULDBLOCK) throw KfsError(path + " is in use by another process");
    errno = error;
    Fail("Cannot lock", path);
  }
}

// A NUL byte would silently cut the name short at the system call.
const char* CPath(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    throw KfsError("Invalid file name (holds a NUL byte): " + path.substr(0, path.find('\0')));
  return path.c_str();
}

}  // namespace

// The moved-from object gets -1, so its destructor's Close does nothing.
File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Closes this object's own descriptor, which releases its lock, before taking over the other
    // one.
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  Close();
}

File File::Open(const std::string& path, Access access, Share share) {
  // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs started through exec.
  const int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  const int fd = ::open(CPath(path), flags);
  if (fd < 0) Fail("Cannot open", path);
  LockFile(fd, share, path);
  File file;
  file.fd_ = fd;
  file.path_ = path;
  return file;
}

File File::Create(const std::string& path, Share share) {
  // Adds the owner's write bit first, so that an existing read-only file can still be opened for
  // writing.
  ClearReadOnly(path);
  // There is no O_TRUNC: the content is cut by SetSize(0) only after the lock is held, so a file
  // that another run has locked is not emptied before LockFile throws.
  const int fd = ::open(CPath(path), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) Fail("Cannot create", path);
  LockFile(fd, share, path);
  File file;
  file.fd_ = fd;
  file.path_ = path;
  file.SetSize(0);
  return file;
}

std::optional<File> File::CreateNew(const std::string& path, Share share) {
  // With O_EXCL an existing name, including a symbolic link, fails with EEXIST, so creation and
  // the existence check happen in one step.
  const int fd = ::open(CPath(path), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    // EEXIST is the expected failure that lets CreateUniqueFile move on to the next name; any
    // other error raises.
    if (errno == EEXIST) return std::nullopt;
    Fail("Cannot create", path);
  }
  LockFile(fd, share, path);
  File file;
  file.fd_ = fd;
  file.path_ = path;
  return file;
}

bool File::IsOpen() const {
  return fd_ >= 0;
}

// Loops because read may return fewer bytes than asked. The result is short only at end of file:
// asking for 10 bytes with 4 left returns 4.
size_t File::Read(void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read", path_);
    }
    // 0 means end of file, so the loop stops with what it has.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Never returns early: it writes everything or raises.
void File::Write(const void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", path_);
    }
    done += static_cast<size_t>(n);
  }
}

void File::Seek(int64_t position) {
  if (::lseek(fd_, position, SEEK_SET) < 0) Fail("Cannot seek in", path_);
}

int64_t File::Position() const {
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) Fail("Cannot seek in", path_);
  return position;
}

int64_t File::Size() const {
  struct stat info;
  if (::fstat(fd_, &info) != 0) Fail("Cannot read the size of", path_);
  return info.st_size;
}

void File::SetSize(int64_t size) {
  if (::ftruncate(fd_, size) != 0) Fail("Cannot set the size of", path_);
  // If the position lay beyond the new end, it is pulled back to the end. With position 100 and
  // SetSize(40), it becomes 40.
  if (Position() > size) Seek(size);
}

// fsync pushes the file's data and metadata to the device before returning.
void File::Sync() {
  if (::fsync(fd_) != 0) Fail("Cannot flush", path_);
}

void File::Close() {
  // Errors from close are ignored, and calling Close again does nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FileExists(const std::string& path) {
  struct stat info;
  // stat follows links: a link to a file counts, a dangling link does not, and directories never
  // do.
  return !path.empty() && path.find('\0') == std::string::npos &&
         ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return !path.empty() && path.find('\0') == std::string::npos &&
         ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat info;
  // lstat does not follow the last link, so a dangling symbolic link counts as existing here.
  return !path.empty() && path.find('\0') == std::string::npos && ::lstat(path.c_str(), &info) == 0;
}

void CreateDirectories(const std::string& path) {
  if (path.empty()) throw KfsError("Cannot create a directory without a name");
  CPath(path);
  std::string partial;
  // Running i up to path.size() also creates the full path when it has no trailing slash. For
  // "a/b/c" the prefixes tried are "a", "a/b" and "a/b/c".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    partial = path.substr(0, i);
    // A leading "/" gives an empty prefix, which is skipped.
    if (partial.empty() || DirectoryExists(partial)) continue;
    // EEXIST is tolerated because another process may create the same directory at the same
    // moment.
    if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
      Fail("Cannot create directory", partial);
  }
  // This also catches a prefix that exists as a regular file, where mkdir failed with EEXIST.
  if (!DirectoryExists(path)) throw KfsError("Cannot create directory " + path);
}

bool DeleteFile(const std::string& path) {
  struct stat info;
  // lstat means a symbolic link itself is removed, not what it points to. Directories and any
  // failure give false.
  if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

void ClearReadOnly(const std::string& path) {
  struct stat info;
  // Only the owner's write bit is added, and only on regular files; a chmod failure is ignored.
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
    ::chmod(path.c_str(), info.st_mode | S_IWUSR);
}

// Returns bare names, in the order readdir gives them, of entries matching the pattern that are
// not directories. A directory that cannot be opened gives an empty list.
std::vector<std::string> FindFiles(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  // An empty dir means the current directory.
  DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
  if (handle == nullptr) return names;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !WildcardMatch(pattern, name)) continue;
    std::string full = dir;
    if (!full.empty() && full.back() != '/') full += '/';
    // DirectoryExists follows links, so a link to a directory is left out too.
    if (!DirectoryExists(full + name)) names.push_back(name);
  }
  ::closedir(handle);
  return names;
}

// Clears the way for a new file by removing what is at the path, then creates it exclusively. It
// gives nothing when the path is a directory, a regular file there is locked by another process,
// unlinking fails, or something reappears before CreateNew.
std::optional<File> CreateFreshFile(const std::string& path, Share share) {
  struct stat info;
  if (::lstat(CPath(path), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::nullopt;
    if (S_ISREG(info.st_mode)) {
      // A file that another run holds locked counts as "cannot be deleted".
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        // The probe lock goes away with the close, so it does not hold the file.
        const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (held) return std::nullopt;
      }
    }
    // Non-regular entries such as links and sockets are unlinked without any probe.
    if (::unlink(path.c_str()) != 0) return std::nullopt;
  }
  return File::CreateNew(path, share);
}

File CreateUniqueFile(const std::string& dir, const std::string& base, Share share) {
  std::string prefix = dir;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // Tries base first, then base0, base1 up to base99999. For example "~x.tmp", then "~x.tmp0".
  for (int n = -1; n < 100000; ++n) {
    const std::string name = prefix + base + (n < 0 ? std::string() : std::to_string(n));
    if (auto file = File::CreateNew(name, share)) return std::move(*file);
  }
  throw KfsError("Cannot create a temporary file " + prefix + base);
}

void ReplaceFile(const std::string& temp, const std::string& target) {
  // rename replaces the target in one step, but only within one file system, which is why
  // temporary files are made beside their target.
  if (::rename(temp.c_str(), target.c_str()) != 0) Fail("Cannot replace", target);
  // Make the rename itself durable. A file system that cannot flush a
  // directory at all (EINVAL) offers nothing better.
  const std::string dir = target.substr(0, target.find_last_of('/') + 1);
  // dir keeps its trailing slash; an empty dir stands for the current directory.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool flushed = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP);
  // errno is kept before close can change it, for the warning text.
  const int error = errno;
  if (fd >= 0) ::close(fd);
  // By now the target is already replaced, so a failed directory flush is only reported, not
  // raised.
  if (!flushed)
    ReportFileWarning("Cannot flush the directory " + (dir.empty() ? CurrentDirectory() : dir) +
                      " (" + std::strerror(error) + "): " + target +
                      " is in place but may not survive a power cut");
}

void WriteFileAtomically(const std::string& target, const void* data, size_t size) {
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // "/a/b.txt" gives dir "/a/" and base "~b.txt.tmp", so the temporary file sits in the target's
  // directory.
  const std::string base = "~" + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp";
  File temp = CreateUniqueFile(dir, base, Share::kExclusive);
  const std::string tempPath = temp.Path();
  try {
    struct stat info;
    // Copies the existing target's permission bits onto the temporary file so the replacement
    // keeps them; a new target keeps 0666 minus the umask.
    if (::stat(target.c_str(), &info) == 0) ::chmod(tempPath.c_str(), info.st_mode & 07777);
    temp.Write(data, size);
    // Syncing before the rename makes sure the target name is only switched to data that is
    // already on disk.
    temp.Sync();
    // Closing before the rename also releases the temporary file's lock.
    temp.Close();
    ReplaceFile(tempPath, target);
  } catch (...) {
    temp.Close();
    ::unlink(tempPath.c_str());
    throw;
  }
}

DirectoryLock::DirectoryLock(const std::string& dir) {
  fd_ = ::open(CPath(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) Fail("Cannot open", dir);
  // The lock on the directory itself lasts until the destructor closes fd_.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
    throw KfsError(dir + " is in use by another process");
  }
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CurrentDirectory() {
  // getcwd fails, and Fail raises, when the path does not fit in PATH_MAX.
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) Fail("Cannot read", "the current directory");
  return buffer;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  // readlink does not add a NUL, so the length it returns is used. Any failure gives an empty
  // string.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace kfs::platform

// ---- Archive copying (used by the BIG archive writer) ----

#include <algorithm>

namespace kfs::platform {
namespace {

// The size of each pread block in the fallback copy: 1 MiB.
constexpr size_t kCopyBlock = 1 << 20;
// Each kernel copy call and write-back hint covers at most 32 MiB.
constexpr int64_t kWriteBackPiece = 32 << 20;

[[noreturn]] void FailShortCopy(const File& from) {
  throw KfsError("Unexpected end of file in " + from.Path());
}

// Hands what was just written to the target to the disk without waiting
// for it. A copy is flushed before it is used, and by then most of it is on
// its way: the disk works while the copy goes on. Only a hint; the flush
// reports errors.
class WriteBehind {
 public:
  WriteBehind(int fd, int64_t start) : fd_(fd), next_(start) {}
  void Written(int64_t length) {
    ::sync_file_range(fd_, next_, length, SYNC_FILE_RANGE_WRITE);
    next_ += length;
  }

 private:
  int fd_;
  int64_t next_;  // where the next piece starts in the target
};

// Lets the kernel move the bytes, a piece at a time so that each piece can
// go to disk while the next is copied; returns how many it copied before it
// declined (0 when the file systems do not support it).
int64_t KernelCopy(int fromFd, int toFd, int64_t offset, int64_t length, WriteBehind& written) {
  // Passing &in sets the source offset explicitly, so the source's file position stays put; the
  // target's position (nullptr) advances.
  off_t in = offset;
  int64_t done = 0;
  while (done < length) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(length - done, kWriteBackPiece));
    const ssize_t n = ::copy_file_range(fromFd, &in, toFd, nullptr, chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // declined, or the end of the source: the fallback decides
    written.Written(n);
    done += n;
  }
  return done;
}

}  // namespace

// Copies length bytes from offset in from to to's current position, leaving from's position
// unchanged. It raises when from ends before offset + length.
void CopyRange(File& from, File& to, int64_t offset, int64_t length) {
  if (length <= 0) return;
  WriteBehind written(to.fd_, ::lseek(to.fd_, 0, SEEK_CUR));  // -1 on a pipe: the hint fails
  const int64_t copied = KernelCopy(from.fd_, to.fd_, offset, length, written);
  // The fallback resumes where the kernel copy stopped.
  if (copied == length) return;
  // The buffer holds min(remaining, 1 MiB) bytes: 300 KiB left gives a 300 KiB buffer.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(length - copied, kCopyBlock)));
  int64_t position = offset + copied;
  int64_t remaining = length - copied;
  while (remaining > 0) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kCopyBlock));
    const ssize_t n = ::pread(from.fd_, buffer.data(), want, position);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("Cannot read", from.Path());
    // Reaching end of file while bytes are still owed means the source is shorter than offset +
    // length.
    if (n == 0) FailShortCopy(from);
    to.Write(buffer.data(), static_cast<size_t>(n));
    written.Written(n);
    position += n;
    remaining -= n;
  }
}

}  // namespace kfs::platform
