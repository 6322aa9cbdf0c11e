#include "engine/CompressStage.h"

#include <memory>
#include <optional>
#include <vector>

#include "common/CompressWorkers.h"
#include "common/Error.h"
#include "common/kivoFStypes.h"
#include "engine/TaskLog.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoCompr.h"
#include "formats/kivoComprFormat.h"
#include "formats/kivoComprSegments.h"
#include "platform/Files.h"
#include "progress/ByteProgress.h"
#include "progress/Eventer.h"

namespace kfs {
namespace {

// A temporary file a worker made: deleted unless the stage takes it over, so
// that none is left behind when the stage ends early.
class OwnedTempFile {
 public:
  OwnedTempFile() = default;
  explicit OwnedTempFile(std::string path) : path_(std::move(path)) {}
  OwnedTempFile(OwnedTempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  OwnedTempFile& operator=(OwnedTempFile&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
  }
  ~OwnedTempFile() {
    if (!path_.empty()) platform::DeleteFile(path_);
  }
  bool Empty() const { return path_.empty(); }
  std::string Release() { return std::exchange(path_, {}); }

 private:
  std::string path_;
};

// What became of one job, told on the reporting thread.
struct JobOutcome {
  OwnedTempFile tempFile;
  std::unique_ptr<TaskData> copy;  // the task's new data, when a copy was made
  std::string copyError;           // the copy failed: the task is skipped
  std::string warning;             // not compressed: stored as it is
  std::optional<KfsError> failure;
};

// A compressed copy that cannot be written (a full disk) fails the run.
KfsError CompressFailure(const TTask& task, const KfsError& error) {
  return KfsError("Cannot compress " + task.FileName + ": " + error.what());
}

// The temporary file that becomes the task's data, or none when it cannot be
// made (the task is skipped).
std::optional<platform::File> NewCopy(const std::string& base, JobOutcome& outcome) {
  try {
    platform::File file =
        platform::CreateUniqueFile(platform::CurrentDirectory(), base, platform::Share::kReadWrite);
    outcome.tempFile = OwnedTempFile(file.Path());
    return file;
  } catch (const KfsError& error) {
    outcome.copyError = error.what();
    return std::nullopt;
  }
}

// The filled copy becomes the task's data.
void TakeCopy(platform::File& file, JobOutcome& outcome) {
  file.Close();
  outcome.copy = std::make_unique<TaskData>(file.Path(), true);
}

// A file too large for the format goes in as it is: copied a block at a
// time, never read whole. A copy that fails skips the task.
void CopyAsItIs(TaskData& source, const std::string& base, JobOutcome& outcome) {
  if (std::optional<platform::File> file = NewCopy(base, outcome)) {
    try {
      CopyToFile(source, *file);
      TakeCopy(*file, outcome);
    } catch (const KfsError& error) {
      outcome.copyError = error.what();
    }
  }
  source.Release();
}

// The source is read once, up to the size it had when loaded (a file another
// program changes meanwhile is taken as read), and only its compressed form
// is written: the uncompressed bytes do not pass through the disk again.
void CompressIntoCopy(const CompressJob& job, WorkerPool* helpers, ByteProgressShare& progress,
                      JobOutcome& outcome) {
  TEngineTask& task = *job.Task;
  TaskData& source = *task.Data;
  try {
    compr::CheckCompressible(static_cast<uint64_t>(source.Size()));
  } catch (const DataError& error) {
    outcome.warning = error.what();
    CopyAsItIs(source, job.TempBase, outcome);
    return;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = source.ReadAll();
  } catch (const KfsError& error) {
    outcome.copyError = error.what();
  }
  source.Release();
  if (!outcome.copyError.empty()) return;
  bytes = CompressBuffer(bytes, helpers, progress.Reporter());
  if (std::optional<platform::File> file = NewCopy(job.TempBase, outcome)) {
    try {
      file->Write(bytes.data(), bytes.size());
      TakeCopy(*file, outcome);
    } catch (const KfsError& error) {
      outcome.failure = CompressFailure(task.Task, error);
    }
  }
}

// Compresses the task's data where it is: a temporary copy already.
void CompressInPlace(TaskData& data, const TTask& task, WorkerPool* helpers,
                     ByteProgressShare& progress, JobOutcome& outcome) {
  try {
    CompressStream(&data, helpers, progress.Reporter());
  } catch (const DataError& error) {
    outcome.warning = error.what();
  } catch (const KfsError& error) {
    outcome.failure = CompressFailure(task, error);
  }
  data.Release();  // a worker keeps no file open between jobs
}

JobOutcome Compress(const CompressJob& job, WorkerPool* helpers, ByteProgressShare& progress) {
  JobOutcome outcome;
  if (job.TempBase.empty())
    CompressInPlace(*job.Task->Data, job.Task->Task, helpers, progress, outcome);
  else
    CompressIntoCopy(job, helpers, progress, outcome);
  return outcome;
}

}  // namespace

void RunCompressStage(std::vector<CompressJob>& jobs, unsigned threads, TEventer* eventer,
                      const void* sender, std::vector<std::string>& tempFiles) {
  auto log = [eventer, sender](uint8_t level, const std::string& text) {
    if (eventer) eventer->Log(sender, level, text);
  };
  std::vector<uint64_t> sizes;
  uint64_t total = 0;
  for (const CompressJob& job : jobs)
    total += sizes.emplace_back(static_cast<uint64_t>(job.Task->Data->Size()));
  ByteProgress progress(eventer, total);
  CompressWorkers workers(threads);
  std::optional<KfsError> firstFailure;
  RunInOrder<JobOutcome>(
      workers.Files(), jobs.size(), workers.FilesInFlight(),
      [&](size_t i) {
        ByteProgressShare share(progress, sizes[i]);
        return Compress(jobs[i], workers.HelpersFor(i, jobs.size()), share);
      },
      [&](size_t i, JobOutcome&& outcome) {
        progress.Show();
        TEngineTask& task = *jobs[i].Task;
        const std::string& fileName = task.Task.FileName;
        log(llStep, fileName);
        if (!jobs[i].TempBase.empty()) log(llDetail, "Creating temporary file for " + fileName);
        if (!outcome.tempFile.Empty()) tempFiles.push_back(outcome.tempFile.Release());
        if (!outcome.copyError.empty()) {
          LogTaskWarning(eventer, sender, task.Task,
                         "Error creating temporary file: " + outcome.copyError);
          task.Task.Operation = opSkipped;
          task.Data.reset();
          return;
        }
        if (outcome.copy) task.Data = std::move(outcome.copy);
        // Too large for the format: nothing is lost, the file goes in as it is.
        if (!outcome.warning.empty())
          LogTaskWarning(eventer, sender, task.Task,
                         "Cannot compress " + fileName + ": " + outcome.warning +
                             "; it is stored uncompressed");
        if (!outcome.failure) return;
        if (firstFailure)
          LogTaskWarning(eventer, sender, task.Task,
                         outcome.failure->what());  // the run ends with the first one
        else
          firstFailure = std::move(outcome.failure);
      },
      [&] { progress.Show(); });
  progress.Show();
  if (firstFailure) throw *firstFailure;
}

}  // namespace kfs
