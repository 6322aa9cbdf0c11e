// Cost of archive edits against the cost of copying the archive.
//
// Builds an archive of 1,024 entries of about 1 MiB (1 GiB in all) in a
// scratch directory, warms the page cache, and times in one run:
//   (a) replacing one entry by a file of the same size, in place;
//   (b) adding one 1 MiB file (the archive is rewritten);
//   (c) Rebuild;
//   (d) "cp" of the archive followed by "sync" of the copy, the reference;
//   (e) deleting that copy: the cost of freeing a replaced 1 GiB file, which
//       (b) and (c) pay when the new archive takes the old one's place.
// Each is run several times; the median is reported. The scratch directory
// is removed at the end.
//
// usage: archive_bench <scratch parent dir, on the file system to measure>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/Endian.h"
#include "common/Stream.h"
#include "formats/kivoBIGclass.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 1024;
constexpr int64_t kMiB = 1 << 20;
constexpr int kRuns = 3;

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& byte : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    byte = static_cast<uint8_t>(x);
  }
  return data;
}

int64_t Align256(int64_t x) {
  return (x + 255) / 256 * 256;
}

// Writes the archive as kivoFS lays it out, one entry after another.
void BuildArchive(const std::string& path) {
  const std::vector<uint8_t> block = Pattern(kMiB, 7);
  std::vector<int64_t> sizes;
  int64_t directory = 16;
  for (int i = 0; i < kEntries; ++i) {
    sizes.push_back(kMiB - (i * 97) % 4096);
    directory += 9 + static_cast<int64_t>(("data/file" + std::to_string(i) + ".bin").size());
  }
  std::vector<uint8_t> head(static_cast<size_t>(Align256(directory)), 0);
  std::copy_n("BIGF", 4, head.begin());
  kfs::StoreBE32(&head[8], kEntries);
  kfs::StoreBE32(&head[12], static_cast<uint32_t>(directory));
  int64_t offset = static_cast<int64_t>(head.size());
  size_t pos = 16;
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = "data/file" + std::to_string(i) + ".bin";
    kfs::StoreBE32(&head[pos], static_cast<uint32_t>(offset));
    kfs::StoreBE32(&head[pos + 4], static_cast<uint32_t>(sizes[i]));
    std::copy(name.begin(), name.end(), head.begin() + static_cast<std::ptrdiff_t>(pos + 8));
    pos += name.size() + 9;
    offset += Align256(sizes[i]);
  }
  kfs::StoreLE32(&head[4], static_cast<uint32_t>(offset));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  for (int i = 0; i < kEntries; ++i) {
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(sizes[i]));
    const std::vector<char> pad(static_cast<size_t>(Align256(sizes[i]) - sizes[i]), 0);
    out.write(pad.data(), static_cast<std::streamsize>(pad.size()));
  }
}

void Warm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(static_cast<size_t>(kMiB));
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
  }
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MedianOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Median(const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) times.push_back(Seconds(work));
  return MedianOf(times);
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: archive_bench <scratch parent dir>\n");
    return 2;
  }
  const fs::path dir = fs::path(argv[1]) / ("archive_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string archivePath = (dir / "zdata_00.big").string();
  const std::string copyPath = (dir / "copy.big").string();
  std::printf("building %d entries in %s\n", kEntries, archivePath.c_str());
  BuildArchive(archivePath);
  Run("sync");
  Warm(archivePath);
  std::printf("archive: %.1f MiB\n", static_cast<double>(fs::file_size(archivePath)) / kMiB);

  std::vector<double> copies, removals;
  for (int i = 0; i < kRuns; ++i) {
    copies.push_back(Seconds(
        [&] { Run("cp '" + archivePath + "' '" + copyPath + "' && sync '" + copyPath + "'"); }));
    removals.push_back(Seconds([&] { fs::remove(copyPath); }));
  }
  const double copy = MedianOf(copies);
  const double removal = MedianOf(removals);

  kfs::MemoryStream replacement(Pattern(static_cast<size_t>(kMiB - 500), 11));
  const double inPlace = Median([&] {
    kfs::TkivoBIG archive(archivePath, "kivo09");
    archive.Open();
    archive.ApplyChanges({500}, {&replacement}, {});
  });

  int added = 0;
  kfs::MemoryStream addition(Pattern(static_cast<size_t>(kMiB), 13));
  const double add = Median([&] {
    kfs::TkivoBIG archive(archivePath, "kivo09");
    archive.Open();
    archive.ApplyChanges({}, {}, {{"data/added" + std::to_string(added++) + ".bin", &addition}});
  });

  const double rebuild = Median([&] {
    kfs::TkivoBIG archive(archivePath, "kivo09");
    archive.Open();
    archive.Rebuild();
  });

  std::printf("(d) cp + sync of the copy  %8.3f s\n", copy);
  std::printf("(e) rm of the copy         %8.3f s\n", removal);
  std::printf("(a) replace 1 MiB in place %8.3f s  = %5.2f %% of (d)  (goal < 2 %%)\n", inPlace,
              100 * inPlace / copy);
  std::printf("(b) add 1 MiB (rewrite)    %8.3f s  = %5.2f x (d)    (goal <= 1.2)\n", add,
              add / copy);
  std::printf("(c) Rebuild                %8.3f s  = %5.2f x (d)    (goal <= 1.2)\n", rebuild,
              rebuild / copy);
  std::printf("(b), (c) against (d) + (e): %.2f x, %.2f x\n", add / (copy + removal),
              rebuild / (copy + removal));
  fs::remove_all(dir);
  return 0;
}
