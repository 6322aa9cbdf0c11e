/*
 * Reads, edits and writes a FAT file laid out as a header block (magic, a reserved word, slot
 * count), one fixed-width name field per archive slot, a second block (tail mark, entry size,
 * stored count), the entries in a short or long layout, and the tail mark again. Load checks the
 * header and sizes, keeps the archive names as stored plus a copy with unsafe names blanked,
 * decodes the entries and indexes them by key and by slot and index. AddEntry and SetArchiveName
 * edit that state in place. Encode rebuilds the bytes from the stored names and the entries, and
 * Save writes them.
 */
#include "formats/kivoFATclass.h"

#include <cstring>

#include "common/Endian.h"
#include "common/Error.h"
#include "common/StrUtil.h"
#include "common/kivoFStypes.h"
#include "formats/kivoFATformat.h"
#include "platform/FileStream.h"
#include "platform/Files.h"
#include "progress/Eventer.h"

namespace kfs {

using platform::Access;
using platform::File;
using platform::FileStream;
using platform::Share;

namespace {

// The slot goes in the high 32 bits and the index in the low 32. Casting through uint32_t stops a
// negative index from sign-extending into the slot half: slot 2, index 5 gives 0x0000000200000005.
uint64_t PositionKey(int32_t bigNo, int32_t index) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(bigNo)) << 32) | static_cast<uint32_t>(index);
}

// In the short layout one byte holds both the slot number (the mask bits) and the compressed flag.
// The key is 32 bits and the index 16.
TFatEntry DecodeShort(const uint8_t* p) {
  TFatEntry entry;
  entry.Key = LoadLE32(p);
  entry.Index = LoadLE16(p + fat::kShortIndexOffset);
  entry.Reserved = p[fat::kShortReservedOffset];
  entry.BigNo = p[fat::kShortSlotByteOffset] & fat::kShortBigNoMask;
  entry.Compressed = (p[fat::kShortSlotByteOffset] & fat::kShortCompressedBit) ? 1 : 0;
  entry.Size = static_cast<int32_t>(LoadLE32(p + fat::kShortSizeOffset));
  return entry;
}

// The long layout gives the slot and the flag a byte each, with a 64-bit key and a 32-bit index.
TFatEntry DecodeLong(const uint8_t* p) {
  TFatEntry entry;
  entry.Key = static_cast<int64_t>(LoadLE64(p));
  entry.Index = static_cast<int32_t>(LoadLE32(p + fat::kLongIndexOffset));
  entry.Size = static_cast<int32_t>(LoadLE32(p + fat::kLongSizeOffset));
  entry.BigNo = p[fat::kLongBigNoOffset];
  entry.Compressed = p[fat::kLongCompressedOffset];
  return entry;
}

// The block is zero-filled, so any bytes past offset 12 stay zero. a and b land at offsets 4 and
// 8, the offsets Load reads them from.
void StoreBlock(std::vector<uint8_t>& out, const char* magic, uint32_t a, uint32_t b) {
  uint8_t block[fat::kBlockSize] = {};
  std::memcpy(block, magic, fat::kMagicSize);
  StoreLE32(block + 4, a);
  StoreLE32(block + 8, b);
  out.insert(out.end(), block, block + sizeof block);
}

