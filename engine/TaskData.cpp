#include "engine/TaskData.h"

#include <algorithm>
#include <vector>

#include "common/Error.h"

namespace kfs {

TaskData::TaskData(std::string path, bool writable) : path_(std::move(path)), writable_(writable) {
  size_ = Opened().Size();
  Release();
}

platform::File& TaskData::Opened() {
  if (!file_) {
    // Sources are only read; temporary files are the engine's own.
    file_ = platform::File::Open(path_,
                                 writable_ ? platform::Access::ReadWrite : platform::Access::Read,
                                 platform::Share::kReadWrite);
    file_->Seek(position_);
  }
  return *file_;
}

size_t TaskData::Read(void* buffer, size_t count) {
  if (count == 0 || position_ >= size_) return 0;
  // Never past the size the file had when it was checked: a source another
  // program writes meanwhile is taken as far as that size.
  count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size_ - position_));
  const size_t n = Opened().Read(buffer, count);
  position_ += static_cast<int64_t>(n);
  // Whoever reads the data reads it to its end: close the file there.
  if (n < count || position_ >= size_) Release();
  return n;
}

void TaskData::Write(const void* buffer, size_t count) {
  if (!writable_) throw KfsError("Cannot write to the source file " + path_);
  Opened().Write(buffer, count);
  position_ += static_cast<int64_t>(count);
  size_ = std::max(size_, position_);
}

void TaskData::Seek(int64_t position) {
  if (position < 0) throw KfsError("Invalid position in " + path_);
  position_ = position;
  if (file_) file_->Seek(position);
}

void TaskData::SetSize(int64_t size) {
  if (!writable_) throw KfsError("Cannot change the source file " + path_);
  Opened().SetSize(size);
  size_ = size;
  position_ = std::min(position_, size);
}

void CopyToFile(Stream& source, platform::File& target) {
  constexpr size_t kBlock = 1 << 20;
  std::vector<uint8_t> block(kBlock);
  source.Seek(0);
  for (size_t n; (n = source.Read(block.data(), block.size())) > 0;) target.Write(block.data(), n);
}

}  // namespace kfs
