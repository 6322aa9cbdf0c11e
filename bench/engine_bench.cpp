// Scale and overhead of script runs, measured on the built kivoFS program.
//
// 1. A file system of 100 archives holding 50,000 entries; scripts add 2,000
//    and then 20,000 new small files with compression. Reports the time per
//    file, the peak memory and the most files kivoFS held open at once (run
//    under a limit of 1,024 open files).
// 2. The corpus installed with compression into a small file system, against
//    compressing the same files alone with "-compress".
//
// usage: engine_bench <kivoFS program> <work dir> [corpus dir]
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Endian.h"
#include "common/StrUtil.h"
#include "formats/kivoBIGclass.h"
#include "engine/kivoFSclass.h"

namespace fs = std::filesystem;
using kfs::Format;

namespace {

struct RunFigures {
  double seconds = 0;
  long peakKiB = 0;
  int maxOpenFiles = 0;
  int exitCode = -1;
};

int CountOpenFiles(pid_t pid) {
  int count = 0;
  if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

// Runs the program in cwd under a limit of 1,024 open files, sampling how
// many it holds.
RunFigures Measure(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd) {
  const auto start = std::chrono::steady_clock::now();
  std::fflush(stdout);  // the child must not repeat what is buffered
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_NOFILE, &limit);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  RunFigures figures;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    figures.maxOpenFiles = std::max(figures.maxOpenFiles, CountOpenFiles(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peakKiB = usage.ru_maxrss;
  figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figures;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> SmallFile(uint32_t seed) {
  std::vector<uint8_t> bytes(1024 + seed % 3072);
  uint32_t state = seed * 2654435761u + 7;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 8 == 0) state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>('a' + (state >> 16) % 16);
  }
  return bytes;
}

// A FAT with room for 160 archives (names "zdata_NN.big") and no entries.
void WriteEmptyFat(const fs::path& path, uint32_t slots) {
  std::vector<uint8_t> bytes(12 + 16 * slots + 16, 0);
  std::memcpy(bytes.data(), "BFAT", 4);
  kfs::StoreLE32(&bytes[8], slots);
  for (uint32_t slot = 0; slot < slots; ++slot) {
    const std::string name = Format("zdata_%.2d.big", static_cast<int>(slot));
    std::memcpy(&bytes[12 + 16 * slot], name.data(), name.size());
  }
  uint8_t* tail = &bytes[12 + 16 * slots];
  kfs::StoreLE32(tail, 0xFFFFFFFF);
  kfs::StoreLE32(tail + 4, 20);
  kfs::StoreLE32(tail + 12, 0xFFFFFFFF);
  WriteFile(path, bytes);
}

void BuildFileSystem(const fs::path& dir, int archives, int entriesPerArchive) {
  fs::create_directories(dir);
  WriteEmptyFat(dir / "kivo.fat", 160);
  for (int slot = 0; slot < archives; ++slot) {
    kfs::TkivoBIG archive((dir / Format("zdata_%.2d.big", slot)).string(), "kivo09");
    archive.CreateEmpty();
    archive.WriteDirectory(true);
    std::vector<std::unique_ptr<kfs::MemoryStream>> streams;
    std::vector<kfs::TAddedFile> added;
    for (int i = 0; i < entriesPerArchive; ++i) {
      streams.push_back(std::make_unique<kfs::MemoryStream>(SmallFile(slot * 1000 + i)));
      added.push_back({Format("data/s%02d/f%04d.bin", slot, i), streams.back().get()});
    }
    archive.ApplyChanges({}, {}, added);
  }
  kfs::TKFS engine(dir.string() + "/");
  engine.Mount();
  engine.CreateFat();
  engine.CreateBhFiles();
}

RunFigures AddFiles(const std::string& program, const fs::path& work, const fs::path& base,
                    int count) {
  const fs::path run = work / ("add" + std::to_string(count));
  fs::remove_all(run);
  fs::create_directories(run / "mods");
  fs::copy(base, run / "game", fs::copy_options::recursive);
  size_t largest = 0;
  for (int i = 0; i < count; ++i) {
    const auto bytes = SmallFile(900000 + i);
    largest = std::max(largest, bytes.size());
    WriteFile(run / "mods" / Format("new%05d.bin", i), bytes);
  }
  std::ofstream(run / "add.txt") << "mountfs " << (run / "game").string() << "\n-a *|c, "
                                 << (run / "mods").string() << "/*.bin\n";
  RunFigures figures = Measure(program, {"add.txt"}, run.string());
  std::printf("add %6d files: %7.2f s, %7.1f us/file, peak %6.1f MiB, open files max %d, exit %d\n",
              count, figures.seconds, figures.seconds * 1e6 / count, figures.peakKiB / 1024.0,
              figures.maxOpenFiles, figures.exitCode);
  fs::remove_all(run);
  return figures;
}

void CorpusOverhead(const std::string& program, const fs::path& work, const fs::path& corpus) {
  const fs::path run = work / "corpus";
  fs::remove_all(run);
  fs::create_directories(run / "files");
  for (const auto& entry : fs::directory_iterator(corpus))
    if (entry.path().filename() != "README.md")
      fs::copy_file(entry.path(), run / "files" / entry.path().filename());
  fs::create_directories(run / "game");
  WriteEmptyFat(run / "game" / "kivo.fat", 100);
  std::ofstream(run / "install.txt") << "mountfs " << (run / "game").string() << "\n-a *|c, "
                                     << (run / "files").string() << "/*\n";
  const RunFigures install = Measure(program, {"install.txt"}, run.string());
  const RunFigures alone =
      Measure(program, {"-compress", (run / "files").string() + "/*"}, run.string());
  std::printf("corpus install with compression: %.2f s; -compress alone: %.2f s; overhead %.1f%%\n",
              install.seconds, alone.seconds, (install.seconds / alone.seconds - 1) * 100);
  fs::remove_all(run);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <kivoFS program> <work dir> [corpus dir]\n", argv[0]);
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const fs::path work = fs::absolute(argv[2]);
  const fs::path base = work / "base";
  fs::remove_all(base);
  BuildFileSystem(base, 100, 500);
  std::printf("file system: 100 archives, 50,000 entries\n");
  const RunFigures small = AddFiles(program, work, base, 2000);
  const RunFigures large = AddFiles(program, work, base, 20000);
  std::printf("per-file time at 20,000 / at 2,000: %.2f\n",
              (large.seconds / 20000) / (small.seconds / 2000));
  fs::remove_all(base);
  if (argc > 3) CorpusOverhead(program, work, argv[3]);
  return small.exitCode == 0 && large.exitCode == 0 ? 0 : 1;
}
