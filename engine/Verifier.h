// The check of a whole game file system or of one loose archive, changing
// nothing: every problem is logged as a warning naming the archive and the
// entry, and counted. Archives are read once, front to back; compressed
// entries are decoded on a pool of worker threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/kivoFStypes.h"

namespace kfs {

class TEventer;
class WorkerPool;
class TkivoFAT;
struct ArchiveCheck;
struct SlotFacts;

struct VerifyTotals {
  int32_t Archives = 0;  // archives whose directory could be read
  int64_t Entries = 0;
  int64_t Bytes = 0;  // bytes of entry data read
  int64_t Problems = 0;
};

class Verifier {
 public:
  // threads: 0 for one worker per hardware thread.
  Verifier(TEventer* eventer, unsigned threads);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  // dir: the file-system directory, with a trailing separator. The FAT may be
  // missing or damaged (a problem); the archives are then those found by name.
  void VerifyFileSystem(const std::string& dir, const TGame& game);
  void VerifyArchive(const std::string& path);

  const VerifyTotals& Totals() const { return totals_; }

 private:
  void Log(uint8_t level, const std::string& text) const;
  void Problem(const std::string& text);
  void AddProgress(int64_t bytes);
  std::unique_ptr<TkivoFAT> LoadFat(const std::string& dir, const TGame& game);
  std::vector<std::string> SlotNames(const std::string& dir, const TkivoFAT* fat) const;
  // Reads one archive of the file system; its slot's facts for the FAT check.
  SlotFacts CheckSlot(const std::string& dir, int32_t slot, const std::string& name,
                      const TGame& game);
  void CheckBhFile(const std::string& dir, const std::string& name, const ArchiveCheck& check);
  bool CheckOne(const std::string& path, const std::string& name, bool asUsual,
                ArchiveCheck& check);
  void LogTotals();

  TEventer* eventer_;
  std::unique_ptr<WorkerPool> pool_;
  VerifyTotals totals_;
  int64_t progressTotal_ = 0;
  int64_t progressDone_ = 0;
};

}  // namespace kfs
