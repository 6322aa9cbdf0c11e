// Cost of archive edits against the cost of copying the archive.
//
// Builds an archive of 1,024 entries of about 1 MiB (1 GiB in all) in a
// scratch directory, warms the page cache, and times in one run:
//   (a) replacing one entry by a file of exactly its slot's size, which must
//       be written in place (the archive file stays the same file);
//   (b) adding one 1 MiB file (the archive is rewritten);
//   (c) Rebuild;
//   (d) "cp" of the archive followed by "sync" of the copy, the reference;
//   (e) deleting that copy: the cost of freeing a replaced 1 GiB file, which
//       (b) and (c) pay when the new archive takes the old one's place.
// Each is run several times; the median is reported. After each edit the
// archive is opened again and the changed entries and their neighbours are
// read back; a wrong result stops the benchmark. The scratch directory is
// removed at the end.
//
// usage: archive_bench <scratch parent dir, on the file system to measure> [entries]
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
#include "tests/support/FileSystemBuilder.h"

namespace fs = std::filesystem;

namespace {

// Entries of about 1 MiB; 1,024 unless the command line asks for fewer.
int kEntries = 1024;
constexpr int64_t kMiB = 1 << 20;
constexpr int kRuns = 3;

int64_t Align256(int64_t x) {
  return (x + 255) / 256 * 256;
}

// Writes the archive as kivoFS lays it out, one entry after another.
void BuildArchive(const std::string& path) {
  const std::vector<uint8_t> block = kfs::test::NoiseBytes(kMiB, 7);
  std::vector<int64_t> sizes;
  int64_t directory = 16;
  for (int i = 0; i < kEntries; ++i) {
    sizes.push_back(kMiB - (i * 97) % 4096);
    directory += 9 + static_cast<int64_t>(("data/file" + std::to_string(i) + ".bin").size());
  }
  std::vector<uint8_t> head(static_cast<size_t>(Align256(directory)), 0);
  std::copy_n("BIGF", 4, head.begin());
  kfs::StoreBE32(&head[8], static_cast<uint32_t>(kEntries));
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

// Times work kRuns times; check runs after each, untimed.
double Median(const std::function<void()>& work, const std::function<void()>& check) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    times.push_back(Seconds(work));
    check();
  }
  return MedianOf(times);
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "archive_bench: %s\n", what.c_str());
  std::exit(1);
}

// The archive file's identity: a rewrite puts a new file in its place.
ino_t FileId(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) Fail("cannot stat " + path);
  return info.st_ino;
}

std::vector<uint8_t> EntryData(kfs::TkivoBIG& archive, int32_t index) {
  archive.SeekEntry(index);
  std::vector<uint8_t> data(static_cast<size_t>(archive.Entries()[index].Size));
  archive.Stream().ReadExact(data.data(), data.size());
  return data;
}

// Opens the archive again and checks its count and the given entries.
void CheckArchive(const std::string& path, uint32_t count,
                  const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& entries) {
  kfs::TkivoBIG archive(path, "kivo09");
  archive.Open();
  if (archive.Count() != count)
    Fail("the archive holds " + std::to_string(archive.Count()) + " entries, not " +
         std::to_string(count));
  for (const auto& [index, data] : entries)
    if (EntryData(archive, index) != data) Fail("entry " + std::to_string(index) + " is wrong");
}

// What the builder wrote for entry i.
std::vector<uint8_t> BuiltEntry(int i) {
  std::vector<uint8_t> data = kfs::test::NoiseBytes(static_cast<size_t>(kMiB), 7);
  data.resize(static_cast<size_t>(kMiB - (i * 97) % 4096));
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: archive_bench <scratch parent dir> [entries, 502 or more]\n");
    return 2;
  }
  if (argc == 3) kEntries = std::max(502, std::atoi(argv[2]));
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

  // Entry 500 and a replacement that fills its slot to the last byte.
  constexpr int32_t kReplaced = 500;
  int64_t slot = 0;
  {
    kfs::TkivoBIG archive(archivePath, "kivo09");
    archive.Open();
    slot = archive.Entries()[kReplaced + 1].Offset - archive.Entries()[kReplaced].Offset;
  }
  std::vector<double> inPlaceTimes;
  for (uint32_t run = 0; run < kRuns; ++run) {
    const std::vector<uint8_t> data = kfs::test::NoiseBytes(static_cast<size_t>(slot), 11 + run);
    kfs::MemoryStream replacement(data);
    const ino_t before = FileId(archivePath);
    const auto size = fs::file_size(archivePath);
    inPlaceTimes.push_back(Seconds([&] {
      kfs::TkivoBIG archive(archivePath, "kivo09");
      archive.Open();
      archive.ApplyChanges({kReplaced}, {&replacement}, {});
    }));
    if (FileId(archivePath) != before || fs::file_size(archivePath) != size)
      Fail("the replacement that fits its slot rewrote the archive");
    CheckArchive(archivePath, kEntries,
                 {{kReplaced - 1, BuiltEntry(kReplaced - 1)},
                  {kReplaced, data},
                  {kReplaced + 1, BuiltEntry(kReplaced + 1)}});
  }
  const double inPlace = MedianOf(inPlaceTimes);

  int added = 0;
  kfs::MemoryStream addition(kfs::test::NoiseBytes(static_cast<size_t>(kMiB), 13));
  const double add = Median(
      [&] {
        kfs::TkivoBIG archive(archivePath, "kivo09");
        archive.Open();
        archive.ApplyChanges({}, {},
                             {{"data/added" + std::to_string(added++) + ".bin", &addition}});
      },
      [&] {
        CheckArchive(archivePath, kEntries + added,
                     {{0, BuiltEntry(0)}, {kEntries + added - 1, addition.Data()}});
      });

  const double rebuild = Median(
      [&] {
        kfs::TkivoBIG archive(archivePath, "kivo09");
        archive.Open();
        archive.Rebuild();
      },
      [&] {
        CheckArchive(
            archivePath, kEntries + added,
            {{kReplaced + 1, BuiltEntry(kReplaced + 1)}, {kEntries + added - 1, addition.Data()}});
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
