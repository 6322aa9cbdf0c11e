// Checks the input as a BIG archive the way "-verify" does: directory,
// layout and every compressed entry decoded. Whatever the bytes, the check
// reports problems; nothing may crash, hang or allocate wildly.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/Error.h"
#include "common/WorkerPool.h"
#include "engine/ArchiveCheck.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInputFile("verify_fuzz", ".big", data, size);
  if (path.empty()) return 0;
  kfs::WorkerPool pool(1);
  int64_t progress = 0;
  kfs::ArchiveChecker checker(
      pool, [](const std::string&) {}, [&](int64_t bytes) { progress += bytes; });
  try {
    const kfs::ArchiveCheck check = checker.Check(path, "fuzz.big");
    // No byte is read twice, and nothing past the file.
    if (check.Bytes != progress || check.Bytes > static_cast<int64_t>(size)) __builtin_trap();
    if (check.Checked.size() != check.Entries.size()) __builtin_trap();
  } catch (const kfs::KfsError&) {
  }
  std::remove(path.c_str());
  return 0;
}
