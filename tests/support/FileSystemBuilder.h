// Builds small game file systems and loose archives on disk for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/kivoFStypes.h"

namespace kfs::test {

using Bytes = std::vector<uint8_t>;
using NamedData = std::vector<std::pair<std::string, Bytes>>;

// Bytes that compress well, different for every seed.
Bytes SampleBytes(size_t size, uint32_t seed);
// Bytes that do not compress (their compressed form is larger).
Bytes NoiseBytes(size_t size, uint32_t seed);

// An FSH container with one image whose text block ends in hash.
Bytes FshFile(const std::string& hash);

// Writes a loose archive holding the given entries, in order.
void WriteArchive(const std::string& path, const NamedData& entries);

// A game file system in dir (with trailing separator): a new FAT of 100
// slots, archives written into slots, and the FAT and ".bh" files rebuilt.
class FileSystemBuilder {
 public:
  explicit FileSystemBuilder(std::string dir);
  FileSystemBuilder& Archive(int slot, const NamedData& entries);
  // Rebuilds the FAT from the archives for game (exception rules included).
  void Finish(const TGame& game = TGame());

  const std::string& Dir() const { return dir_; }
  std::string ArchivePath(int slot) const;

 private:
  std::string dir_;
};

}  // namespace kfs::test
