// Compression on several threads, in wall time (the work happens on the
// pool's threads):
//   <codec>_set/corpus/tN  the whole corpus as a set of files on N threads.
//                          kivo schedules them as a run's compression stage
//                          does (common/CompressWorkers): one file per job,
//                          and idle helpers share segments of the last
//                          files; zlib and zstd compress one file per job.
//   <codec>_file/<f>/tN    one file on N threads: kivo's segments, zstd's own
//                          workers (other bytes than on one thread; kivo's
//                          are the same). zlib cannot split a file (pigz can:
//                          tools/bench.sh runs it).
//   kivo_segmented1/<f>    the segmented path with one worker against the
//                          plain path (kivo_compress/<f>, CPU time): the
//                          worker parses on into the segments nobody took,
//                          as the caller does when its helpers are busy.
//   kivo_joined1/<f>       the same with the segments started last to first,
//                          so that every one is joined: the cost of indexing
//                          the windows, the overlaps and the joins.
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/CodecBench.h"
#include "common/CompressWorkers.h"
#include "common/WorkerPool.h"
#include "formats/kivoCompr.h"
#include "formats/kivoComprSegments.h"

namespace kfs::bench {
namespace {

constexpr unsigned kThreadCounts[] = {1, 2};

// A file with its output buffer and the bytes written there.
struct Job {
  const CorpusFile* file;
  Bytes out;
  size_t written = 0;
};

std::vector<Job> MakeJobs(const std::vector<const CorpusFile*>& files, size_t (*bound)(size_t)) {
  std::vector<Job> jobs;
  for (const CorpusFile* file : files) jobs.push_back({file, Bytes(bound(file->data.size()))});
  return jobs;
}

// The input bytes per second and the compression ratio. Every benchmark
// reports the ratio: the CSV output needs the same counters in all runs,
// whichever comes first when they are interleaved.
void Report(benchmark::State& state, size_t original, size_t compressed) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * original));
  state.counters["ratio"] = static_cast<double>(original) / static_cast<double>(compressed);
}

size_t TotalBytes(const std::vector<const CorpusFile*>& files) {
  size_t total = 0;
  for (const CorpusFile* file : files) total += file->data.size();
  return total;
}

size_t KivoBound(size_t size) {
  return MaxCompressedSize(size);
}
size_t ZlibBound(size_t size) {
  return compressBound(size);
}
size_t ZstdBound(size_t size) {
  return ZSTD_compressBound(size);
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

// The files in order on the workers of a compression stage; the results are
// taken in order, as the stage logs them. Only the last files, when no file
// is left to start, are cut into segments for the helpers: elsewhere cutting
// would cost its overhead and gain nothing.
void KivoSet(std::vector<Job>& jobs, WorkerPool& pool) {
  CompressWorkers workers(pool.Threads());
  RunInOrder<size_t>(
      workers.Files(), jobs.size(), workers.FilesInFlight(),
      [&](size_t i) {
        const Bytes& in = jobs[i].file->data;
        return CompressBuffer(in.data(), in.size(), jobs[i].out.data(),
                              workers.HelpersFor(i, jobs.size()));
      },
      [&jobs](size_t i, size_t&& size) { jobs[i].written = size; });
}

void ZlibSet(std::vector<Job>& jobs, WorkerPool& pool) {
  for (Job& job : jobs) {
    pool.Submit([&job] {
      uLongf size = job.out.size();
      Check(
          compress2(job.out.data(), &size, job.file->data.data(), job.file->data.size(), 6) == Z_OK,
          "compress2");
      job.written = size;
    });
  }
  pool.Wait();
}

using ZstdContext = std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)>;

// One context per thread, kept, as a pool of zstd workers would.
ZSTD_CCtx* ThreadZstdContext() {
  thread_local ZstdContext context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  return context.get();
}

void ZstdSet(std::vector<Job>& jobs, WorkerPool& pool) {
  for (Job& job : jobs) {
    pool.Submit([&job] {
      const size_t size = ZSTD_compressCCtx(ThreadZstdContext(), job.out.data(), job.out.size(),
                                            job.file->data.data(), job.file->data.size(), 3);
      Check(!ZSTD_isError(size), "ZSTD_compressCCtx");
      job.written = size;
    });
  }
  pool.Wait();
}

