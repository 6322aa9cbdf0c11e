// A Stream over an open platform file.
#pragma once

#include "common/Stream.h"
#include "platform/Files.h"

namespace kfs::platform {

// Each Stream call forwards to the owned File, so failures surface as the KfsError that File
// raises.
class FileStream final : public Stream {
 public:
  explicit FileStream(File file) : file_(std::move(file)) {}

  size_t Read(void* buffer, size_t count) override { return file_.Read(buffer, count); }
  void Write(const void* buffer, size_t count) override { file_.Write(buffer, count); }
  int64_t Position() const override { return file_.Position(); }
  void Seek(int64_t position) override { file_.Seek(position); }
  int64_t Size() const override { return file_.Size(); }
  void SetSize(int64_t size) override { file_.SetSize(size); }

  // Gives callers the owned File for calls that Stream lacks, such as Sync or Close.
  File& GetFile() { return file_; }

 private:
  File file_;
};

}  // namespace kfs::platform