void StoreLE32At(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  StoreLE32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

// An empty name counts as safe. A leading slash or backslash, or ':' as the second character,
// counts as rooted. Otherwise each component between separators is compared whole with "..", so
// "a/../b" is unsafe and "a..b" is not.
bool IsUnsafeArchiveName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  size_t start = 0;
  // The <= also visits the empty component after a trailing separator.
  while (start <= name.size()) {
    const size_t end = std::min(name.find_first_of("/\\", start), name.size());
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

TkivoFAT::TkivoFAT(std::string fileName, std::string gameCodename)
    : fileName_(std::move(fileName)),
      gameCodename_(std::move(gameCodename)),
      entrySize_(FatEntrySize(gameCodename_)) {}

void TkivoFAT::Log(uint8_t level, const std::string& text) const {
  if (Eventer != nullptr) Eventer->Log(this, level, text);
}

void TkivoFAT::FailInvalid() const {
  throw DataError(Format("%s is not a valid FAT file", fileName_.c_str()));
}

// Parts are read in file order: header block, names, second block, then the entries.
void TkivoFAT::Load() {
  FileStream file(File::Open(fileName_, Access::Read, Share::kDenyWrite));
  const int64_t fileSize = file.Size();
  uint8_t block[fat::kBlockSize];
  if (file.Read(block, sizeof block) != sizeof block ||
      std::memcmp(block, fat::kMagic, fat::kMagicSize) != 0)
    FailInvalid();
  const uint32_t slotCount = LoadLE32(block + 8);
  // A slot count whose names cannot fit between the two blocks fails here, before the names buffer
  // is allocated.
  const int64_t roomForNames = fileSize - static_cast<int64_t>(2 * fat::kBlockSize);
  if (roomForNames < 0 || slotCount > roomForNames / static_cast<int64_t>(fat::kNameFieldSize))
    FailInvalid();
  headerReserved_ = LoadLE32(block + 4);

  std::vector<uint8_t> names(slotCount * fat::kNameFieldSize);
  file.ReadExact(names.data(), names.size());
  std::vector<std::string> archiveNames;
  archiveNames.reserve(slotCount);
  for (uint32_t slot = 0; slot < slotCount; ++slot) {
    const char* field = reinterpret_cast<const char*>(names.data()) + slot * fat::kNameFieldSize;
    archiveNames.push_back(Trim(std::string_view(field, fat::kNameFieldSize)));
  }

  // The entry size is taken from the file, not from the game codename, and only the two known
  // sizes are accepted.
  file.ReadExact(block, sizeof block);
  const uint32_t entrySize = LoadLE32(block + 4);
  const uint32_t storedCount = LoadLE32(block + 8);
  if (entrySize != fat::kShortEntrySize && entrySize != fat::kLongEntrySize) FailInvalid();
  // The tail mark after the entries does not make a whole entry. The entries
  // the file holds count, whatever the stored number says, in both directions.
  const auto held = static_cast<uint32_t>((fileSize - file.Position()) / entrySize);
  if (storedCount != held) Log(llDetail, "FAT is slightly damaged... fixing");

  // Only the entries that fit are read, so a stored count that is too large cannot run past the
  // end.
  std::vector<uint8_t> bytes(static_cast<size_t>(held) * entrySize);
  file.ReadExact(bytes.data(), bytes.size());
  // The tail mark is the second block's first word. Entry size and stored count are set only after
  // every read has succeeded.
  tailMark_ = LoadLE32(block);
  entrySize_ = entrySize;
  storedCount_ = storedCount;
  SetArchiveNames(std::move(archiveNames));
  ReadEntries(bytes, held);
}

// storedNames_ keeps the names as read, which Encode writes back. archiveNames_ is the copy used
// elsewhere, with each unsafe name emptied and logged.
void TkivoFAT::SetArchiveNames(std::vector<std::string> names) {
  storedNames_ = std::move(names);
  archiveNames_ = storedNames_;
  for (size_t slot = 0; slot < archiveNames_.size(); ++slot) {
    if (!IsUnsafeArchiveName(archiveNames_[slot])) continue;
    Log(llWarning, "Archive name " + archiveNames_[slot] + " in " + fileName_ +
                       " leads outside the file system; slot " + std::to_string(slot) +
                       " is left empty");
    archiveNames_[slot].clear();
  }
}

// entrySize_ must already match the bytes, since it picks the decoder and the stride.
void TkivoFAT::ReadEntries(const std::vector<uint8_t>& bytes, uint32_t count) {
  entries_.clear();
  entries_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes.data() + static_cast<size_t>(i) * entrySize_;
    entries_.push_back(entrySize_ == fat::kShortEntrySize ? DecodeShort(p) : DecodeLong(p));
  }
  RebuildIndexes();
}

// emplace leaves an existing mapping in place, so for a duplicate key or a duplicate slot and
// index the earliest entry is found.
void TkivoFAT::Index(size_t at) {
  const TFatEntry& entry = entries_[at];
  const auto position = static_cast<int32_t>(at);
  byKey_.emplace(entry.Key, position);  // the first entry of a key answers
  byPosition_.emplace(PositionKey(entry.BigNo, entry.Index), position);
}

void TkivoFAT::RebuildIndexes() {
  byKey_.clear();
  byPosition_.clear();
  byKey_.reserve(entries_.size());
  byPosition_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) Index(i);
}

void TkivoFAT::Clear() {
  entries_.clear();
  RebuildIndexes();
}

// The given slot replaces the entry's own BigNo. Only the byte range is checked here; the narrower
// short-layout limits are checked when Encode runs.
void TkivoFAT::AddEntry(int32_t bigNo, const TFatEntry& entry) {
  if (bigNo < 0 || bigNo > 0xFF)
    throw KfsError(
        Format("%s: archive slot %d cannot be stored in a FAT entry", fileName_.c_str(), bigNo));
  entries_.push_back(entry);
  entries_.back().BigNo = static_cast<uint8_t>(bigNo);
  Index(entries_.size() - 1);
}

// The lookup key comes from FatKey for the current entry size; -1 means no entry.
int32_t TkivoFAT::FindByName(const std::string& name) const {
  const auto found = byKey_.find(FatKey(name, entrySize_));
  return found == byKey_.end() ? -1 : found->second;
}

