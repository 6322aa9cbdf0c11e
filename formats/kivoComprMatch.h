// The compressor's match search, shared by the one-thread path and the
// segment workers.
//
// The format's search is fixed: the candidates of position i are the earlier
// positions with i's byte pair, nearest first, at most 50 of them, closer
// than 131,072 bytes; the longest match wins, the nearest among equals; a
// match of 3 bytes is only worth encoding up to 1,024 bytes back, one of 4
// up to 16,384. So the search is done in two steps that find the same match:
// - matches of 4 bytes or more: a chain keyed on the pair and a class of the
//   next two bytes holds every candidate that can reach 4 bytes, in the
//   order of the pair chain, minus most of those that cannot (on noisy data
//   most of the 50 pair candidates share only 2 or 3 bytes);
// - when that finds none, a match of 3 bytes, which only counts when the
//   nearest one lies within 1,024 bytes: a chain of the pair over the last
//   2,048 positions, small enough to stay in the first-level cache.
// The limit of 50 still counts every candidate on the pair chain: each
// position keeps the running count of its pair, and a candidate's rank is
// the difference of the two counts.
//
// Positions are stored as stamps (position + an offset that grows from call
// to call), so a stamp from an earlier call lies below every stamp of this
// one and reads as "out of the window": the tables need no clearing between
// calls, and memory that was never written (zero) reads as empty.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/Endian.h"
#include "formats/kivoComprFormat.h"
#include "platform/LargePages.h"

namespace kfs::compr {

constexpr size_t kWindow = 131072;  // a candidate must lie closer than this
constexpr uint32_t kMaxTries = 50;  // candidates on the pair chain

struct Match {
  size_t length = 0;
  size_t distance = 0;
};

// Matches that would cost as many bytes as the literals they replace.
inline bool IsWorthEncoding(const Match& match) {
  if (match.length < kShortMinLength) return false;
  if (match.length == kShortMinLength) return match.distance <= kShortMaxDistance;
  if (match.length == kMediumMinLength) return match.distance <= kMediumMaxDistance;
  return true;
}

// The search tables, in one block on huge pages: every candidate is a load at
// a random place in them. For each byte pair one cache line holds the pair's
// running count, its newest position and the newest position of each class
// of the next two bytes, so indexing a position touches one line. About
// 5.3 MiB.
class MatchTables {
 public:
  static constexpr size_t kLineWords = 16;  // 64 bytes
  static constexpr size_t kCountWord = 0;
  static constexpr size_t kNewestWord = 1;
  static constexpr size_t kFirstClassWord = 2;
  static constexpr size_t kClasses = kLineWords - kFirstClassWord;
  static constexpr size_t kPairs = 65536;
  static constexpr size_t kLinkSlots = kWindow;  // one per position in the window
  // Three-byte matches count only this close; twice that many slots, so the
  // position being indexed never takes the slot of one a search may read.
  static constexpr size_t kRecentSlots = 2 * kShortMaxDistance;

  // The previous position with the same pair and class, and the running
  // count of the position's byte pair when it was indexed.
  struct Link {
    uint32_t previous;
    uint32_t pairOrdinal;
  };

  MatchTables()
      : block_(kLinesBytes + kLinksBytes + kRecentBytes),
        lines_(static_cast<uint32_t*>(block_.Data())),
        links_(reinterpret_cast<Link*>(lines_ + kPairs * kLineWords)),
        recent_(reinterpret_cast<uint32_t*>(links_ + kLinkSlots)) {
    // Links are written before they are read; pair counts only matter as
    // differences.
    ClearLines();
  }
  MatchTables(const MatchTables&) = delete;
  MatchTables& operator=(const MatchTables&) = delete;

  // Reserves stamps for count positions; returns the first. Stamp 0 is never
  // handed out, so a cleared line reads as empty.
  uint32_t ReserveStamps(size_t count) {
    if (count > kLastStamp - nextStamp_) {
      ClearLines();
      nextStamp_ = 1;
    }
    const uint32_t first = nextStamp_;
    nextStamp_ += static_cast<uint32_t>(count);
    return first;
  }

