// TkivoFSH: finds the hash texts of an FSH image container (the last field of
// each text + hash block), rewrites them in place, and makes new ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kfs {

class Stream;
class TEventer;

struct TFshEntry {
  std::string Tag;  // 4 characters
  int32_t Offset = 0;
};
using FSHEntryArray = std::vector<TFshEntry>;

class TkivoFSH {
 public:
  // Parses the container at the stream's position (through a decompressed
  // copy when the data there is compressed); the position is restored, also
  // on errors. Raises DataError "Not a FSH file" or "Seeking FSH hash failed";
  // hashes found before the latter stay.
  void ReadFromStream(Stream& stream);
  // Rewrites every hash found by the last parse with newHash; stream must hold
  // the same uncompressed container. Does nothing when the last parse found
  // no container. A new text longer than the one it replaces is not written
  // (warning); nothing is ever written outside a block's text.
  void WriteHash(const std::string& newHash, Stream& stream);

  std::array<uint8_t, 16> Header{};
  FSHEntryArray Entries;
  std::vector<std::string> Hashes;
  int64_t StartPosition = 0;
  std::vector<int64_t> HashPositions;  // of each text + hash block's length field

  std::string FileName;         // names the data in warnings
  TEventer* Eventer = nullptr;  // not owned; may stay null

 private:
  void Parse(Stream& stream);
  void WalkEntry(Stream& stream, int64_t end, int64_t start, std::unordered_set<int64_t>& visited);
  // Rewrites the block at position; returns where its old text ended.
  int64_t RewriteBlock(const std::string& newHash, Stream& stream, int64_t position);
  bool HasMagic() const;
};

// The text fields of a text + hash block: split at commas and line breaks,
// empty fields skipped, quoted parts kept whole.
std::vector<std::string> SplitFshFields(std::string_view text);

// A new random hash text: "0x" and 8 lower-case hexadecimal digits.
std::string NewFshHash();

}  // namespace kfs
