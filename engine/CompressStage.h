// The compression stage of an engine run: the data of every task marked for
// compression is compressed on several workers at once, each task in a
// temporary file of its own, while the log reads as a run on one thread.
#pragma once

#include <string>
#include <vector>

namespace kfs {

class TEventer;
struct TEngineTask;

struct CompressJob {
  TEngineTask* Task = nullptr;
  // Name of the temporary copy to make in the working directory first, or ""
  // when the task's data is such a copy already (an FSH file just hashed).
  std::string TempBase;
};

// Compresses the data of every job on `threads` workers (0: one per hardware
// thread, 1: on the calling thread), a few jobs per worker in flight, so
// memory stays bounded whatever the number of tasks. For each job in order it
// logs the file's name, the temporary copy and any warning. Data too large
// for the format stays uncompressed; a task whose copy cannot be made is
// skipped. Every temporary file made is appended to tempFiles. The progress
// advances by the bytes compressed. When a compressed copy cannot be written
// (a full disk), the other jobs still finish; then the first such error is
// raised, naming the file.
// Messages go to eventer (which may be null) from sender.
void RunCompressStage(std::vector<CompressJob>& jobs, unsigned threads, TEventer* eventer,
                      const void* sender, std::vector<std::string>& tempFiles);

}  // namespace kfs