  // Word kCountWord of a pair's line is its count, the others stamps.
  uint32_t* Lines() const { return lines_; }
  Link* Links() const { return links_; }
  // The previous position with the same pair, for the last positions.
  uint32_t* Recent() const { return recent_; }

 private:
  static constexpr uint32_t kLastStamp = 0xFFFFFFF0u;
  static constexpr size_t kLinesBytes = kPairs * kLineWords * sizeof(uint32_t);
  static constexpr size_t kLinksBytes = kLinkSlots * sizeof(Link);
  static constexpr size_t kRecentBytes = kRecentSlots * sizeof(uint32_t);
  void ClearLines() { std::memset(lines_, 0, kLinesBytes); }

  platform::LargePageBlock block_;
  uint32_t* lines_;
  Link* links_;
  uint32_t* recent_;
  uint32_t nextStamp_ = 1;
};

// The search over one input. Positions are indexed strictly in order from
// `first` on (indexing a later position first would overwrite the link of
// the candidate 131,071 bytes back); a position's search follows its own
// indexing. A search from `first + kWindow - 1` on sees every candidate the
// format allows, so a segment's worker starts indexing that far back.
class MatchFinder {
 public:
  // What a search needs from the indexing of its position.
  struct Start {
    uint32_t stamp;      // of the position itself
    uint32_t candidate;  // stamp of the nearest in the class chain, or below the window
    uint32_t newest;     // stamp of the nearest with the pair
    uint32_t pairOrdinal;
  };

  MatchFinder(MatchTables& tables, const uint8_t* in, size_t size, size_t first)
      : in_(in),
        size_(size),
        indexEnd_(size >= 2 ? size - 2 : 0),
        fourthEnd_(size >= 3 ? size - 3 : 0),
        prefetchEnd_(size >= kPrefetchAhead + 2 ? size - kPrefetchAhead - 2 : 0),
        wideEnd_(size >= kProbeBytes ? size - kProbeBytes + 1 : 0),
        lines_(tables.Lines()),
        links_(tables.Links()),
        recent_(tables.Recent()) {
    const uint32_t firstStamp = tables.ReserveStamps(size - first);
    stampOffset_ = firstStamp - static_cast<uint32_t>(first);
    firstStamp_ = firstStamp;
  }

  size_t Size() const { return size_; }

  // Links position i into its chains. The last two positions can be neither
  // searched nor a candidate, so they are left out.
  Start Index(size_t i) {
    if (i < prefetchEnd_) [[likely]] {
      PrefetchLine(lines_, in_ + i + kPrefetchAhead);
      return LinkPosition(i, LoadLE32Fast(in_ + i));
    }
    if (i < fourthEnd_) return LinkPosition(i, LoadLE32Fast(in_ + i));
    // The last position indexed has no fourth byte; it is never a candidate
    // of a search that could use one.
    if (i < indexEnd_) return LinkPosition(i, LoadLE16(in_ + i) | uint32_t{in_[i + 2]} << 16);
    return {0, 0, 0, 0};
  }

  void IndexRange(size_t from, size_t to) {
    // The members in locals: the stores to the tables could otherwise alias
    // them and force a reload for every position.
    const Tables tables = {lines_, links_, recent_};
    const uint8_t* const in = in_;
    const uint32_t stampOffset = stampOffset_;
    size_t i = from;
    for (const size_t end = std::min(to, prefetchEnd_); i < end; ++i) {
      PrefetchLine(tables.lines, in + i + kPrefetchAhead);
      Link(tables, static_cast<uint32_t>(i) + stampOffset, LoadLE32Fast(in + i));
    }
    for (const size_t end = std::min(to, fourthEnd_); i < end; ++i) {
      Link(tables, static_cast<uint32_t>(i) + stampOffset, LoadLE32Fast(in + i));
    }
    if (i < to) Index(i);  // the last position indexed, which has no fourth byte
  }

