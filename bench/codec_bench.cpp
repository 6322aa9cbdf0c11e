// Throughput of the kivo codec beside zlib (deflate level 6) and zstd (level
// 3), on every file of the corpus on its own and on the whole corpus, on one
// thread (here) and on several (codec_parallel_bench.cpp). Throughput counts
// uncompressed bytes in both directions; "ratio" is uncompressed size /
// compressed size. zstd keeps its context from call to call; so does "kivo",
// while "kivo_fresh" makes its tables for every call.
//
// The corpus directory is KIVOFS_CORPUS from the environment, else the one
// the build was configured with.
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/CodecBench.h"
#include "formats/kivoCompr.h"

namespace {

using kfs::bench::Bytes;
using kfs::bench::CorpusFile;

// Reads every regular file in the directory except README.md whole into memory, then sorts them by
// name, because directory_iterator gives no fixed order and the benchmarks are registered in this
// order.
std::vector<CorpusFile> LoadCorpus() {
  const char* fromEnvironment = std::getenv("KIVOFS_CORPUS");
  const std::filesystem::path dir = fromEnvironment ? fromEnvironment : KIVOFS_CORPUS_DIR;
  std::vector<CorpusFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back({entry.path().filename().string(),
                     Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  std::sort(files.begin(), files.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  return files;
}

// One codec: compress into a buffer of the worst-case size and return the
// bytes used; decompress into a buffer of the original size.
class Codec {
 public:
  virtual ~Codec() = default;
  virtual const char* Name() const = 0;
  virtual size_t Bound(size_t size) const = 0;
  // out must already hold Bound(in.size()) bytes; the return value is how many of them the
  // compressed form uses, and out is left at its full size.
  virtual size_t Compress(const Bytes& in, Bytes& out) = 0;
  // out must already have the original size: zlib and zstd take out.size() as the room they may
  // fill.
  virtual void Decompress(const Bytes& in, Bytes& out) = 0;
};

class KivoCodec : public Codec {
 public:
  const char* Name() const override { return "kivo"; }
  size_t Bound(size_t size) const override { return kfs::MaxCompressedSize(size); }
  size_t Compress(const Bytes& in, Bytes& out) override {
    // Writes through out.data() alone, so the Bound-sized buffer the caller made is what keeps the
    // output in range.
    return context_.Compress(in.data(), in.size(), out.data());
  }
  // Into a buffer that is already there, as the others decode.
  void Decompress(const Bytes& in, Bytes& out) override {
    kfs::DecompressBuffer(in.data(), in.size(), out);
  }

 private:
  kfs::CompressContext context_;
};

// Tables allocated and cleared for every input, as a caller without a
// context would.
class KivoFreshCodec final : public KivoCodec {
 public:
  const char* Name() const override { return "kivo_fresh"; }
  size_t Compress(const Bytes& in, Bytes& out) override {
    // The context is built and destroyed inside each call, so every timed compression pays for its
    // tables; Bound and Decompress come unchanged from KivoCodec.
    return kfs::CompressContext().Compress(in.data(), in.size(), out.data());
  }
};

class ZlibCodec final : public Codec {
 public:
  const char* Name() const override { return "zlib6"; }
  size_t Bound(size_t size) const override { return compressBound(size); }
  size_t Compress(const Bytes& in, Bytes& out) override {
    // size goes in as the room in out and comes back from compress2 as the bytes written.
    uLongf size = out.size();
    if (compress2(out.data(), &size, in.data(), in.size(), 6) != Z_OK) Fail("compress2");
    return size;
  }
  void Decompress(const Bytes& in, Bytes& out) override {
    // As in Compress, size is the room in out on the way in and the bytes produced on the way out.
    uLongf size = out.size();
    if (uncompress(out.data(), &size, in.data(), in.size()) != Z_OK) Fail("uncompress");
  }

 private:
  // The exception propagates out of Prepare during registration or out of a running benchmark.
  static void Fail(const char* what) { throw std::runtime_error(std::string(what) + " failed"); }
};

class ZstdCodec final : public Codec {
 public:
  const char* Name() const override { return "zstd3"; }
  size_t Bound(size_t size) const override { return ZSTD_compressBound(size); }
  size_t Compress(const Bytes& in, Bytes& out) override {
    return Check(ZSTD_compressCCtx(cctx_.get(), out.data(), out.size(), in.data(), in.size(), 3));
  }
  void Decompress(const Bytes& in, Bytes& out) override {
    Check(ZSTD_decompressDCtx(dctx_.get(), out.data(), out.size(), in.data(), in.size()));
  }

 private:
  // zstd returns a byte count and an error code in the same size_t; ZSTD_isError tells them apart.
  static size_t Check(size_t result) {
    if (ZSTD_isError(result)) throw std::runtime_error(ZSTD_getErrorName(result));
    return result;
  }
  // Both contexts are created once per codec object and reused by every call, for registration and
  // for every benchmark that shares the codec.
  std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> cctx_{ZSTD_createCCtx(), ZSTD_freeCCtx};
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx_{ZSTD_createDCtx(), ZSTD_freeDCtx};
};

// A set of files with their compressed forms and buffers, ready to measure.
struct Workload {
  // compressed[i] is files[i]'s compressed form cut to its length; scratch[i] is the output buffer
  // that each benchmark sizes before it times.
  std::vector<const CorpusFile*> files;
  std::vector<Bytes> compressed;
  std::vector<Bytes> scratch;
  size_t originalBytes = 0;
  size_t compressedBytes = 0;
};

// Runs at registration, before any timing: each file is compressed once and decoded back, and a
// mismatch throws, so a codec that loses data stops the program before a figure is reported.
Workload Prepare(Codec& codec, std::vector<const CorpusFile*> files) {
  Workload work;
  work.files = std::move(files);
  for (const CorpusFile* file : work.files) {
    Bytes out(codec.Bound(file->data.size()));
    out.resize(codec.Compress(file->data, out));
    Bytes back(file->data.size());
    codec.Decompress(out, back);
    if (back != file->data) throw std::runtime_error(std::string(codec.Name()) + " round trip");
    work.originalBytes += file->data.size();
    work.compressedBytes += out.size();
    work.compressed.push_back(std::move(out));
    // Left empty because the compress and decompress benchmarks share this buffer but need
    // different sizes.
    work.scratch.emplace_back();
  }
  return work;
}

void Report(benchmark::State& state, const Workload& work) {
  // Both directions count the uncompressed bytes: with 30 MB of files and 100 iterations, 3,000 MB
  // are reported for compress and for decompress alike.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * work.originalBytes));
  // For example, 1,000 original bytes that compress to 250 give a ratio of 4.0.
  state.counters["ratio"] = static_cast<double>(work.originalBytes) / work.compressedBytes;
}

void RegisterPair(std::shared_ptr<Codec> codec, const std::string& label,
                  std::vector<const CorpusFile*> files, bool withDecompress) {
  // Shared by both lambdas and kept alive by them after this function returns.
  auto work = std::make_shared<Workload>(Prepare(*codec, std::move(files)));
  benchmark::RegisterBenchmark(
      (std::string(codec->Name()) + "_compress/" + label).c_str(),
      [codec, work](benchmark::State& state) {
        // Sized here, not in Prepare, because the decompress benchmark resizes the same buffers to
        // the original sizes.
        for (size_t i = 0; i < work->files.size(); ++i) {
          work->scratch[i].resize(codec->Bound(work->files[i]->data.size()));
        }
        for (auto _ : state) {
          for (size_t i = 0; i < work->files.size(); ++i) {
            // Keeps the returned size observed so the compression is not optimized away.
            benchmark::DoNotOptimize(codec->Compress(work->files[i]->data, work->scratch[i]));
          }
        }
        Report(state, *work);
      })
      ->Unit(benchmark::kMillisecond);
  if (!withDecompress) return;
  benchmark::RegisterBenchmark((std::string(codec->Name()) + "_decompress/" + label).c_str(),
                               [codec, work](benchmark::State& state) {
                                 for (size_t i = 0; i < work->files.size(); ++i) {
                                   work->scratch[i].resize(work->files[i]->data.size());
                                 }
                                 for (auto _ : state) {
                                   for (size_t i = 0; i < work->files.size(); ++i) {
                                     codec->Decompress(work->compressed[i], work->scratch[i]);
                                     // Makes the writes into scratch count as observed, so the
                                     // decoding cannot be dropped.
                                     benchmark::ClobberMemory();
                                   }
                                 }
                                 Report(state, *work);
                               })
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // Every registered benchmark holds pointers into the corpus, so static storage keeps it alive
  // until they have all run.
  static const std::vector<CorpusFile> corpus = LoadCorpus();
  if (corpus.empty()) {
    std::fprintf(stderr, "no corpus files found (set KIVOFS_CORPUS)\n");
    return 1;
  }
  const std::vector<std::shared_ptr<Codec>> codecs = {
      std::make_shared<KivoCodec>(), std::make_shared<KivoFreshCodec>(),
      std::make_shared<ZlibCodec>(), std::make_shared<ZstdCodec>()};
  std::vector<const CorpusFile*> all;
  for (const CorpusFile& file : corpus) all.push_back(&file);
  for (const auto& codec : codecs) {
    // kivo_fresh inherits KivoCodec's Decompress, so its decompress figures would duplicate
    // kivo's.
    const bool withDecompress = std::string(codec->Name()) != "kivo_fresh";
    // Each file gets its own benchmark pair labelled with its name, and then one pair named
    // "total" runs over the whole corpus.
    for (const CorpusFile* file : all) RegisterPair(codec, file->name, {file}, withDecompress);
    RegisterPair(codec, "total", all, withDecompress);
  }
  // Registered before Initialize, so the command line's filter flags select among these benchmarks
  // as well.
  kfs::bench::RegisterParallelBenchmarks(corpus);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
