#include "frontend/CompressOp.h"

#include "common/Error.h"
#include "common/RunLogName.h"
#include "common/kivoFStypes.h"
#include "formats/kivoCompr.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace kfs {
namespace {

void CompressPattern(const RunContext& context, const std::string& pattern, bool compress) {
  const std::string directory = ExtractFilePath(pattern);
  const bool placeholders = HasWildcard(ExtractFileName(pattern));
  for (const std::string& name : platform::FindFiles(directory, ExtractFileName(pattern))) {
    if (placeholders && IsRunLogName(name)) {
      context.Log(llDetail, "Run log skipped: " + name);
      continue;
    }
    context.Log(llDetail, (compress ? "Compressing " : "Decompressing ") + name);
    try {
      if (compress)
        CompressFile(directory + name);
      else
        DecompressFile(directory + name);
    } catch (const KfsError& error) {
      // A damaged, oversized or locked file is left as it was; the others go on.
      context.Log(llWarning, (compress ? "Cannot compress " : "Cannot decompress ") + name + ": " +
                                 error.what());
    }
  }
}

}  // namespace

void CompressFiles(const RunContext& context, bool compress) {
  for (size_t n = 2; n <= context.Words.size(); ++n) {
    const std::string pattern = context.PreparedFile(n);
    if (!pattern.empty()) CompressPattern(context, pattern, compress);
  }
}

}  // namespace kfs
