/*
 * Implements TkivoBIG's opening, lookup, extraction and directory writing on top of the parsing
 * helpers of kivoBIGdirectory. Open reads the directory, repairs zero offsets and rebuilds the
 * name index in that order, because each step uses the one before. Every file access goes through
 * Archive(), which reopens a parked file on demand, so entries_ and index_ stay valid while the
 * handle comes and goes. WriteDirectory builds the whole directory in memory, writes it at offset
 * 0 and only then replaces the entries in memory, so a failed write leaves them as they were.
 */
#include "formats/kivoBIGclass.h"

#include <algorithm>
#include <cstring>

#include "common/Endian.h"
#include "common/Error.h"
#include "common/StrUtil.h"
#include "common/Texts.h"
#include "common/kivoFStypes.h"
#include "formats/kivoBIGdirectory.h"
#include "formats/kivoBIGformat.h"
#include "formats/kivoCompr.h"
#include "platform/FileStream.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "progress/Eventer.h"

namespace kfs {

using platform::Access;
using platform::File;
using platform::FileStream;
using platform::Share;

namespace {

// An empty dir gives the bare name, and a dir already ending in the platform separator or '/' gets
// no second one, so "out/" and "a.fsh" give "out/a.fsh".
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == platform::kPathSep || dir.back() == '/') return dir + name;
  return dir + platform::kPathSep + name;
}

}  // namespace

// With an alignment of 256, 300 leaves 44 and becomes 512, while 256 and 0 stay as they are. For
// negative x the remainder is negative, so -300 gives -256, which is still the next multiple
// above.
int64_t AlignUp256(int64_t x) {
  const int64_t rest = x % big::kSlotAlignment;
  return rest == 0 ? x : x - rest + (x > 0 ? big::kSlotAlignment : 0);
}

TkivoBIG::TkivoBIG(std::string fileName, std::string gameCodename)
    : fileName_(std::move(fileName)), gameCodename_(std::move(gameCodename)) {}

TkivoBIG::~TkivoBIG() {
  try {
    Close();
  } catch (const std::exception& error) {
    Log(llWarning, error.what());
  }
}

// The temporary file goes first, and the handle is released before CompressFile works on the file
// by name. wasCompressed_ is cleared before compressing, so when CompressFile raises, the
// destructor's later Close does not compress a second time.
void TkivoBIG::Close() {
  DiscardTempFile();
  stream_.reset();
  parked_ = false;
  if (wasCompressed_) {
    wasCompressed_ = false;
    CompressFile(fileName_);
  }
}

void TkivoBIG::Log(uint8_t level, const std::string& text) const {
  if (Eventer != nullptr) Eventer->Log(this, level, text);
}

// Does nothing while an edit holds a temporary file or when nothing is open. parked_ is what lets
// Archive() reopen the file later.
void TkivoBIG::Park() {
  if (!platform::kParkIdleFiles || !stream_ || tempStream_) return;
  stream_.reset();
  parked_ = true;
}

// Reopens with the same access and share mode as OpenArchiveFile. An archive that is closed or was
// never opened has neither stream_ nor parked_, and so raises.
FileStream& TkivoBIG::Archive() const {
  if (!stream_ && parked_) {
    stream_ = std::make_unique<FileStream>(File::Open(fileName_, FileAccess(), Share::kDenyWrite));
    parked_ = false;
  }
  if (!stream_) throw KfsError(fileName_ + " is not open");
  return *stream_;
}

kfs::Stream& TkivoBIG::Stream() {
  return Archive();
}

int64_t TkivoBIG::ArchiveFileSize() const {
  return Archive().Size();
}

Access TkivoBIG::FileAccess() const {
  return ReadOnly ? Access::Read : Access::ReadWrite;
}

void TkivoBIG::OpenArchiveFile() {
  stream_ = std::make_unique<FileStream>(File::Open(fileName_, FileAccess(), Share::kDenyWrite));
}

void TkivoBIG::Open() {
  if (fileName_.empty()) return;
  // Read-only runs refuse a compressed archive, since decompressing it rewrites the file on disk.
  // Otherwise the file is made writable and decompressed, and wasCompressed_ makes Close compress
  // it again.
  if (ReadOnly) {
    // A compressed archive is only readable once it was decompressed in place.
    if (IsCompressedFile(fileName_))
      throw DataError(fileName_ + " is compressed: it can only be read where it may be written");
  } else {
    platform::ClearReadOnly(fileName_);
    wasCompressed_ = IsCompressedFile(fileName_);
    if (wasCompressed_) DecompressFile(fileName_);
  }
  OpenArchiveFile();

  // RepairOffsets needs the entries ReadDirectory produced, and RebuildIndex indexes their names,
  // so this order must stay.
  ReadDirectory();
  RepairOffsets();
  RebuildIndex();
}