void RegisterSet(const char* name, void (*run)(std::vector<Job>&, WorkerPool&),
                 size_t (*bound)(size_t), const std::vector<const CorpusFile*>& files) {
  for (unsigned threads : kThreadCounts) {
    benchmark::RegisterBenchmark(
        (std::string(name) + "_set/corpus/t" + std::to_string(threads)).c_str(),
        [run, bound, files, threads](benchmark::State& state) {
          std::vector<Job> jobs = MakeJobs(files, bound);
          WorkerPool pool(threads);
          for (auto _ : state) run(jobs, pool);
          size_t written = 0;
          for (const Job& job : jobs) written += job.written;
          Report(state, TotalBytes(files), written);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

void RegisterFile(const CorpusFile& file) {
  for (unsigned threads : kThreadCounts) {
    const std::string suffix = "/" + file.name + "/t" + std::to_string(threads);
    benchmark::RegisterBenchmark(("kivo_file" + suffix).c_str(),
                                 [&file, threads](benchmark::State& state) {
                                   Bytes out(MaxCompressedSize(file.data.size()));
                                   WorkerPool pool(threads);
                                   size_t size = 0;
                                   for (auto _ : state) {
                                     size = CompressBuffer(file.data.data(), file.data.size(),
                                                           out.data(), &pool);
                                     benchmark::DoNotOptimize(size);
                                   }
                                   Report(state, file.data.size(), size);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        ("zstd3_file" + suffix).c_str(),
        [&file, threads](benchmark::State& state) {
          Bytes out(ZSTD_compressBound(file.data.size()));
          ZstdContext context(ZSTD_createCCtx(), ZSTD_freeCCtx);
          ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, 3);
          ZSTD_CCtx_setParameter(context.get(), ZSTD_c_nbWorkers, threads > 1 ? threads : 0);
          size_t size = 0;
          for (auto _ : state) {
            size = ZSTD_compress2(context.get(), out.data(), out.size(), file.data.data(),
                                  file.data.size());
            Check(!ZSTD_isError(size), "ZSTD_compress2");
          }
          Report(state, file.data.size(), size);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

// The segments of a file on this thread, cut as for two threads, in order
// or last to first, then joined.
void RegisterSegmentedOnOneThread(const CorpusFile& file, const char* name, bool lastFirst) {
  benchmark::RegisterBenchmark(
      (std::string(name) + "/" + file.name).c_str(),
      [&file, lastFirst](benchmark::State& state) {
        Bytes out(MaxCompressedSize(file.data.size()));
        const Bytes expected = CompressBuffer(file.data);
        for (auto _ : state) {
          SegmentedCompression segments(file.data.data(), file.data.size(), 0, 2);
          const size_t count = segments.Segments();
          for (size_t i = 0; i < count; ++i)
            segments.CompressSegment(lastFirst ? count - 1 - i : i);
          const size_t size = segments.Join(out.data());
          benchmark::DoNotOptimize(size);
          state.PauseTiming();
          Check(
              size == expected.size() && std::equal(expected.begin(), expected.end(), out.begin()),
              "segmented compression (other bytes)");
          state.ResumeTiming();
        }
        Report(state, file.data.size(), expected.size());
      })
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterParallelBenchmarks(const std::vector<CorpusFile>& corpus) {
  std::vector<const CorpusFile*> files;
  for (const CorpusFile& file : corpus) files.push_back(&file);
  RegisterSet("kivo", KivoSet, KivoBound, files);
  RegisterSet("zlib6", ZlibSet, ZlibBound, files);
  RegisterSet("zstd3", ZstdSet, ZstdBound, files);
  for (const CorpusFile& file : corpus) RegisterFile(file);
  for (const CorpusFile& file : corpus) {
    if (file.data.size() < kMinSegmentedSize) continue;
    RegisterSegmentedOnOneThread(file, "kivo_segmented1", false);
    RegisterSegmentedOnOneThread(file, "kivo_joined1", true);
  }
}

}  // namespace kfs::bench
