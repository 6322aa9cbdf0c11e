// The check of one BIG archive, changing nothing: its header and directory,
// where its entries lie, and every compressed entry decoded in full. The
// data is read front to back in blocks of several entries; the blocks are
// decoded on a worker pool, a few at a time, and their findings reported in
// archive order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/kivoBIGclass.h"
#include "formats/kivoBIGdirectory.h"

namespace kfs {

class WorkerPool;

// What the check learnt about one entry: what its FAT entry says of its data
// (the declared size when compressed), and whether the data could be read.
struct CheckedEntry : FatDataFacts {
  bool Readable = false;  // its data lies inside the archive and was read
};

struct ArchiveCheck {
  bool Opened = false;  // header and directory could be read
  int64_t FileSize = 0;
  std::vector<TBigEntry> Entries;
  std::vector<CheckedEntry> Checked;  // one per entry
  int64_t Bytes = 0;                  // bytes of entry data read
};

class ArchiveChecker {
 public:
  using Report = std::function<void(const std::string& text)>;
  using Progress = std::function<void(int64_t bytes)>;

  // problem and progress are called on the calling thread only.
  ArchiveChecker(WorkerPool& pool, Report problem, Progress progress);

  // path: the file; name: how the messages call it.
  ArchiveCheck Check(const std::string& path, const std::string& name);

  // Defined with the check: a run of entries read in one go, and the archive
  // shared by the workers that read them.
  struct Block;
  class SharedSource;

 private:
  void CheckLayout(ArchiveCheck& check, uint32_t headerLength, const std::string& name);
  std::vector<Block> PlanBlocks(const ArchiveCheck& check, const std::string& name);
  void ReadData(ArchiveCheck& check, SharedSource& source, const std::string& name);

  WorkerPool& pool_;
  Report problem_;
  Progress progress_;
};

}  // namespace kfs