// The directory block is read whole, but never past the end of the file, and
// records are parsed only while the block has bytes left: a count larger than
// the block can hold makes no entries of nothing.
void TkivoBIG::ReadDirectory() {
  BigDirectory directory = ReadBigDirectory(Archive(), ArchiveFileSize(), fileName_);
  header_ = directory.Header;
  entries_ = std::move(directory.Entries);
  // Count is replaced by the number of records actually parsed, so Count() matches entries_ even
  // for a cut directory.
  header_.Count = static_cast<uint32_t>(entries_.size());
}

// An entry without a stored offset points at the data of the next entry that
// has one, or at the end of the file.
void TkivoBIG::RepairOffsets() {
  const std::vector<size_t> repaired = RepairZeroOffsets(entries_, ArchiveFileSize());
  for (const size_t index : repaired)  // from the last entry back, as they are found
    Log(llDetail, Format("File offset corrected for %s in %s", entries_[index].Name.c_str(),
                         fileName_.c_str()));
}

void TkivoBIG::RebuildIndex() {
  index_.clear();
  index_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i)
    index_.emplace(entries_[i].Name, static_cast<int32_t>(i));  // keeps the first of equal names
}

void TkivoBIG::CreateEmpty() {
  // The old handle is dropped before File::Create opens the same name again. wasCompressed_ is
  // left as it was.
  stream_.reset();
  stream_ = std::make_unique<FileStream>(File::Create(fileName_, Share::kDenyWrite));
  header_ = TBigHeader{};
  entries_.clear();
  index_.clear();
}

int32_t TkivoBIG::FindEntry(const std::string& name) const {
  // The index holds stored names, so the escaped form callers give is unescaped first. With
  // duplicate names, only the first entry is ever found.
  const auto found = index_.find(UnescapePathChars(name));
  return found == index_.end() ? -1 : found->second;
}

void TkivoBIG::CheckEntryIndex(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size())
    throw KfsError(Format("%s: no entry number %d", fileName_.c_str(), index));
}

void TkivoBIG::CheckEntryInside(const TBigEntry& entry) const {
  if (!EntryInside(entry, ArchiveFileSize()))
    throw DataError("Entry " + entry.Name + " lies outside the archive " + fileName_);
}

void TkivoBIG::SeekEntry(int32_t index) {
  // Both checks come before the seek, so an unknown index or an entry outside the file raises
  // without moving the stream.
  CheckEntryIndex(index);
  CheckEntryInside(entries_[index]);
  Archive().Seek(entries_[index].Offset);
}

void TkivoBIG::CopyEntryTo(const TBigEntry& entry, FileStream& target) {
  CheckEntryInside(entry);
  platform::CopyRange(Archive().GetFile(), target.GetFile(), entry.Offset, entry.Size);
}

std::string TkivoBIG::ExtractName(const TBigEntry& entry) const {
  const std::string escaped = EscapePathChars(entry.Name);
  const std::string safe = SafeFileName(escaped);
  if (safe != escaped)
    Log(llWarning, "Entry '" + entry.Name + "' of " + fileName_ +
                       " is not a safe file name: extracted as '" + safe + "'");
  return safe;
}

void TkivoBIG::ExtractEntry(int32_t index, const std::string& targetDir, bool decompress,
                            const std::string& targetName) {
  CheckEntryIndex(index);
  const TBigEntry& entry = entries_[index];
  // An entry with offset 0 or size 0 yields an empty file and skips the bounds check, so a
  // zero-size entry pointing past the end still extracts.
  const bool hasData = entry.Offset != 0 && entry.Size != 0;
  if (hasData) CheckEntryInside(entry);
  const std::string path =
      JoinPath(targetDir, targetName.empty() ? ExtractName(entry) : targetName);
  {
    FileStream output(File::Create(path, Share::kDenyWrite));
    if (hasData) CopyEntryTo(entry, output);
  }
  if (decompress) DecompressFile(path);
}

void TkivoBIG::ExtractAll(const std::string& targetDir, bool decompress) {
  // Entries go in directory order. The first failure raises and leaves the later entries
  // unextracted.
  for (size_t i = 0; i < entries_.size(); ++i)
    ExtractEntry(static_cast<int32_t>(i), targetDir, decompress, std::string());
}

int64_t TkivoBIG::DirectorySizeOf(const std::vector<TBigEntry>& entries) {
  int64_t size = static_cast<int64_t>(big::kHeaderSize);
  for (const TBigEntry& entry : entries)
    if (entry.Size != -1) size += static_cast<int64_t>(entry.Name.size() + big::kRecordMinSize);
  return size;
}