  // The match at i (indexed last) if one is worth encoding there: the one
  // the format's search finds. Otherwise a length below 3.
  Match Find(size_t i, const Start& start) const {
    const size_t maxLength = std::min(kLongMaxLength, size_ - i);
    if (maxLength > kShortMinLength) {
      const Match longer =
          i < wideEnd_ ? FindWide(i, start, maxLength) : FindNarrow(i, start, maxLength);
      if (longer.length > kShortMinLength) return longer;
    }
    return FindNearTriple(i, start);
  }

 private:
  static constexpr size_t kLinkMask = MatchTables::kLinkSlots - 1;
  static constexpr size_t kRecentMask = MatchTables::kRecentSlots - 1;
  static constexpr size_t kProbeBytes = 8;  // width of the word that tests a candidate

  // Every position is indexed, in order, each at a random line: asking for
  // the line of a position this far ahead while indexing one lets the
  // loads overlap (indexing a window became 30-60 % faster; prefetching 2
  // positions ahead had shown no gain).
  static constexpr size_t kPrefetchAhead = 32;
  static void PrefetchLine(const uint32_t* lines, const uint8_t* position) {
    __builtin_prefetch(lines + LoadLE16(position) * MatchTables::kLineWords);
  }

  struct Tables {
    uint32_t* lines;
    MatchTables::Link* links;
    uint32_t* recent;
  };

  // Index for a position below indexEnd_.
  Start LinkPosition(size_t i, uint32_t bytes) {
    return Link({lines_, links_, recent_}, static_cast<uint32_t>(i) + stampOffset_, bytes);
  }

  // Links the position of stamp into its chains, given its first four bytes
  // (the first in the low byte).
  static Start Link(const Tables& tables, uint32_t stamp, uint32_t bytes) {
    uint32_t* const line = tables.lines + (bytes & 0xFFFF) * MatchTables::kLineWords;
    uint32_t& head = line[MatchTables::kFirstClassWord + ClassOf(bytes >> 16)];
    const uint32_t ordinal = line[MatchTables::kCountWord]++;
    const Start start = {stamp, head, line[MatchTables::kNewestWord], ordinal};
    tables.links[stamp & kLinkMask] = {start.candidate, ordinal};
    tables.recent[stamp & kRecentMask] = start.newest;
    head = stamp;
    line[MatchTables::kNewestWord] = stamp;
    return start;
  }

  // The class of the third and fourth bytes: a multiplicative hash spreads
  // text, pixels and small values alike over the classes.
  static size_t ClassOf(uint32_t thirdAndFourth) {
    const uint32_t hash = thirdAndFourth * 0x9E3779B1u;
    return static_cast<size_t>((uint64_t{hash} * MatchTables::kClasses) >> 32);
  }

  // Stamp of the first position a search may use `reach` bytes back.
  uint32_t LowStamp(const Start& start, uint32_t reach = kWindow - 1) const {
    return start.stamp - firstStamp_ > reach ? start.stamp - reach : firstStamp_;
  }

  size_t PositionOf(uint32_t stamp) const { return static_cast<uint32_t>(stamp - stampOffset_); }

  // For positions at least kProbeBytes from the end: the longest match of 4
  // bytes or more, the nearest among equals.
  //
  // Every candidate is a try, but only one that matches beyond best can win.
  // So the walk's loop tests each candidate with one word: below best 7 the
  // bytes 0..best (all of them must be equal), from there on the eight bytes
  // that end at best. Only a candidate that passes is measured, out of the
  // loop; below 7 passing means it is longer.
  Match FindWide(size_t i, const Start& start, size_t maxLength) const {
    const uint32_t low = LowStamp(start);
    uint32_t stamp = start.candidate;
    if (stamp < low) return {};  // none, or too far
    const uint8_t* const in = in_;
    const MatchTables::Link* const links = links_;
    size_t best = kShortMinLength;  // only a longer match counts here
    size_t bestFrom = i;
    size_t probeAt = 0;
    uint64_t probeMask = (uint64_t{1} << (8 * (best + 1))) - 1;
    uint64_t probeWord = LoadLE64Fast(in + i);
    for (;;) {
      const MatchTables::Link link = links[stamp & kLinkMask];
      if (start.pairOrdinal - link.pairOrdinal > kMaxTries) break;
      const size_t from = PositionOf(stamp);
      if (((LoadLE64Fast(in + from + probeAt) ^ probeWord) & probeMask) == 0) [[unlikely]] {
        const size_t known = best < kProbeBytes ? best + 1 : 2;
        const size_t length = MatchLength(from, i, known, maxLength);
        if (length > best) {
          best = length;
          bestFrom = from;
          if (length == maxLength) break;  // nothing can beat it
          if (best < kProbeBytes - 1) {
            probeMask = (uint64_t{1} << (8 * (best + 1))) - 1;
          } else {
            probeAt = best - (kProbeBytes - 1);
            probeMask = ~uint64_t{0};
          }
          probeWord = LoadLE64Fast(in + i + probeAt);
        }
      }
      stamp = link.previous;
      if (stamp < low) break;  // end of the chain, or out of the window
    }
    return {best, i - bestFrom};
  }

