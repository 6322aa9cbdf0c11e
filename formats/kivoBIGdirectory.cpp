/*
 * Parses a BIG archive's header and directory from any Stream, repairs zero offsets, checks entry
 * extents, derives FAT facts from an entry's first bytes and builds the bytes of the ".bh"
 * companion. None of these functions keeps state. ReadBigDirectory hands a block bounded by the
 * file size to ParseDirectoryRecords, and the caller then runs RepairZeroOffsets over the result.
 * Entry offsets and sizes are written only through FitBigNumber.
 */
#include "formats/kivoBIGdirectory.h"

#include <algorithm>
#include <cstring>

#include "common/Endian.h"
#include "common/Error.h"
#include "common/Stream.h"
#include "formats/kivoBIGformat.h"

namespace kfs {
namespace {

// A big-endian number of the directory block; bytes past its end read as 0.
uint32_t LoadBE32Clipped(const std::vector<uint8_t>& block, size_t pos) {
  uint8_t bytes[4] = {};
  // Example: pos two bytes before the end gives those two bytes followed by two zero bytes.
  for (size_t i = 0; i < 4 && pos + i < block.size(); ++i) bytes[i] = block[pos + i];
  return LoadBE32(bytes);
}

}  // namespace

bool EntryInside(const TBigEntry& entry, int64_t fileSize) {
  // Size is compared with fileSize - Offset instead of adding the two, so large values cannot
  // overflow. With fileSize 100, offset 90 fits size 10 but not 11, and offset 100 fits only size
  // 0.
  return entry.Offset >= 0 && entry.Size >= 0 && entry.Offset <= fileSize &&
         entry.Size <= fileSize - entry.Offset;
}

FatDataFacts FatDataOf(const uint8_t* head, size_t got, int64_t entrySize) {
  // Both marker bytes and more than three bytes of data are needed. Otherwise the entry counts as
  // stored and its own size is used.
  if (entrySize > 3 && got > 3 && head[0] == big::kCompressedMark0 &&
      head[1] == big::kCompressedMark1) {
    // A stream of four bytes holds two of the three of its size field.
    const uint8_t declared[3] = {head[2], head[3], got > 4 ? head[4] : uint8_t{0}};
    // The three bytes after the marker, read big-endian as a 24-bit size.
    return FatDataFacts{true, static_cast<int32_t>(LoadBE24(declared))};
  }
  return FatDataFacts{false, static_cast<int32_t>(entrySize)};
}

TFatEntry FatEntryOf(const std::string& name, int32_t index, const FatDataFacts& data,
                     uint32_t keyWidth) {
  TFatEntry fat;
  fat.Key = FatKey(name, keyWidth);
  fat.Index = index;
  fat.Size = data.Size;
  fat.Compressed = data.Compressed ? 1 : 0;
  return fat;
}

uint32_t FitBigNumber(int64_t value, const std::string& archive, const std::string& what) {
  if (value < 0 || value > big::kMaxArchiveSize)
    throw KfsError(archive + ": " + what + " does not fit the 32-bit fields of a BIG archive");
  return static_cast<uint32_t>(value);
}

std::vector<TBigEntry> ParseDirectoryRecords(const std::vector<uint8_t>& block, uint32_t count,
                                             bool& cut) {
  std::vector<TBigEntry> entries;
  cut = false;
  size_t pos = 0;
  // Numbers running past the end read as zero, and pos is clamped. A name without a closing zero
  // takes the rest of the block, sets cut and moves pos past the end, so that record is the last
  // one.
  for (uint32_t i = 0; i < count && pos < block.size(); ++i) {
    TBigEntry entry;
    entry.Offset = LoadBE32Clipped(block, pos);
    entry.Size = LoadBE32Clipped(block, pos + 4);
    pos = std::min(pos + big::kRecordNumbersSize, block.size());
    const auto nameEnd =
        std::find(block.begin() + static_cast<std::ptrdiff_t>(pos), block.end(), 0);
    if (nameEnd == block.end()) cut = true;
    entry.Name.assign(block.begin() + static_cast<std::ptrdiff_t>(pos), nameEnd);
    pos = static_cast<size_t>(nameEnd - block.begin()) + 1;
    entries.push_back(std::move(entry));
  }
  // Example: count 3 with a block holding one whole record gives one entry and cut.
  if (entries.size() < count) cut = true;
  return entries;
}

BigDirectory ReadBigDirectory(Stream& source, int64_t size, const std::string& name) {
  uint8_t raw[big::kHeaderSize] = {};
  source.Seek(0);
  const size_t got = source.Read(raw, sizeof raw);
  const bool knownMagic = std::memcmp(raw, big::kMagicBIGF, big::kMagicSize) == 0 ||
                          std::memcmp(raw, big::kMagicBIG4, big::kMagicSize) == 0;
  // The header must be read whole and start with one of the two known magics.
  if (got < sizeof raw || !knownMagic) throw DataError(name + " is not a regular .big file");
  BigDirectory directory;
  TBigHeader& header = directory.Header;
  header.Magic.assign(reinterpret_cast<const char*>(raw), big::kMagicSize);
  // The archive size is little-endian while count and header length are big-endian, as
  // WriteHeaderAndDirectory stores them.
  header.ArchiveSize = LoadLE32(raw + big::kArchiveSizeOffset);
  header.Count = LoadBE32(raw + big::kCountOffset);
  header.HeaderLength = LoadBE32(raw + big::kHeaderLengthOffset);
  // Never past the end of the file: a damaged length allocates nothing large.
  const int64_t blockEnd = std::min<int64_t>(header.HeaderLength, size);
  // Example: a HeaderLength of 0xFFFFFFFF in a 1000-byte file gives a block of 984 bytes, and a
  // length of 16 or less gives an empty block.
  std::vector<uint8_t> block(blockEnd > static_cast<int64_t>(big::kHeaderSize)
                                 ? static_cast<size_t>(blockEnd) - big::kHeaderSize
                                 : 0);
  source.Seek(big::kHeaderSize);
  // The block shrinks to what the read actually returned.
  block.resize(source.Read(block.data(), block.size()));
  directory.Entries = ParseDirectoryRecords(block, header.Count, directory.Cut);
  return directory;
}

std::vector<size_t> RepairZeroOffsets(std::vector<TBigEntry>& entries, int64_t fileSize) {
  std::vector<size_t> repaired;
  int64_t last = fileSize;
  // Walks back from the last entry, carrying the nearest nonzero offset after i. Offsets 0x100, 0,
  // 0x300 give the middle entry 0x300. Offsets 0x100, 0, 0 in a 0x400-byte file give both zero
  // entries 0x400, listed as 2 then 1.
  for (size_t i = entries.size(); i-- > 0;) {
    if (entries[i].Offset != 0) {
      last = entries[i].Offset;
      continue;
    }
    entries[i].Offset = last;
    repaired.push_back(i);
  }
  return repaired;
}

std::vector<uint8_t> BhFileBytes(const std::vector<TBigEntry>& entries, const std::string& name) {
  // The size covers the header and one fixed record per entry, with no names. It goes into the
  // header twice, little-endian at 4 and big-endian at 12, with the count big-endian at 8.
  const size_t size = big::kBhHeaderSize + big::kBhRecordSize * entries.size();
  uint8_t header[big::kBhHeaderSize] = {};
  std::memcpy(header, big::kMagicBINF, big::kMagicSize);
  StoreLE32(header + 4, static_cast<uint32_t>(size));
  StoreBE32(header + 8, static_cast<uint32_t>(entries.size()));
  StoreBE32(header + 12, static_cast<uint32_t>(size));
  std::vector<uint8_t> bytes(header, header + sizeof header);
  bytes.reserve(size);
  for (const TBigEntry& entry : entries) {
    uint8_t record[big::kBhRecordSize];
    StoreBE32(record, FitBigNumber(entry.Offset, name, "the offset of " + entry.Name));
    StoreBE32(record + 4, FitBigNumber(entry.Size, name, "the size of " + entry.Name));
    bytes.insert(bytes.end(), record, record + sizeof record);
  }
  return bytes;
}

}  // namespace kfs
