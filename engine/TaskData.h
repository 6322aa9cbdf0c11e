// The content of one task while the engine prepares it: a source file or a
// temporary copy on disk. The file is open only while its bytes are read or
// written, so a run that stores thousands of files holds a handful open.
#pragma once

#include <optional>
#include <string>

#include "common/Stream.h"
#include "platform/Files.h"

namespace kfs {

class TaskData final : public Stream {
 public:
  // Checks that path can be opened (raises KfsError with the reason when not)
  // and remembers its size. writable: a temporary file the engine may change.
  TaskData(std::string path, bool writable);

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return position_; }
  void Seek(int64_t position) override;
  int64_t Size() const override { return size_; }
  void SetSize(int64_t size) override;

  // Closes the file until the next access.
  void Release() { file_.reset(); }
  const std::string& Path() const { return path_; }

 private:
  platform::File& Opened();

  std::string path_;
  bool writable_;
  std::optional<platform::File> file_;
  int64_t position_ = 0;
  int64_t size_ = 0;
};

// Copies the whole content of source, from its start, to target's position.
void CopyToFile(Stream& source, platform::File& target);

}  // namespace kfs