// A slot outside the byte range can never have been indexed, so it returns -1 without packing.
int32_t TkivoFAT::FindByBigAndIndex(int32_t bigNo, int32_t index) const {
  if (bigNo < 0 || bigNo > 0xFF) return -1;
  const auto found = byPosition_.find(PositionKey(bigNo, index));
  return found == byPosition_.end() ? -1 : found->second;
}

// The long layout stores fields unchecked. The short one rejects values that would spill into a
// neighbouring field or bit.
void TkivoFAT::EncodeEntry(const TFatEntry& entry, uint8_t* out) const {
  if (entrySize_ == fat::kLongEntrySize) {
    StoreLE64(out, static_cast<uint64_t>(entry.Key));
    StoreLE32(out + fat::kLongIndexOffset, static_cast<uint32_t>(entry.Index));
    StoreLE32(out + fat::kLongSizeOffset, static_cast<uint32_t>(entry.Size));
    out[fat::kLongBigNoOffset] = entry.BigNo;
    out[fat::kLongCompressedOffset] = entry.Compressed;
    return;
  }
  if (entry.Index < 0 || static_cast<uint32_t>(entry.Index) > fat::kShortMaxIndex ||
      entry.BigNo > fat::kShortBigNoMask || entry.Compressed > 1)
    throw KfsError(
        Format("%s: the entry of slot %d, index %d cannot be stored in the short FAT layout",
               fileName_.c_str(), entry.BigNo, entry.Index));
  StoreLE32(out, static_cast<uint32_t>(entry.Key));
  StoreLE16(out + fat::kShortIndexOffset, static_cast<uint16_t>(entry.Index));
  out[fat::kShortReservedOffset] = static_cast<uint8_t>(entry.Reserved);
  out[fat::kShortSlotByteOffset] =
      static_cast<uint8_t>(entry.Compressed * fat::kShortCompressedBit + entry.BigNo);
  StoreLE32(out + fat::kShortSizeOffset, static_cast<uint32_t>(entry.Size));
}

// The output mirrors what Load reads. The count written is Count(), not the storedCount_ read, so
// a count that Load found damaged is written corrected.
std::vector<uint8_t> TkivoFAT::Encode() const {
  if (entrySize_ != fat::kShortEntrySize && entrySize_ != fat::kLongEntrySize) FailInvalid();
  std::vector<uint8_t> out;
  out.reserve(2 * fat::kBlockSize + storedNames_.size() * fat::kNameFieldSize +
              entries_.size() * entrySize_ + fat::kTailMarkSize);
  StoreBlock(out, fat::kMagic, headerReserved_, SlotCount());
  for (const std::string& name : storedNames_) {
    // A name exactly the field width is stored with no terminator; shorter ones are zero-padded.
    if (name.size() > fat::kNameFieldSize)
      throw KfsError(fileName_ + ": the archive name " + name + " is longer than 16 bytes");
    uint8_t field[fat::kNameFieldSize] = {};
    std::memcpy(field, name.data(), name.size());
    out.insert(out.end(), field, field + sizeof field);
  }
  StoreLE32At(out, tailMark_);
  StoreLE32At(out, entrySize_);
  StoreLE32At(out, Count());
  std::vector<uint8_t> entry(entrySize_);
  for (const TFatEntry& fatEntry : entries_) {
    // Zeroing first leaves every byte that EncodeEntry does not set at zero, for example the
    // padding in each layout.
    std::fill(entry.begin(), entry.end(), 0);
    EncodeEntry(fatEntry, entry.data());
    out.insert(out.end(), entry.begin(), entry.end());
  }
  StoreLE32At(out, tailMark_);
  return out;
}

void TkivoFAT::Save() {
  const std::vector<uint8_t> bytes = Encode();
  // The bytes are handed to WriteFileIfChanged rather than written unconditionally.
  platform::WriteFileIfChanged(fileName_, bytes.data(), bytes.size());
}

void TkivoFAT::CreateNew() {
  InitNew();
  Save();
}

// Out-of-range slots are ignored, and both name lists change together so they stay the same
// length.
void TkivoFAT::SetArchiveName(uint32_t slot, const std::string& name) {
  if (slot >= storedNames_.size()) return;
  storedNames_[slot] = name;
  archiveNames_[slot] = IsUnsafeArchiveName(name) ? std::string() : name;
}

// A new FAT takes its entry size from the game codename and kNewSlotCount generated names, and
// starts with no entries.
void TkivoFAT::InitNew() {
  headerReserved_ = 0;
  tailMark_ = fat::kNewTailMark;
  entrySize_ = FatEntrySize(gameCodename_);
  std::vector<std::string> names;
  for (uint32_t slot = 0; slot < fat::kNewSlotCount; ++slot)
    names.push_back(Format(fat::kArchiveNamePattern, static_cast<int>(slot)));
  SetArchiveNames(std::move(names));
  storedCount_ = 0;
  Clear();
}

}  // namespace kfs
