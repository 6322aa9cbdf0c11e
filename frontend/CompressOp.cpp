#include "frontend/CompressOp.h"

#include <optional>

#include "common/CompressWorkers.h"
#include "common/Error.h"
#include "common/RunLogName.h"
#include "common/kivoFStypes.h"
#include "formats/kivoCompr.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "progress/ByteProgress.h"

namespace kfs {
namespace {

// What became of one file, told on the reporting thread.
struct FileOutcome {
  std::string warning;  // damaged data, or a file it cannot open: the file is skipped
  std::optional<KfsError> failure;
};

uint64_t SizeOnDisk(const std::string& path) {
  try {
    return static_cast<uint64_t>(
        platform::File::Open(path, platform::Access::Read, platform::Share::kReadWrite).Size());
  } catch (const KfsError&) {
    return 0;  // the worker meets the same error and reports it
  }
}

FileOutcome Rewrite(const std::string& path, bool compress, WorkerPool* helpers,
                    ByteProgressShare& progress) {
  FileOutcome outcome;
  try {
    if (compress)
      CompressFile(path, helpers, progress.Reporter());
    else
      DecompressFile(path);
  } catch (const DataError& error) {
    outcome.warning = error.what();
  } catch (const OpenError& error) {
    // Held by another program or unreadable: skipped, as a damaged file is.
    outcome.warning = error.what();
  } catch (const KfsError& error) {
    // A failure while the file is rewritten (a full disk) is not.
    outcome.failure = error;
  }
  return outcome;
}

void CompressPattern(const RunContext& context, const std::string& pattern, bool compress) {
  const std::string directory = ExtractFilePath(pattern);
  const bool placeholders = HasWildcard(ExtractFileName(pattern));
  std::vector<std::string> names;
  for (std::string& name : platform::FindFiles(directory, ExtractFileName(pattern))) {
    if (placeholders && IsRunLogName(name))
      context.Log(llDetail, "Run log skipped: " + name);
    else
      names.push_back(std::move(name));
  }
  std::vector<uint64_t> sizes;
  uint64_t total = 0;
  for (const std::string& name : names) total += sizes.emplace_back(SizeOnDisk(directory + name));

  context.Eventer->StartWholeBarSection(
      compress ? context.Eventer->SectionText("compress", "Compressing files...")
               : "Decompressing files...");
  ByteProgress progress(context.Eventer, total);
  CompressWorkers workers(context.Threads);
  std::optional<KfsError> firstFailure;
  RunInOrder<FileOutcome>(
      workers.Files(), names.size(), workers.FilesInFlight(),
      [&](size_t i) {
        ByteProgressShare share(progress, sizes[i]);
        return Rewrite(directory + names[i], compress, workers.HelpersFor(i, names.size()), share);
      },
      [&](size_t i, FileOutcome&& outcome) {
        progress.Show();
        const std::string& name = names[i];
        context.Log(llDetail, (compress ? "Compressing " : "Decompressing ") + name);
        // A damaged or oversized file is left as it was; the others go on.
        if (!outcome.warning.empty())
          context.Log(llWarning, (compress ? "Cannot compress " : "Cannot decompress ") + name +
                                     ": " + outcome.warning);
        if (!outcome.failure) return;
        if (!firstFailure)
          firstFailure = outcome.failure;
        else
          context.Log(llWarning, (compress ? "Cannot compress " : "Cannot decompress ") + name +
                                     ": " + outcome.failure->what());
      },
      [&] { progress.Show(); });
  progress.Show();
  if (firstFailure) throw *firstFailure;
}

}  // namespace

void CompressFiles(const RunContext& context, bool compress) {
  for (size_t n = 2; n <= context.Line.Words.size(); ++n) {
    const std::string pattern = context.PreparedFile(n);
    if (!pattern.empty()) CompressPattern(context, pattern, compress);
  }
}

}  // namespace kfs