  // The same for the last positions, one byte at a time.
  Match FindNarrow(size_t i, const Start& start, size_t maxLength) const {
    const uint32_t low = LowStamp(start);
    Match best = {kShortMinLength, 0};
    for (uint32_t stamp = start.candidate; stamp >= low;) {
      const MatchTables::Link link = links_[stamp & kLinkMask];
      if (start.pairOrdinal - link.pairOrdinal > kMaxTries) break;
      const size_t from = PositionOf(stamp);
      const size_t length = MatchLength(from, i, 2, maxLength);
      if (length > best.length) {
        best = {length, i - from};
        if (length == maxLength) break;  // nothing can beat it
      }
      stamp = link.previous;
    }
    return best;
  }

  // When no candidate reaches 4 bytes: the nearest that shares 3 bytes, if it
  // lies close enough to be encoded (a farther one is the format's match but
  // not worth encoding, and so is none). Walks the pair chain over the last
  // positions, counting its tries.
  Match FindNearTriple(size_t i, const Start& start) const {
    const uint32_t low = LowStamp(start, kShortMaxDistance);
    const uint8_t third = in_[i + 2];
    uint32_t stamp = start.newest;
    for (uint32_t tries = 0; tries < kMaxTries && stamp >= low; ++tries) {
      const size_t from = PositionOf(stamp);
      if (in_[from + 2] == third) return {kShortMinLength, i - from};
      stamp = recent_[stamp & kRecentMask];
    }
    return {};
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

  const uint8_t* in_;
  size_t size_;
  size_t indexEnd_;     // positions from here on are not indexed
  size_t fourthEnd_;    // positions from here on have no fourth byte
  size_t prefetchEnd_;  // below it the pair kPrefetchAhead on is in the input
  size_t wideEnd_;      // below it a probe may read kProbeBytes bytes
  uint32_t stampOffset_ = 0;
  uint32_t firstStamp_ = 0;  // of the first position indexed
  uint32_t* lines_;
  MatchTables::Link* links_;
  uint32_t* recent_;
};

// One step of the greedy parse: indexes position i and returns the match to
// encode there, or a length of 0 for a literal.
inline Match GreedyStep(MatchFinder& finder, size_t i) {
  const MatchFinder::Start start = finder.Index(i);
  if (finder.Size() - i < kShortMinLength) return {};  // too close to the end
  const Match match = finder.Find(i, start);
  return IsWorthEncoding(match) ? match : Match{};
}

// Parses greedily from `from` (a position the parse visits, with every
// position before it indexed back to the window) until it reaches `to` or
// beyond; hands each match to sink.OnMatch(i, match). Returns the position
// reached: `to`, or the end of a match that runs past it.
template <class Sink>
size_t ParseGreedy(MatchFinder& finder, size_t from, size_t to, Sink& sink) {
  size_t i = from;
  while (i < to) {
    const Match match = GreedyStep(finder, i);
    if (match.length == 0) {
      ++i;
      continue;
    }
    sink.OnMatch(i, match);
    // Positions inside the match are indexed but not searched.
    finder.IndexRange(i + 1, i + match.length);
    i += match.length;
  }
  return i;
}

}  // namespace kfs::compr
