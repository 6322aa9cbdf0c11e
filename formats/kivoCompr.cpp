// The compressor: greedy LZ77 over a hash chain of byte pairs. Its output is
// part of what the games read back, so every choice below (table sizes, tries,
// window, tie rules, literal flushing) is fixed: the same input must always
// give the same bytes.
#include "formats/kivoCompr.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/Endian.h"
#include "common/Error.h"
#include "formats/kivoComprFormat.h"
#include "platform/LargePages.h"

namespace kfs {
namespace compr {
namespace {

constexpr size_t kHeadSlots = 65536;    // one per byte pair
constexpr size_t kChainSlots = 131072;  // one per position, modulo this
constexpr size_t kChainMask = kChainSlots - 1;
constexpr size_t kWindow = 131072;  // a candidate must lie closer than this
constexpr int kMaxTries = 50;
constexpr size_t kProbeBytes = 8;  // width of the word that tests a candidate

struct Match {
  size_t length = 0;
  size_t distance = 0;
};

// Matches that would cost as many bytes as the literals they replace.
bool IsWorthEncoding(const Match& match) {
  if (match.length < kShortMinLength) return false;
  if (match.length == kShortMinLength) return match.distance <= kShortMaxDistance;
  if (match.length == kMediumMinLength) return match.distance <= kMediumMaxDistance;
  return true;
}

// The head and chain tables in one block. A large input walks the chain at
// random over the whole block, so it gets huge pages there; a small one
// touches little of it and is spared their cost.
constexpr size_t kTablesBytes = (kHeadSlots + kChainSlots) * sizeof(int32_t);
constexpr size_t kLargePagesFrom = size_t{1} << 20;

class Tables {
 public:
  explicit Tables(bool largePages) {
    if (largePages)
      large_.emplace(kTablesBytes);
    else
      small_.reset(new int32_t[kHeadSlots + kChainSlots]);  // left unset, see below
  }
  int32_t* Head() const { return large_ ? static_cast<int32_t*>(large_->Data()) : small_.get(); }
  int32_t* Chain() const { return Head() + kHeadSlots; }

 private:
  std::optional<platform::LargePageBlock> large_;
  std::unique_ptr<int32_t[]> small_;
};

// One call's state: the input, the output cursor and the two tables.
class Compressor {
 public:
  Compressor(const uint8_t* in, size_t size, uint8_t* out)
      : in_(in),
        size_(size),
        out_(out),
        tables_(size >= kLargePagesFrom),
        head_(tables_.Head()),
        // Every slot is written when its position is indexed, before any
        // search can read it, so the chain needs no filling.
        chain_(tables_.Chain()) {
    std::fill_n(head_, kHeadSlots, -1);
  }

  size_t Run() {
    WriteHeader();
    // Below wideEnd a probe may read kProbeBytes bytes from the position on.
    const size_t wideEnd = size_ >= kProbeBytes ? size_ - kProbeBytes + 1 : 0;
    for (size_t i = 0; i < size_; ++i) {
      // Index strictly in order: indexing a later position first would
      // overwrite the chain slot of the candidate 131,071 bytes back.
      const int32_t candidate = IndexPosition(i);
      if (size_ - i < kShortMinLength) continue;  // too close to the end
      const Match match =
          i < wideEnd ? FindLongestMatchWide(i, candidate) : FindLongestMatch(i, candidate);
      if (!IsWorthEncoding(match)) continue;
      WriteMatch(i, match);
      // Positions inside the match are indexed but not searched.
      while (i + 1 < pending_) IndexPosition(++i);
    }
    FlushLiteralRuns(size_);
    WriteEnd();
    return written_;
  }

 private:
  // Links position i into the chain of its byte pair; returns the previous
  // position with that pair, or -1.
  int32_t IndexPosition(size_t i) {
    const uint8_t next = i + 1 < size_ ? in_[i + 1] : 0;
    const size_t key = (static_cast<size_t>(in_[i]) << 8) | next;
    const int32_t candidate = head_[key];
    chain_[i & kChainMask] = candidate;
    head_[key] = static_cast<int32_t>(i);
    return candidate;
  }