int64_t TkivoBIG::DirectorySize() const {
  return DirectorySizeOf(entries_);
}

void TkivoBIG::WriteHeaderAndDirectory(FileStream& target, const TBigHeader& header,
                                       const std::vector<TBigEntry>& entries) const {
  // Everything is built in memory and written with one Write at offset 0, so a value FitBigNumber
  // rejects raises before any byte reaches the file. The archive size is stored little-endian, and
  // the other header numbers and the record numbers big-endian. A magic shorter than kMagicSize
  // leaves zero bytes.
  std::vector<uint8_t> bytes(big::kHeaderSize);
  std::memcpy(bytes.data(), header.Magic.data(), std::min(header.Magic.size(), big::kMagicSize));
  StoreLE32(bytes.data() + big::kArchiveSizeOffset, header.ArchiveSize);
  StoreBE32(bytes.data() + big::kCountOffset, header.Count);
  StoreBE32(bytes.data() + big::kHeaderLengthOffset, header.HeaderLength);
  for (const TBigEntry& entry : entries) {
    uint8_t numbers[big::kRecordNumbersSize];
    StoreBE32(numbers, FitBigNumber(entry.Offset, fileName_, "the offset of " + entry.Name));
    StoreBE32(numbers + 4, FitBigNumber(entry.Size, fileName_, "the size of " + entry.Name));
    bytes.insert(bytes.end(), numbers, numbers + sizeof numbers);
    bytes.insert(bytes.end(), entry.Name.begin(), entry.Name.end());
    bytes.push_back(0);
  }
  target.Seek(0);
  target.Write(bytes.data(), bytes.size());
}

void TkivoBIG::WriteDirectory(bool clearHeaderArea) {
  FileStream& archive = Archive();
  std::vector<TBigEntry> kept;
  kept.reserve(entries_.size());
  // Entries marked deleted are dropped here; this is how an edit's -1 marks leave the directory.
  for (const TBigEntry& entry : entries_)
    if (entry.Size != -1) kept.push_back(entry);

  TBigHeader header = header_;
  header.Count = static_cast<uint32_t>(kept.size());
  header.HeaderLength = FitBigNumber(DirectorySizeOf(kept), fileName_, "the directory");
  // Never write the directory over the first entry's data.
  const int64_t written = clearHeaderArea ? AlignUp256(header.HeaderLength) : header.HeaderLength;
  // Example: a HeaderLength of 300 with clearHeaderArea gives written 512, so a kept entry whose
  // data starts below 512 raises before anything is written. Zero-size entries may lie there.
  for (const TBigEntry& entry : kept)
    if (entry.Offset < written && entry.Size > 0)
      throw KfsError(fileName_ + ": the directory does not fit in front of the data of " +
                     entry.Name);

  if (clearHeaderArea) {
    archive.Seek(0);
    WriteZeros(archive, written);
  }
  // Taken after WriteZeros, so a new empty file counts the zeroed block just written into it.
  header.ArchiveSize = FitBigNumber(archive.Size(), fileName_, "the archive size");
  WriteHeaderAndDirectory(archive, header, kept);
  // Memory is replaced only after the write succeeded, so a raise above leaves entries_ still
  // holding the deleted marks.
  CommitEntries(std::move(kept), header);
}

void TkivoBIG::CommitEntries(std::vector<TBigEntry> entries, const TBigHeader& header) {
  entries_ = std::move(entries);
  header_ = header;
  header_.Count = static_cast<uint32_t>(entries_.size());
  RebuildIndex();
}

void TkivoBIG::WriteBhFile(const std::string& bhFileName) const {
  // The bytes are built in full first, so an offset or size out of range raises before the ".bh"
  // file is touched.
  const std::vector<uint8_t> bytes = BhFileBytes(entries_, fileName_);
  platform::WriteFileIfChanged(bhFileName, bytes.data(), bytes.size());
}

TFatEntry TkivoBIG::MakeFatEntry(int32_t index) {
  CheckEntryIndex(index);
  const TBigEntry& entry = entries_[index];
  CheckEntryInside(entry);
  // Never past the entry: the check of "-verify" sees no more of it either.
  uint8_t head[big::kCompressedHeaderSize] = {};
  Archive().Seek(entry.Offset);
  // A short entry or a short read leaves got below the header size. FatDataOf looks only at the
  // first got bytes, so the zeroed rest of head is never taken as data.
  const size_t got =
      Archive().Read(head, static_cast<size_t>(std::min<int64_t>(entry.Size, sizeof head)));
  return FatEntryOf(entry.Name, index, FatDataOf(head, got, entry.Size),
                    FatEntrySize(gameCodename_));
}

}  // namespace kfs
