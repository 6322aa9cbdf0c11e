// "-compress" and "-decompress" on several workers ("-threads=N"): the same
// files and the same log for every number of threads, and errors in a worker
// reported for their file while the other files finish.
#include <gtest/gtest.h>

#include "formats/kivoCompr.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FileSystemBuilder.h"

namespace kfs::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i / 5 + seed) % 17 + 'a');
  return bytes;
}

// The lines about the files: from the first one to the statistics, which
// hold the time of the run.
std::string FileLines(const std::string& log) {
  size_t from = log.find("     (Compressing ");
  if (from == std::string::npos) from = log.find("     (Decompressing ");
  const size_t to = log.find("Statisics ");
  return from == std::string::npos || to == std::string::npos ? std::string()
                                                              : log.substr(from, to - from);
}

class CompressThreadsTest : public ProgramTest {
 protected:
  // Files that compress, one that does not, and a damaged stream; more files
  // than two workers hold in flight.
  std::vector<std::pair<std::string, Bytes>> Files() const {
    Bytes damaged = CompressBuffer(Text(3000, 99));
    damaged.resize(damaged.size() / 2);
    std::vector<std::pair<std::string, Bytes>> files = {
        {"a00.bin", {}}, {"a01.bin", {1}}, {"a02.bin", NoiseBytes(20000, 1)}, {"a03.bin", damaged}};
    for (int i = 4; i < 14; ++i)
      files.push_back({"a" + std::to_string(10 + i) + ".bin", Text(500 + 3000 * i, i)});
    return files;
  }
  void WriteFiles() {
    for (const auto& [name, bytes] : Files()) WriteBytes(File(name), bytes);
  }
  std::vector<Bytes> ReadFiles() const {
    std::vector<Bytes> contents;
    for (const auto& file : Files()) contents.push_back(ReadBytes(File(file.first)));
    return contents;
  }
};

TEST_F(CompressThreadsTest, FilesAndLogAreTheSameForEveryThreadCount) {
  for (const char* operation : {"-compress", "-decompress"}) {
    std::vector<Bytes> expected;
    std::string expectedLog;
    for (const char* threads : {"-threads=1", "-threads=2", "-threads=5"}) {
      WriteFiles();
      if (std::string(operation) == "-decompress")
        for (const auto& [name, bytes] : Files())
          if (name != "a03.bin") WriteBytes(File(name), CompressBuffer(bytes));
      const ProcessResult result = Run({operation, "*.bin", threads});
      EXPECT_EQ(result.ExitCode, 0) << operation << " " << threads << result.Stderr;
      const std::string lines = FileLines(Log());
      EXPECT_NE(lines, "") << Log();
      if (expected.empty()) {
        expected = ReadFiles();
        expectedLog = lines;
        continue;
      }
      EXPECT_EQ(ReadFiles(), expected) << operation << " " << threads;
      EXPECT_EQ(lines, expectedLog) << operation << " " << threads;
    }
    if (std::string(operation) == "-compress") {
      EXPECT_EQ(expected[2], CompressBuffer(NoiseBytes(20000, 1)));
      EXPECT_EQ(expected[5], CompressBuffer(Text(500 + 3000 * 5, 5)));
    } else {
      EXPECT_NE(expectedLog.find("     WARNING Cannot decompress a03.bin: "), std::string::npos);
      EXPECT_EQ(expected[5], Text(500 + 3000 * 5, 5));
    }
  }
}

TEST_F(CompressThreadsTest, AThreadCountThatIsNoneIsWarnedAboutAndTheDefaultUsed) {
  for (const char* value : {"0", "abc", "100000"}) {
    WriteBytes(File("one.bin"), Text(4000, 1));
    const ProcessResult result = Run({"-compress", "one.bin", std::string("-threads=") + value});
    EXPECT_EQ(result.ExitCode, 0) << value;
    EXPECT_NE(Log().find("     WARNING -threads=" + std::string(value) +
                         " is not a number of threads from 1 to 256: using "),
              std::string::npos)
        << Log();
    EXPECT_EQ(ReadBytes(File("one.bin")), CompressBuffer(Text(4000, 1))) << value;
  }
}

#ifndef _WIN32
TEST_F(CompressThreadsTest, AFullDiskFailsTheRunNamingTheFileAfterTheOtherFilesFinish) {
  // The child inherits the limit: a file may grow to kLimit bytes, as on a
  // nearly full disk. The noise fits, its compressed form does not.
  constexpr size_t kNoise = 64 * 1024;
  const Bytes noise1 = NoiseBytes(kNoise, 2), noise3 = NoiseBytes(kNoise, 3), good = Text(9000, 4);
  WriteBytes(File("1_noise.bin"), noise1);
  WriteBytes(File("2_good.bin"), good);
  WriteBytes(File("3_noise.bin"), noise3);
  ProcessResult result;
  {
    ScopedFileSizeLimit limit(kNoise + 100);
    result = Run({"-compress", "*.bin", "-threads=2"});
  }

  // The directory lists the files in an order of its own: the first noise
  // file met ends the run, the other one is warned about.
  EXPECT_NE(result.ExitCode, 0);
  const std::string log = Log();
  const bool oneFirst =
      log.find("(Compressing 1_noise.bin)") < log.find("(Compressing 3_noise.bin)");
  const std::string first = oneFirst ? "1_noise.bin" : "3_noise.bin";
  const std::string second = oneFirst ? "3_noise.bin" : "1_noise.bin";
  EXPECT_NE(result.Stderr.find(first), std::string::npos) << result.Stderr;
  EXPECT_NE(log.find("     WARNING Cannot compress " + second + ": "), std::string::npos) << log;
  EXPECT_NE(log.find("FATAL", log.find("Compressing 2_good.bin")), std::string::npos) << log;
  EXPECT_EQ(ReadBytes(File("1_noise.bin")), noise1);
  EXPECT_EQ(ReadBytes(File("2_good.bin")), CompressBuffer(good));
  EXPECT_EQ(ReadBytes(File("3_noise.bin")), noise3);
}
#endif

}  // namespace
}  // namespace kfs::test