  // Longest match among at most kMaxTries candidates; the nearest wins a tie.
  // For positions at least kProbeBytes from the end.
  //
  // Every candidate is a try, but only one that matches beyond best can win.
  // So the walk's loop tests each candidate with one word: below best 7 the
  // bytes 0..best (all of them must be equal), from there on the eight bytes
  // that end at best. Only a candidate that passes is measured, out of the
  // loop; below 7 passing means it is longer.
  Match FindLongestMatchWide(size_t i, int32_t candidate) const {
    const int32_t low = static_cast<int32_t>(i >= kWindow ? i - kWindow + 1 : 0);
    if (candidate < low) return {};  // none, or too far
    const uint8_t* const in = in_;
    const int32_t* const chain = chain_;
    const size_t maxLength = std::min(kLongMaxLength, size_ - i);
    size_t best = 0;
    size_t bestFrom = 0;
    size_t probeAt = 0;
    uint64_t probeMask = 0;  // with no best yet every candidate is measured
    uint64_t probeWord = 0;
    size_t from = static_cast<size_t>(candidate);
    for (int triesLeft = kMaxTries;;) {
      if (((LoadLE64Fast(in + from + probeAt) ^ probeWord) & probeMask) == 0) [[unlikely]] {
        const size_t known = best < kProbeBytes ? std::max<size_t>(best + 1, 2) : 2;
        const size_t length = MatchLength(from, i, known, maxLength);
        if (length > best) {
          best = length;
          bestFrom = from;
          if (length == maxLength) break;  // nothing can beat it
          if (best < kProbeBytes - 1) {
            probeAt = 0;
            probeMask = (uint64_t{1} << (8 * (best + 1))) - 1;
          } else {
            probeAt = best - (kProbeBytes - 1);
            probeMask = ~uint64_t{0};
          }
          probeWord = LoadLE64Fast(in + i + probeAt);
        }
      }
      if (--triesLeft == 0) break;
      const int32_t next = chain[from & kChainMask];
      if (next < low) break;  // end of the chain, or out of the window
      from = static_cast<size_t>(next);
    }
    return {best, i - bestFrom};
  }

  // The same for the last positions, one byte at a time.
  Match FindLongestMatch(size_t i, int32_t candidate) const {
    const size_t maxLength = std::min(kLongMaxLength, size_ - i);
    Match best;
    for (int tries = 0; candidate >= 0 && tries < kMaxTries; ++tries) {
      const size_t from = static_cast<size_t>(candidate);
      if (i - from >= kWindow) break;
      // Only a candidate that also matches the byte at best.length can beat
      // best, so test that byte before comparing the whole run.
      if (best.length == 0 || in_[from + best.length] == in_[i + best.length]) {
        const size_t length = MatchLength(from, i, 2, maxLength);
        if (length > best.length) {
          best = {length, i - from};
          if (length == maxLength) break;  // nothing can beat it
        }
      }
      candidate = chain_[from & kChainMask];
    }
    return best;
  }

  // Bytes equal at from and i, capped at maxLength, when the first known
  // bytes are known to be equal (at least the byte pair both positions share).
  size_t MatchLength(size_t from, size_t i, size_t known, size_t maxLength) const {
    size_t length = known;
    while (length + 8 <= maxLength) {
      const uint64_t diff = LoadLE64Fast(in_ + from + length) ^ LoadLE64Fast(in_ + i + length);
      if (diff != 0) return length + static_cast<size_t>(std::countr_zero(diff)) / 8;
      length += 8;
    }
    while (length < maxLength && in_[from + length] == in_[i + length]) ++length;
    return length;
  }

  void WriteHeader() {
    Put(kFlagsWritten);
    Put(kMagic);
    StoreBE24(out_ + written_, static_cast<uint32_t>(size_));
    written_ += 3;
  }

  // Writes pending literals as runs of 4-112 bytes up to end; 0-3 stay pending.
  void FlushLiteralRuns(size_t end) {
    while (end - pending_ >= kLiteralRunUnit) {
      const size_t units = std::min((end - pending_) / kLiteralRunUnit, kMaxLiteralRunUnits);
      Put(static_cast<uint8_t>(kFirstLiteralRun + units - 1));
      PutLiterals(units * kLiteralRunUnit);
    }
  }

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

  void WriteEnd() {
    const size_t literals = size_ - pending_;
    Put(static_cast<uint8_t>(kFirstEnd + literals));
    PutLiterals(literals);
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
  size_t size_;
  uint8_t* out_;
  size_t written_ = 0;
  size_t pending_ = 0;  // first input position the output does not cover yet
  Tables tables_;
  int32_t* const head_;
  int32_t* const chain_;
};

}  // namespace

void CheckCompressible(uint64_t size) {
  if (size > kMaxUncompressedSize) {
    throw DataError("cannot be compressed: " + std::to_string(size) +
                    " bytes, the format holds at most " + std::to_string(kMaxUncompressedSize));
  }
}

}  // namespace compr

size_t MaxCompressedSize(size_t n) {
  return 6 + n + (n + compr::kMaxLiteralRun - 1) / compr::kMaxLiteralRun;
}

size_t CompressBuffer(const uint8_t* source, size_t sourceLength, uint8_t* target) {
  compr::CheckCompressible(sourceLength);
  return compr::Compressor(source, sourceLength, target).Run();
}

std::vector<uint8_t> CompressBuffer(const std::vector<uint8_t>& source) {
  compr::CheckCompressible(source.size());  // before allocating the output
  std::vector<uint8_t> target(MaxCompressedSize(source.size()));
  target.resize(CompressBuffer(source.data(), source.size(), target.data()));
  return target;
}

}  // namespace kfs
