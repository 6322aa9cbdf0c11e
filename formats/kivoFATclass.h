// TkivoFAT: the index of a game's numbered archives. Reads, writes and
// creates the FAT file and looks entries up by name key or by position. The
// file is open only inside Load, Save and CreateNew; Save and CreateNew build
// the new file beside the old one and swap it in.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/kivoint.h"

namespace kfs {

class TEventer;

class TkivoFAT {
 public:
  // Stores both names; reads nothing.
  TkivoFAT(std::string fileName, std::string gameCodename);

  // Reads the FAT. A file too short for its header, a bad magic or an entry
  // size other than 12 or 20 raises DataError "<file> is not a valid FAT
  // file"; a stored entry count that differs from what the file holds is
  // repaired (the held entries count), with a detail line.
  void Load();
  // Writes the FAT from memory. What the layout cannot store (a name longer
  // than its field; in the short layout an index above 65,535 or a slot above
  // 127) is refused before anything is written.
  void Save();
  // Writes a new, empty FAT with 100 slots for the game.
  void CreateNew();
  // Sets up that new FAT in memory only; Save writes it.
  void InitNew();
  // Names the archive of one slot (a name read from the directory).
  void SetArchiveName(uint32_t slot, const std::string& name);
  // Empties the entries; archive names and header blocks stay.
  void Clear();
  // Appends a copy of entry with its slot set to bigNo.
  void AddEntry(int32_t bigNo, const TFatEntry& entry);

  // First entry whose key is the key of name, or -1.
  int32_t FindByName(const std::string& name) const;
  // First entry of that slot and directory position, or -1.
  int32_t FindByBigAndIndex(int32_t bigNo, int32_t index) const;

  const TFatEntryAr& Entries() const { return entries_; }
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  // The entry count as Load found it in the file, before any repair.
  uint32_t StoredCount() const { return storedCount_; }
  // One name per slot, relative to the FAT's directory. A name that would
  // lead outside that directory is given as empty, so its archive is never
  // opened or created; Save still writes it back as it was read.
  const std::vector<std::string>& ArchiveNames() const { return archiveNames_; }
  uint32_t SlotCount() const { return static_cast<uint32_t>(storedNames_.size()); }
  uint32_t EntrySize() const { return entrySize_; }
  uint32_t HeaderReserved() const { return headerReserved_; }
  uint32_t TailMark() const { return tailMark_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& GameCodename() const { return gameCodename_; }

  TEventer* Eventer = nullptr;  // not owned; may stay null

 private:
  void Log(uint8_t level, const std::string& text) const;
  [[noreturn]] void FailInvalid() const;
  void SetArchiveNames(std::vector<std::string> names);
  void ReadEntries(const std::vector<uint8_t>& bytes, uint32_t count);
  std::vector<uint8_t> Encode() const;
  void EncodeEntry(const TFatEntry& entry, uint8_t* out) const;
  void Index(size_t at);
  void RebuildIndexes();

  std::string fileName_;
  std::string gameCodename_;
  uint32_t headerReserved_ = 0;
  uint32_t tailMark_ = 0xFFFFFFFF;
  uint32_t entrySize_;
  uint32_t storedCount_ = 0;
  TFatEntryAr entries_;
  std::vector<std::string> storedNames_;   // as in the file
  std::vector<std::string> archiveNames_;  // safe to open
  std::unordered_map<int64_t, int32_t> byKey_;
  std::unordered_map<uint64_t, int32_t> byPosition_;
};

// True when an archive name from a FAT would lead outside the FAT's directory:
// an absolute path, a drive letter or a ".." component.
bool IsUnsafeArchiveName(const std::string& name);

}  // namespace kfs
