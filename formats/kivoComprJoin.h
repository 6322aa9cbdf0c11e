// Joining the speculative parses of consecutive segments into the stream a
// single parse would write.
//
// The greedy parse is a chain of visited positions: each is a literal (the
// next one follows) or the start of a match (the next one follows the
// match). From any visited position the rest of the chain is the same, so
// two parses that visit one common position agree from there on. The join
// follows the true parse (from position 0) and switches to the next
// segment's parse at the first position both visit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kfs::compr {

// Leaves new elements uninitialised: a piece's buffer is sized for the worst
// case, and zeroing it (and so touching every page) cost more than joining
// when the commands use a small part of it.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using CommandBuffer = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

// What a segment's worker leaves for the join: its parse, as commands that
// begin at `start` with no previous match (the literals from start on come
// first), and two points where the commands can be cut.
struct ParsedPiece {
  size_t start = 0;
  CommandBuffer commands;
  // The position the commands cover up to, and their bytes, when the parse
  // first reached the segment's end (a match end, or start).
  size_t checkpointPosition = 0;
  size_t checkpointOffset = 0;
  // The parse visits this position (all of it after the last command's
  // match is literals); nothing is known beyond it.
  size_t parsedTo = 0;
};

// Writes the stream of in[0, size) into out (MaxCompressedSize(size) bytes)
// from pieces in order: the first starts at 0, the last was parsed to size.
// Where a parse stops before the next one meets it, the join parses on by
// itself. Returns the stream's size.
size_t JoinPieces(const uint8_t* in, size_t size, const std::vector<const ParsedPiece*>& pieces,
                  uint8_t* out);

}  // namespace kfs::compr
