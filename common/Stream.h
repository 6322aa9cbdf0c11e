// Byte streams: the one interface through which formats read and write data,
// whether it lies in memory or in a file (platform/FileStream.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kfs {

class Stream {
 public:
  virtual ~Stream() = default;
  // Reads up to count bytes at the position; returns how many were read
  // (fewer only at the end of the stream).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes count bytes at the position, growing the stream; raises on failure.
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual int64_t Position() const = 0;
  virtual void Seek(int64_t position) = 0;
  virtual int64_t Size() const = 0;
  // Cuts or extends the stream; the position is kept within the new size.
  virtual void SetSize(int64_t size) = 0;

  // Reads exactly count bytes or raises a DataError.
  void ReadExact(void* buffer, size_t count);
  // The bytes from the position to the end.
  std::vector<uint8_t> ReadToEnd();
  // The whole content; the position ends at the end.
  std::vector<uint8_t> ReadAll();
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
};

class MemoryStream final : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return static_cast<int64_t>(position_); }
  void Seek(int64_t position) override;
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;

  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t>& Data() { return data_; }

 private:
  std::vector<uint8_t> data_;
  size_t position_ = 0;
};

}  // namespace kfs
