// TkivoBIG: one BIG archive, held open (others may read it, not write it) for
// the life of the object. Reads the directory, answers lookups, extracts
// entries, writes the directory and the ".bh" companion, and edits the
// content (kivoBIGedit.cpp, kivoBIGtemp.cpp).
//
// Damaged archives open as far as their bytes allow; reading an entry whose
// data lies outside the file raises DataError naming the archive and entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/kivoint.h"

namespace kfs {

class Stream;
class TEventer;
namespace platform {
class FileStream;
enum class Access;
}  // namespace platform

struct TBigEntry {
  std::string Name;  // internal path, "/" as separator
  int64_t Offset = 0;
  int64_t Size = 0;  // -1 marks a deleted entry while an edit runs
};

// The archive header, numbers in host order.
struct TBigHeader {
  std::string Magic = "BIGF";
  uint32_t ArchiveSize = 16;
  uint32_t Count = 0;
  uint32_t HeaderLength = 16;
};

// A file to add: its name in escaped form and its content (read whole).
struct TAddedFile {
  std::string Name;
  Stream* Data = nullptr;
};

// x rounded up to the next multiple of 256.
int64_t AlignUp256(int64_t x);

class TkivoBIG {
 public:
  // Stores both names; opens nothing.
  TkivoBIG(std::string fileName, std::string gameCodename);
  TkivoBIG(const TkivoBIG&) = delete;
  TkivoBIG& operator=(const TkivoBIG&) = delete;
  // Closes the archive; a compressed archive is compressed again (a failure
  // there is logged as a warning, since a destructor cannot raise).
  ~TkivoBIG();

  // Reads an existing archive (decompressing it on disk first when needed).
  void Open();
  // Starts a new, empty archive file; nothing is written before WriteDirectory.
  void CreateEmpty();
  // Closes the file now, compressing it again when it was compressed.
  void Close();
  // Lets go of the open file between uses where the system limits open files
  // (not on Windows, whose share modes hold only while a file is open); the
  // next access opens it again. The directory stays in memory.
  void Park();

  // Index of the first entry named UnescapePathChars(name), or -1.
  int32_t FindEntry(const std::string& name) const;
  // Positions Stream() at the entry's data.
  void SeekEntry(int32_t index);
  // Writes one entry's data to targetDir + separator + (targetName, or the
  // escaped entry name made safe), decompressing the file afterwards when asked.
  void ExtractEntry(int32_t index, const std::string& targetDir, bool decompress,
                    const std::string& targetName);
  void ExtractAll(const std::string& targetDir, bool decompress);

  // Writes header and directory at offset 0; with clearHeaderArea the
  // directory area is zeroed first (a new archive's first 256-byte block).
  void WriteDirectory(bool clearHeaderArea);
  // Writes the ".bh" companion for the current directory (swapped in whole).
  void WriteBhFile(const std::string& bhFileName) const;
  // The FAT entry of one archive entry (BigNo left 0).
  TFatEntry MakeFatEntry(int32_t index);

  // Replaces (stream given) or deletes (null stream) the entries at
  // changedIndexes and appends the added files, in one pass: in place where
  // every change fits its slot, else through a temporary file beside the
  // archive that replaces it in one step. The caller keeps the streams.
  void ApplyChanges(const std::vector<int32_t>& changedIndexes,
                    const std::vector<kfs::Stream*>& changedStreams,
                    const std::vector<TAddedFile>& added);
  // Repacks the archive without gaps.
  void Rebuild();

  const std::string& FileName() const { return fileName_; }
  const std::string& GameCodename() const { return gameCodename_; }
  const TBigHeader& Header() const { return header_; }
  uint32_t Count() const { return header_.Count; }
  const std::vector<TBigEntry>& Entries() const { return entries_; }
  bool WasCompressed() const { return wasCompressed_; }
  // The header length the current entries need.
  int64_t DirectorySize() const;
  // The open archive file; raises when the archive is not open.
  kfs::Stream& Stream();
  // Name of the temporary file while an edit has one, else empty.
  const std::string& TempName() const { return tempName_; }

  TEventer* Eventer = nullptr;  // not owned; may stay null
  std::string BigID;            // set and read by the file-system engine only
  // Set before Open: the file is opened for reading only (other writers are
  // still kept out), so that an archive the user may not write can be listed
  // and extracted. Any change then fails.
  bool ReadOnly = false;

 private:
  struct TEditPlan;
  struct TNewLayout;

  static int64_t DirectorySizeOf(const std::vector<TBigEntry>& entries);
  void Log(uint8_t level, const std::string& text) const;
  // The escaped entry name, or a safe stand-in (with a warning) when that is
  // no safe file name: extraction never writes outside its directory.
  std::string ExtractName(const TBigEntry& entry) const;
  platform::FileStream& Archive() const;
  int64_t ArchiveFileSize() const;
  platform::Access FileAccess() const;
  void OpenArchiveFile();
  void ReadDirectory();
  void RepairOffsets();
  void RebuildIndex();
  void CheckEntryIndex(int32_t index) const;
  void CheckEntryInside(const TBigEntry& entry) const;
  void CopyEntryTo(const TBigEntry& entry, platform::FileStream& target);
  void WriteHeaderAndDirectory(platform::FileStream& target, const TBigHeader& header,
                               const std::vector<TBigEntry>& entries) const;
  void CommitEntries(std::vector<TBigEntry> entries, const TBigHeader& header);

  // Editing (kivoBIGedit.cpp).
  void CheckLayoutForRewrite() const;
  TEditPlan PlanChanges(const std::vector<int32_t>& changedIndexes,
                        const std::vector<kfs::Stream*>& changedStreams,
                        const std::vector<TAddedFile>& added) const;
  void ApplyInPlace(const TEditPlan& plan);
  void ApplyThroughTemp(const TEditPlan& plan);
  void WriteNewArchive(const TEditPlan& plan);
  void CopyVirtual(const TEditPlan& plan, int64_t from, int64_t to);

  // Temporary file (kivoBIGtemp.cpp).
  void CreateTempFile();
  void SwapInTempFile();
  void DiscardTempFile() noexcept;
  void FinishThroughTemp(std::vector<TBigEntry> entries);

  std::string fileName_;
  std::string gameCodename_;
  TBigHeader header_;
  bool wasCompressed_ = false;
  // Reopened on demand after Park; hence mutable.
  mutable std::unique_ptr<platform::FileStream> stream_;
  mutable bool parked_ = false;
  std::unique_ptr<platform::FileStream> tempStream_;
  std::string tempName_;
  std::vector<TBigEntry> entries_;
  std::unordered_map<std::string, int32_t> index_;  // name -> first entry
};

// Zero bytes for fills: up to kZeroBlockSize at a time.
void WriteZeros(Stream& target, int64_t count);
// Copies the whole of source, from its start, to target's position.
void CopyWholeStream(Stream& source, platform::FileStream& target);

}  // namespace kfs
