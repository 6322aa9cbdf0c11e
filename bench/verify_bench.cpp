// "-verify" against its floor: a generated file system (by default 1 GiB in
// 20,000 entries, half of them compressed) is verified by the built kivoFS,
// and the wall time is set against reading every file once ("cat" to
// /dev/null, warm cache) plus the single-core decode time of the compressed
// entries divided by the number of cores.
//
// usage: verify_bench <kivoFS program> <work dir> <corpus dir> [MiB] [entries]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/StrUtil.h"
#include "common/WorkerPool.h"
#include "formats/kivoCompr.h"
#include "tests/support/FileSystemBuilder.h"

namespace fs = std::filesystem;
using kfs::Format;
using kfs::test::Bytes;

namespace {

constexpr int kEntriesPerArchive = 1000;
constexpr size_t kPayloads = 64;
constexpr size_t kPayloadSize = 128 << 10;

// Wall time, and the processor time (user + system) of this process and the
// programs it ran: on a shared machine the wall time also counts the waits
// for a core, the processor time does not.
struct Times {
  double Wall = 0;
  double Cpu = 0;
};

double CpuSeconds() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

Times Measure(const std::function<void()>& work) {
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          CpuSeconds() - cpu};
}

// Slices of the corpus files, compressed once: the compressed entries take
// their stored bytes from these in turn.
std::vector<Bytes> CompressedPayloads(const fs::path& corpus) {
  Bytes all;
  for (const auto& file : fs::directory_iterator(corpus)) {
    std::ifstream in(file.path(), std::ios::binary);
    all.insert(all.end(), std::istreambuf_iterator<char>(in), {});
  }
  std::vector<Bytes> payloads;
  for (size_t i = 0; i < kPayloads && !all.empty(); ++i) {
    const size_t at =
        (i * 7919 * 4096) % (all.size() > kPayloadSize ? all.size() - kPayloadSize : 1);
    const Bytes slice(all.begin() + at, all.begin() + std::min(all.size(), at + kPayloadSize));
    payloads.push_back(kfs::CompressBuffer(slice));
  }
  return payloads;
}

Bytes RawEntry(size_t size, uint32_t seed) {
  Bytes bytes = kfs::test::NoiseBytes(size, seed);
  bytes[0] = 0;  // never the start of a compressed stream by chance
  return bytes;
}

// Half the entries compressed; raw entries fill the rest of the budget.
void BuildFileSystem(const fs::path& dir, const std::vector<Bytes>& payloads, int64_t budget,
                     int entries) {
  kfs::test::FileSystemBuilder builder(dir.string() + "/");
  int64_t compressedBytes = 0;
  for (int i = 0; i < entries / 2; ++i)
    compressedBytes += static_cast<int64_t>(payloads[i % payloads.size()].size());
  const auto rawSize = static_cast<size_t>(
      std::max<int64_t>(1, (budget - compressedBytes) / std::max(1, entries - entries / 2)));
  for (int first = 0, slot = 1; first < entries; first += kEntriesPerArchive, ++slot) {
    kfs::test::NamedData archive;
    for (int i = first; i < std::min(entries, first + kEntriesPerArchive); ++i)
      archive.push_back({Format("data/f%05d.bin", i),
                         i % 2 ? payloads[(i / 2) % payloads.size()] : RawEntry(rawSize, i)});
    builder.Archive(slot, archive);
  }
  builder.Finish();
}

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: verify_bench <kivoFS> <work dir> <corpus dir> [MiB] [entries]\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const fs::path work = fs::absolute(argv[2]);
  const int64_t mib = argc > 4 ? std::atoll(argv[4]) : 1024;
  const int entries = argc > 5 ? std::atoi(argv[5]) : 20000;
  const fs::path game = work / "verify_game";
  fs::remove_all(game);
  const std::vector<Bytes> payloads = CompressedPayloads(argv[3]);
  if (payloads.empty()) {
    std::fprintf(stderr, "no corpus at %s\n", argv[3]);
    return 2;
  }
  std::printf("building %lld MiB in %d entries...\n", static_cast<long long>(mib), entries);
  BuildFileSystem(game, payloads, mib << 20, entries);

  const std::string files = "'" + game.string() + "'/*";
  Run("cat " + files + " > /dev/null");  // warms the cache
  const Times cat = Measure([&] { Run("cat " + files + " > /dev/null"); });
  Bytes decoded;
  const Times decode = Measure([&] {
    for (int i = 1; i < entries; i += 2) {
      const Bytes& payload = payloads[(i / 2) % payloads.size()];
      kfs::DecompressBuffer(payload.data(), payload.size(), decoded);
    }
  });
  const unsigned cores = kfs::HardwareThreads();
  const std::string verify =
      "cd '" + work.string() + "' && '" + program + "' -verify '" + game.string() + "' > /dev/null";
  int status = 0;
  const Times all = Measure([&] { status = Run(verify); });
  const Times one = Measure([&] { Run(verify + " -threads=1"); });
  const double floor = cat.Wall + decode.Wall / cores;
  std::printf("                               wall s    cpu s\n");
  std::printf("cat (warm)                   %8.3f %8.3f\n", cat.Wall, cat.Cpu);
  std::printf("decode, one core             %8.3f %8.3f\n", decode.Wall, decode.Cpu);
  std::printf("floor: cat + decode / %u      %8.3f\n", cores, floor);
  std::printf("-verify, %u threads           %8.3f %8.3f  (wall %.2f x floor; exit status %d)\n",
              cores, all.Wall, all.Cpu, all.Wall / floor, status);
  std::printf("-verify -threads=1           %8.3f %8.3f  (cpu %.2f x cat + decode)\n", one.Wall,
              one.Cpu, one.Cpu / (cat.Cpu + decode.Cpu));
  if (!std::getenv("KIVOFS_BENCH_KEEP")) fs::remove_all(game);
  return 0;
}
