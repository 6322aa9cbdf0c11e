// Files rewritten only when their content changes, and the warnings of file
// operations.
#include <cstring>
#include <vector>

#include "common/Error.h"
#include "platform/Files.h"

namespace kfs::platform {
namespace {

bool HoldsExactly(const std::string& path, const void* data, size_t size) {
  if (!FileExists(path)) return false;
  try {
    File file = File::Open(path, Access::Read, Share::kReadWrite);
    if (file.Size() != static_cast<int64_t>(size)) return false;
    std::vector<char> bytes(size);
    return file.Read(bytes.data(), size) == size &&
           (size == 0 || std::memcmp(bytes.data(), data, size) == 0);
  } catch (const KfsError&) {
    return false;  // unreadable: writing it says what is wrong
  }
}

FileWarningHandler& WarningHandler() {
  static FileWarningHandler handler;
  return handler;
}

}  // namespace

void SetFileWarningHandler(FileWarningHandler handler) {
  WarningHandler() = std::move(handler);
}

void ReportFileWarning(const std::string& text) {
  if (WarningHandler()) WarningHandler()(text);
}

bool WriteFileIfChanged(const std::string& target, const void* data, size_t size) {
  if (HoldsExactly(target, data, size)) return false;
  WriteFileAtomically(target, data, size);
  return true;
}

}  // namespace kfs::platform
