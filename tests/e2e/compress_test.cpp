// "-compress" and "-decompress" over the files that match a pattern.
#include <gtest/gtest.h>

#include "formats/kivoCompr.h"
#include "platform/Files.h"
#include "tests/e2e/E2eFixture.h"

namespace kfs::test {
namespace {

// Produces size bytes from a 13-letter alphabet starting at 'a', each letter repeated in runs of
// seven so the data compresses; seed shifts the letters, e.g. seed 1 gives 'b' for i 0 to 6 and
// 'c' for i 7 to 13.
std::vector<uint8_t> Sample(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i / 7 + seed) % 13 + 'a');
  return bytes;
}

class CompressTest : public ProgramTest {};

// B.DAT matches "*.dat" along with the lower-case names, so matching ignores case. c.dat is
// already a compressed stream: it is still logged but keeps its bytes rather than being packed
// twice. other.txt shows up neither in the log nor among the changed files.
TEST_F(CompressTest, CompressesMatchingFilesOnceAndLogsEachOne) {
  const std::vector<uint8_t> plainA = Sample(5000, 1), plainB = Sample(3000, 2);
  const std::vector<uint8_t> packedC = CompressBuffer(Sample(2000, 3));
  WriteBytes(File("a.dat"), plainA);
  WriteBytes(File("B.DAT"), plainB);
  WriteBytes(File("c.dat"), packedC);
  WriteBytes(File("other.txt"), plainA);

  const ProcessResult result = Run({"-compress", "*.dat"});
  EXPECT_EQ(result.ExitCode, 0);
  const std::string log = Log();
  for (const char* name : {"a.dat", "B.DAT", "c.dat"})
    EXPECT_NE(log.find("     (Compressing " + std::string(name) + ")\r\n"), std::string::npos);
  EXPECT_EQ(log.find("other.txt"), std::string::npos);
  EXPECT_EQ(ReadBytes(File("a.dat")), CompressBuffer(plainA));
  EXPECT_EQ(ReadBytes(File("B.DAT")), CompressBuffer(plainB));
  EXPECT_EQ(ReadBytes(File("c.dat")), packedC);
  EXPECT_EQ(ReadBytes(File("other.txt")), plainA);

  // The pattern is passed through File() and in upper case, and it still reaches all three files.
  ASSERT_EQ(Run({"-decompress", File("*.DAT")}).ExitCode, 0);
  EXPECT_NE(Log().find("     (Decompressing a.dat)\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(File("a.dat")), plainA);
  EXPECT_EQ(ReadBytes(File("B.DAT")), plainB);
  // c.dat, left packed by the compress run, now comes back as the sample it was made from.
  EXPECT_EQ(ReadBytes(File("c.dat")), Sample(2000, 3));
}

TEST_F(CompressTest, DamagedFileIsWarnedAboutLeftAloneAndTheRestGoesOn) {
  std::vector<uint8_t> damaged = CompressBuffer(Sample(4000, 4));
  // Halving the stream makes it undecodable. It sorts first by name, so the good file after it
  // shows that the run carries on past the failure.
  damaged.resize(damaged.size() / 2);
  const std::vector<uint8_t> good = CompressBuffer(Sample(4000, 5));
  WriteBytes(File("1_damaged.bin"), damaged);
  WriteBytes(File("2_good.bin"), good);

  const ProcessResult result = Run({"-decompress", "*.bin"});
  EXPECT_EQ(result.ExitCode, 0);
  const std::string log = Log();
  EXPECT_NE(log.find("     WARNING Cannot decompress 1_damaged.bin: "), std::string::npos) << log;
  // The damaged file counts as exactly one warning, and the exit code stays 0.
  EXPECT_NE(log.find("WARNINGS: 1\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(File("1_damaged.bin")), damaged);
  EXPECT_EQ(ReadBytes(File("2_good.bin")), Sample(4000, 5));
}

TEST_F(CompressTest, FileTooLargeForTheFormatIsWarnedAboutAndLeftAlone) {
  // One byte over the format's limit is enough to make compression refuse the file, which must
  // stay byte-for-byte as written.
  const std::vector<uint8_t> huge(kMaxUncompressedSize + 1, 'x');
  WriteBytes(File("huge.bin"), huge);
  const ProcessResult result = Run({"-compress", "huge.bin"});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_NE(Log().find("     WARNING Cannot compress huge.bin: "), std::string::npos);
  EXPECT_EQ(ReadBytes(File("huge.bin")), huge);
}

TEST_F(CompressTest, MissingPatternArgumentOrNoMatchChangesNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-decompress"}, {"-compress", "nothing*.here"}}) {
    const ProcessResult result = Run(args);
    EXPECT_EQ(result.ExitCode, 0);
    const std::string log = Log();
    // "ompressing" matches both "Compressing" and "Decompressing", so no file was touched in
    // either case, yet the statistics are still written.
    EXPECT_EQ(log.find("ompressing"), std::string::npos);
    EXPECT_TRUE(HasStatistics(log));
  }
}

TEST_F(CompressTest, FileHeldByAnotherProcessIsWarnedAboutAndTheOthersGoOn) {
  WriteBytes(File("1_held.bin"), Sample(100, 6));
  WriteBytes(File("2_free.bin"), Sample(100, 7));
  {
    // The handle stays open exclusively until the inner block ends, so the run cannot open
    // 1_held.bin; both files are read back only after the block has released it.
    platform::File held = platform::File::Open(File("1_held.bin"), platform::Access::ReadWrite,
                                               platform::Share::kExclusive);
    const ProcessResult result = Run({"-compress", "*.bin"});
    EXPECT_EQ(result.ExitCode, 0);
    const std::string log = Log();
    EXPECT_NE(log.find("     WARNING Cannot compress 1_held.bin: "), std::string::npos) << log;
    EXPECT_NE(log.find("WARNINGS: 1\r\n"), std::string::npos) << log;
  }
  EXPECT_EQ(ReadBytes(File("1_held.bin")), Sample(100, 6));
  EXPECT_EQ(ReadBytes(File("2_free.bin")), CompressBuffer(Sample(100, 7)));
}

}  // namespace
}  // namespace kfs::test
