// The threads of a stage that compresses many files: workers that take one
// file each, and helpers that take segments of the large ones, so that the
// last large file of a run does not keep one core busy and the others idle.
#pragma once

#include <memory>

#include "common/WorkerPool.h"

namespace kfs {

class CompressWorkers {
 public:
  // threads: 0 one per hardware thread; 1 everything on the calling thread.
  explicit CompressWorkers(unsigned threads)
      : helpers_(Count(threads) > 1 ? std::make_unique<WorkerPool>(Count(threads)) : nullptr),
        files_(Count(threads)) {}

  WorkerPool& Files() { return files_; }
  // The helpers for file `index` of `count`, or null. Cutting a file into
  // segments costs some work of its own, worth paying only where cores would
  // otherwise idle: for the last files, when no file is left to start, and
  // never on one thread.
  WorkerPool* HelpersFor(size_t index, size_t count) {
    return count - index <= size_t{files_.Threads()} ? helpers_.get() : nullptr;
  }
  // Files started ahead of the one whose turn it is to be logged. Only the
  // files being compressed hold their bytes (a finished one waits in its
  // temporary file), so memory stays at one file per worker; the window is
  // wide so that one large file at the front does not leave the other
  // workers idle until it is logged.
  size_t FilesInFlight() const { return kFilesAheadPerWorker * size_t{files_.Threads()}; }

 private:
  static constexpr size_t kFilesAheadPerWorker = 4;
  static unsigned Count(unsigned threads) { return threads == 0 ? HardwareThreads() : threads; }

  // The files' workers go first, as their jobs hand segments to the helpers.
  std::unique_ptr<WorkerPool> helpers_;
  WorkerPool files_;
};

}  // namespace kfs
