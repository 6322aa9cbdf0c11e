/*
 * Implements Stream's helpers through its virtual Read, Seek, Size and Position, and MemoryStream,
 * a byte vector with a cursor that Seek may place past its end.
 */
#include "common/Stream.h"

#include <algorithm>
#include <cstring>

#include "common/Error.h"

namespace kfs {

void Stream::ReadExact(void* buffer, size_t count) {
  if (Read(buffer, count) != count) throw DataError("Unexpected end of data");
}

std::vector<uint8_t> Stream::ReadToEnd() {
  const int64_t remaining = std::max<int64_t>(0, Size() - Position());
  std::vector<uint8_t> bytes(static_cast<size_t>(remaining));
  // Sized from Size minus Position, then cut to what Read delivered, so a stream that ends early
  // gives a shorter vector.
  bytes.resize(Read(bytes.data(), bytes.size()));
  return bytes;
}

std::vector<uint8_t> Stream::ReadAll() {
  Seek(0);
  return ReadToEnd();
}

size_t MemoryStream::Read(void* buffer, size_t count) {
  // A position past the end reads nothing instead of underflowing.
  const size_t available = position_ < data_.size() ? data_.size() - position_ : 0;
  const size_t n = std::min(count, available);
  if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

void MemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  // Writing beyond the end first grows the vector, filling any gap with zero bytes.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
}

void MemoryStream::Seek(int64_t position) {
  if (position < 0) throw KfsError("Invalid stream position");
  position_ = static_cast<size_t>(position);
}

void MemoryStream::SetSize(int64_t size) {
  if (size < 0) throw KfsError("Invalid stream size");
  data_.resize(static_cast<size_t>(size));
  position_ = std::min(position_, data_.size());
}

}  // namespace kfs
