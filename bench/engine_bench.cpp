// Scale and overhead of script runs, measured on kivoFS's own code run in a
// child process of the benchmark (the program's entry, RunProgram).
//
// 1. A file system of 100 archives holding 50,000 entries; scripts add 2,000
//    and then 20,000 new small files with compression. Reports the time per
//    file, the peak memory and the most files kivoFS held open at once (run
//    under a limit of 1,024 open files). The open files are counted exactly:
//    the child counts its descriptors in /proc after every call that can
//    open one (open and opendir, which kivoFS's file layer uses, are wrapped
//    here), and the peak can only be reached there.
// 2. The corpus installed with compression into a small file system, against
//    compressing the same files alone with "-compress": a warm-up run of each,
//    then rounds that alternate the two on fresh copies; medians reported.
//
// Every run must succeed: exit code 0, no warning or fatal error in its log,
// the FAT holding every added file and "-compress" leaving compressed files.
// A run that fails stops the benchmark.
//
// usage: engine_bench <work dir> [corpus dir]
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/Endian.h"
#include "common/StrUtil.h"
#include "formats/kivoCompr.h"
#include "formats/kivoFATclass.h"
#include "frontend/Program.h"
#include "tests/support/FileSystemBuilder.h"

namespace fs = std::filesystem;
using kfs::Format;

namespace {

struct RunFigures {
  double seconds = 0;
  long peakKiB = 0;
  int maxOpenFiles = 0;
  int exitCode = -1;
};

// ---- Counting open files in the child ----

bool g_countOpenFiles = false;
int g_maxOpenFiles = 0;

// Descriptors the process holds, read with the raw system calls so that the
// count opens nothing through the wrappers below (its own one is left out).
int OpenFilesNow() {
  const int dir = static_cast<int>(
      syscall(SYS_openat, AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir < 0) return -1;
  int count = 0;
  alignas(8) char buffer[4096];
  for (long n; (n = syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0;) {
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      count += entry->d_name[0] != '.';
      at += entry->d_reclen;
    }
  }
  syscall(SYS_close, dir);
  return count - 1;
}

void NoteOpenFiles() {
  if (g_countOpenFiles) g_maxOpenFiles = std::max(g_maxOpenFiles, OpenFilesNow());
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);

int OpenAndCount(OpenFunction real, const char* path, int flags, va_list args) {
  const mode_t mode =
      (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : mode_t{0};
  const int fd = real(path, flags, mode);
  NoteOpenFiles();
  return fd;
}

}  // namespace

// The calls through which kivoFS opens files and directories.
extern "C" int open(const char* path, int flags, ...) {
  static const auto real = Next<OpenFunction>("open");
  va_list args;
  va_start(args, flags);
  const int fd = OpenAndCount(real, path, flags, args);
  va_end(args);
  return fd;
}

// The same call under its large-file name (the same function on 64-bit systems).
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));

extern "C" DIR* opendir(const char* path) {
  static const auto real = Next<DIR* (*)(const char*)>("opendir");
  DIR* dir = real(path);
  NoteOpenFiles();
  return dir;
}

namespace {

// Runs kivoFS with args in cwd, in a child process under a limit of 1,024
// open files.
RunFigures Measure(const std::vector<std::string>& args, const std::string& cwd) {
  // The child's count comes back through a shared page.
  auto* shared =
      static_cast<std::atomic<int>*>(mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                                          MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (shared) std::atomic<int>(0);
  const auto start = std::chrono::steady_clock::now();
  std::fflush(stdout);  // the child must not repeat what is buffered
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_NOFILE, &limit);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    g_maxOpenFiles = OpenFilesNow();
    g_countOpenFiles = true;
    const int code = kfs::RunProgram(args);
    g_countOpenFiles = false;
    shared->store(g_maxOpenFiles);
    std::fflush(nullptr);
    _exit(code);
  }
  RunFigures figures;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peakKiB = usage.ru_maxrss;
  figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  figures.maxOpenFiles = shared->load();
  munmap(shared, sizeof(std::atomic<int>));
  return figures;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "engine_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The run succeeded and its log says so.
void CheckRun(const RunFigures& figures, const fs::path& run, const std::string& what) {
  const std::string log = ReadText(run / "kivofs0.log");
  if (figures.exitCode != 0) Fail(what + ": exit code " + std::to_string(figures.exitCode));
  if (log.find("WARNINGS: 0\r\n") == std::string::npos ||
      log.find("FATAL ERRORS: 0\r\n") == std::string::npos)
    Fail(what + ": the log reports warnings or errors:\n" + log.substr(0, 4000));
}

// The FAT holds expected entries, the given names among them.
void CheckFat(const fs::path& game, uint32_t expected, const std::vector<std::string>& names,
              const std::string& what) {
  kfs::TkivoFAT fat((game / "kivo.fat").string(), "kivo09");
  fat.Load();
  if (fat.Count() != expected)
    Fail(what + ": the FAT holds " + std::to_string(fat.Count()) + " entries, not " +
         std::to_string(expected));
  for (const std::string& name : names)
    if (fat.FindByName(name) < 0) Fail(what + ": " + name + " is not in the FAT");
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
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
  kfs::test::FileSystemBuilder builder(dir.string() + "/");
  WriteEmptyFat(dir / "kivo.fat", 160);  // room for the archives the runs add
  for (int slot = 0; slot < archives; ++slot) {
    kfs::test::NamedData archive;
    for (int i = 0; i < entriesPerArchive; ++i)
      archive.push_back({Format("data/s%02d/f%04d.bin", slot, i), SmallFile(slot * 1000 + i)});
    builder.Archive(slot, archive);
  }
  builder.Finish();
}

RunFigures AddFiles(const fs::path& work, const fs::path& base, int count) {
  const fs::path run = work / ("add" + std::to_string(count));
  fs::remove_all(run);
  fs::create_directories(run / "mods");
  fs::copy(base, run / "game", fs::copy_options::recursive);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(Format("new%05d.bin", i));
    WriteFile(run / "mods" / names.back(), SmallFile(900000 + i));
  }
  std::ofstream(run / "add.txt") << "mountfs " << (run / "game").string() << "\n-a *|c, "
                                 << (run / "mods").string() << "/*.bin\n";
  RunFigures figures = Measure({"add.txt"}, run.string());
  const std::string what = "adding " + std::to_string(count) + " files";
  CheckRun(figures, run, what);
  CheckFat(run / "game", 50000 + static_cast<uint32_t>(count), names, what);
  std::printf("add %6d files: %7.2f s, %7.1f us/file, peak %6.1f MiB, open files max %d\n", count,
              figures.seconds, figures.seconds * 1e6 / count, figures.peakKiB / 1024.0,
              figures.maxOpenFiles);
  fs::remove_all(run);
  return figures;
}

