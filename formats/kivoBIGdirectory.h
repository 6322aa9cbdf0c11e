// Reading a BIG archive's header and directory from any stream, without
// changing anything, and the bytes of its ".bh" companion. The editing class
// TkivoBIG and the file-system check share these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/kivoBIGclass.h"

namespace kfs {

class Stream;

// The directory records in block (the bytes after the 16-byte header), at
// most count of them, parsed only while the block has bytes left; bytes past
// the block's end read as 0. cut is set when the block ended before count
// whole records (each name ended by a zero byte) were read.
std::vector<TBigEntry> ParseDirectoryRecords(const std::vector<uint8_t>& block, uint32_t count,
                                             bool& cut);

struct BigDirectory {
  TBigHeader Header;  // Count as stored
  std::vector<TBigEntry> Entries;
  bool Cut = false;  // fewer whole records than Count
};

// Reads header and directory of the archive in source (size bytes). Raises
// DataError "<name> is not a regular .big file" for a bad magic or a file
// shorter than the header.
BigDirectory ReadBigDirectory(Stream& source, int64_t size, const std::string& name);

// An entry stored without an offset (0) is given the offset of the next entry
// that has one, or the end of the file. Returns the indexes so repaired.
std::vector<size_t> RepairZeroOffsets(std::vector<TBigEntry>& entries, int64_t fileSize);

// True when the entry's data lies wholly inside a file of fileSize bytes.
bool EntryInside(const TBigEntry& entry, int64_t fileSize);

// What a FAT entry says of an entry's data: for a compressed stream the size
// its header declares, else the entry's size.
struct FatDataFacts {
  bool Compressed = false;
  int32_t Size = 0;
};
// head: the first got bytes of the entry's data, got being the smaller of
// the entry's size and big::kCompressedHeaderSize (nothing past the entry).
FatDataFacts FatDataOf(const uint8_t* head, size_t got, int64_t entrySize);
// The FAT entry of directory entry index named name, before any exception
// rule; keyWidth as FatEntrySize gives it for the game.
TFatEntry FatEntryOf(const std::string& name, int32_t index, const FatDataFacts& data,
                     uint32_t keyWidth);

// value as a 32-bit field of the archive named archive; raises KfsError
// "<archive>: <what> does not fit the 32-bit fields of a BIG archive".
uint32_t FitBigNumber(int64_t value, const std::string& archive, const std::string& what);

// The ".bh" file for these entries; raises when an offset or size does not
// fit its 32-bit field.
std::vector<uint8_t> BhFileBytes(const std::vector<TBigEntry>& entries, const std::string& name);

}  // namespace kfs
