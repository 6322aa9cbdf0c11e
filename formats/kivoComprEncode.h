// Writing a parse as commands. The encoding of a match depends only on the
// match and on where the previous one ended (the literals between them), so
// a stream can be put together from pieces written elsewhere as long as each
// piece starts right after a match both writers agree on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/Endian.h"
#include "formats/kivoComprFormat.h"
#include "formats/kivoComprMatch.h"

namespace kfs::compr {

class Encoder {
 public:
  // Writes to out from position 0; pending is the first input position the
  // output does not cover yet.
  Encoder(const uint8_t* in, uint8_t* out, size_t pending)
      : in_(in), out_(out), pending_(pending) {}

  size_t Written() const { return written_; }
  size_t Pending() const { return pending_; }

  void WriteHeader(size_t size) {
    Put(kFlagsWritten);
    Put(kMagic);
    StoreBE24(out_ + written_, static_cast<uint32_t>(size));
    written_ += 3;
  }

  // The sink of ParseGreedy.
  void OnMatch(size_t i, const Match& match) { WriteMatch(i, match); }

  void WriteMatch(size_t i, const Match& match) {
    FlushLiteralRuns(i);
    const size_t literals = i - pending_;
    const size_t d = match.distance - 1;
    if (match.length <= kShortMaxLength && match.distance <= kShortMaxDistance) {
      Put(static_cast<uint8_t>(((d >> 8) << 5) | ((match.length - 3) << 2) | literals));
      Put(static_cast<uint8_t>(d));
    } else if (match.length <= kMediumMaxLength && match.distance <= kMediumMaxDistance) {
      Put(static_cast<uint8_t>(kFirstMedium | (match.length - 4)));
      Put(static_cast<uint8_t>((literals << 6) | (d >> 8)));
      Put(static_cast<uint8_t>(d));
    } else {
      const size_t l = match.length - 5;
      Put(static_cast<uint8_t>(kFirstLong | ((d >> 16) << 4) | ((l >> 8) << 2) | literals));
      Put(static_cast<uint8_t>(d >> 8));
      Put(static_cast<uint8_t>(d));
      Put(static_cast<uint8_t>(l));
    }
    PutLiterals(literals);
    pending_ = i + match.length;
  }

  // Appends commands written by another encoder that started at this one's
  // pending position after the same match; newPending is where they end.
  void Append(const uint8_t* commands, size_t count, size_t newPending) {
    std::memcpy(out_ + written_, commands, count);
    written_ += count;
    pending_ = newPending;
  }

  // The end command, after the literals up to size.
  void WriteEnd(size_t size) {
    FlushLiteralRuns(size);
    const size_t literals = size - pending_;
    Put(static_cast<uint8_t>(kFirstEnd + literals));
    PutLiterals(literals);
  }

 private:
  // Writes pending literals as runs of 4-112 bytes up to end; 0-3 stay pending.
  void FlushLiteralRuns(size_t end) {
    while (end - pending_ >= kLiteralRunUnit) {
      const size_t units = std::min((end - pending_) / kLiteralRunUnit, kMaxLiteralRunUnits);
      Put(static_cast<uint8_t>(kFirstLiteralRun + units - 1));
      PutLiterals(units * kLiteralRunUnit);
    }
  }

  void Put(uint8_t byte) { out_[written_++] = byte; }

  // Copies the next count pending input bytes to the output.
  void PutLiterals(size_t count) {
    if (count == 0) return;
    std::memcpy(out_ + written_, in_ + pending_, count);
    written_ += count;
    pending_ += count;
  }

  const uint8_t* in_;
  uint8_t* out_;
  size_t written_ = 0;
  size_t pending_;
};

}  // namespace kfs::compr