// Fresh copies of the corpus files in run/files and an empty file system in
// run/game; returns the names.
std::vector<std::string> PrepareCorpusRun(const fs::path& corpus, const fs::path& run) {
  fs::remove_all(run);
  fs::create_directories(run / "files");
  fs::create_directories(run / "game");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(corpus))
    if (entry.is_regular_file() && entry.path().filename() != "README.md") {
      fs::copy_file(entry.path(), run / "files" / entry.path().filename());
      names.push_back(entry.path().filename().string());
    }
  WriteEmptyFat(run / "game" / "kivo.fat", 100);
  std::ofstream(run / "install.txt") << "mountfs " << (run / "game").string() << "\n-a *|c, "
                                     << (run / "files").string() << "/*\n";
  return names;
}

double InstallCorpus(const fs::path& corpus, const fs::path& run) {
  const std::vector<std::string> names = PrepareCorpusRun(corpus, run);
  const RunFigures figures = Measure({"install.txt"}, run.string());
  CheckRun(figures, run, "installing the corpus");
  CheckFat(run / "game", static_cast<uint32_t>(names.size()), names, "installing the corpus");
  return figures.seconds;
}

double CompressCorpus(const fs::path& corpus, const fs::path& run) {
  const std::vector<std::string> names = PrepareCorpusRun(corpus, run);
  const RunFigures figures = Measure({"-compress", (run / "files").string() + "/*"}, run.string());
  CheckRun(figures, run, "-compress");
  for (const std::string& name : names)
    if (fs::file_size(run / "files" / name) <= kfs::kMaxUncompressedSize &&
        !kfs::IsCompressedFile((run / "files" / name).string()))
      Fail("-compress left " + name + " uncompressed");
  return figures.seconds;
}

// Both on fresh copies (in the page cache, as just written), a warm-up run
// of each first, then alternating.
void CorpusOverhead(const fs::path& work, const fs::path& corpus) {
  constexpr int kRounds = 5;
  const fs::path run = work / "corpus";
  InstallCorpus(corpus, run);
  CompressCorpus(corpus, run);
  std::vector<double> installs, alone;
  for (int round = 0; round < kRounds; ++round) {
    installs.push_back(InstallCorpus(corpus, run));
    alone.push_back(CompressCorpus(corpus, run));
  }
  const double install = Median(installs), compress = Median(alone);
  std::printf(
      "corpus install with compression: %.3f s; -compress alone: %.3f s; overhead %.1f%% "
      "(medians of %d alternating runs)\n",
      install, compress, (install / compress - 1) * 100, kRounds);
  fs::remove_all(run);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <work dir> [corpus dir]\n", argv[0]);
    return 2;
  }
  const fs::path work = fs::absolute(argv[1]);
  const fs::path base = work / "base";
  fs::remove_all(base);
  BuildFileSystem(base, 100, 500);
  std::printf("file system: 100 archives, 50,000 entries\n");
  const RunFigures small = AddFiles(work, base, 2000);
  const RunFigures large = AddFiles(work, base, 20000);
  std::printf("per-file time at 20,000 / at 2,000: %.2f\n",
              (large.seconds / 20000) / (small.seconds / 2000));
  fs::remove_all(base);
  if (argc > 2) CorpusOverhead(work, argv[2]);
  return 0;
}
