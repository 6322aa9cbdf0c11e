#include "frontend/CompressOp.h"

#include "common/Error.h"
#include "common/kivoFStypes.h"
#include "formats/kivoCompr.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace kfs {

void CompressFiles(const RunContext& context, bool compress) {
  const std::string pattern = context.PreparedFile(2);
  if (pattern.empty()) return;
  const std::string directory = ExtractFilePath(pattern);
  for (const std::string& name : platform::FindFiles(directory, ExtractFileName(pattern))) {
    context.Log(llDetail, (compress ? "Compressing " : "Decompressing ") + name);
    try {
      if (compress)
        CompressFile(directory + name);
      else
        DecompressFile(directory + name);
    } catch (const DataError& error) {
      // A damaged or oversized file is left as it was; the others go on.
      context.Log(llWarning, (compress ? "Cannot compress " : "Cannot decompress ") + name + ": " +
                                 error.what());
    }
  }
}

}  // namespace kfs
