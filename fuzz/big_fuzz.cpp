// Opens the input as a BIG archive and reads every entry to memory, as
// extraction, hashing and the FAT rebuild do. Damaged archives may raise
// KfsError; nothing may crash, read outside the file or allocate wildly.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Stream.h"
#include "formats/kivoBIGclass.h"

namespace {

std::string ScratchFile() {
  static const std::string path = "/tmp/big_fuzz_" + std::to_string(getpid()) + ".big";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchFile();
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  try {
    kfs::TkivoBIG archive(path, "kivo09");
    archive.Open();
    std::vector<uint8_t> buffer;
    for (int32_t i = 0; i < static_cast<int32_t>(archive.Count()); ++i) {
      try {
        archive.MakeFatEntry(i);
        archive.SeekEntry(i);
        buffer.resize(static_cast<size_t>(archive.Entries()[i].Size));
        archive.Stream().ReadExact(buffer.data(), buffer.size());
      } catch (const kfs::KfsError&) {
      }
    }
  } catch (const kfs::KfsError&) {
  }
  std::remove(path.c_str());
  return 0;
}
