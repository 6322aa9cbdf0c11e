// The archive check of "-verify": entries large and small, sound and damaged
// compressed streams, overlapping entries; the findings must not depend on
// the number of threads.
#include <gtest/gtest.h>

#include "common/Endian.h"
#include "common/Error.h"
#include "common/WorkerPool.h"
#include "engine/ArchiveCheck.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/ArchiveFixture.h"

namespace kfs {
namespace {

// A sound stream of literal runs of 112 bytes, declaring runs * 112 bytes
// (plus extra, which makes it damaged: it ends early).
std::vector<uint8_t> LiteralStream(size_t runs, uint32_t extra = 0) {
  // Bytes 0 and 1 mark a compressed stream and bytes 2 to 4 get the declared size, big-endian.
  // With runs 3 and extra 1 it declares 337 bytes but holds only 336.
  std::vector<uint8_t> bytes = {0x10, 0xFB, 0, 0, 0};
  StoreBE24(&bytes[2], static_cast<uint32_t>(runs * 112 + extra));
  for (size_t run = 0; run < runs; ++run) {
    // Each run is the 0xFB byte followed by 112 copies of the run number, cut to 8 bits.
    bytes.push_back(0xFB);
    bytes.insert(bytes.end(), 112, static_cast<uint8_t>(run));
  }
  // The closing byte. When extra is above zero, the stream reaches it before the declared size is
  // filled.
  bytes.push_back(0xFC);
  return bytes;
}

struct Findings {
  std::vector<std::string> Problems;
  int64_t Bytes = 0;
  int64_t Progress = 0;
  std::vector<CheckedEntry> Checked;
};

// Runs one check on a pool of the given size. Problem texts are appended in the order they are
// reported, and every progress amount is summed.
Findings CheckWith(unsigned threads, const std::string& path) {
  WorkerPool pool(threads);
  Findings findings;
  ArchiveChecker checker(
      pool, [&](const std::string& text) { findings.Problems.push_back(text); },
      [&](int64_t bytes) { findings.Progress += bytes; });
  const ArchiveCheck check = checker.Check(path, "t.big");
  findings.Bytes = check.Bytes;
  findings.Checked = check.Checked;
  return findings;
}

TEST(ArchiveCheckTest, FindingsDoNotDependOnTheThreads) {
  // 46811 runs, so the stream declares 5242832 bytes, more than 4 MiB.
  const size_t largeRuns = (5 << 20) / 112;  // over 4 MiB: read in pieces
  std::vector<test::FixtureEntry> entries = {
      {"a.o", test::Filled(1000, 1)},           {"big.raw", test::Filled(5 << 20, 2)},
      {"big.cpr", LiteralStream(largeRuns)},    {"bad.cpr", LiteralStream(3, 1)},
      {"big.bad", LiteralStream(largeRuns, 1)}, {"dup.o", test::Filled(10, 3)},
  };
  std::vector<uint8_t> bytes = test::BuildArchive(entries);
  // dup.o starts inside a.o.
  size_t record = 16;
  // Walks past the first five records (16 + 31 name bytes + 5 * 9 = 92) to the offset field of
  // dup.o. It then points that field 4 bytes past a.o's start: 256 + 4 = 260.
  for (size_t i = 0; i + 1 < entries.size(); ++i) record += entries[i].Name.size() + 9;
  StoreBE32(&bytes[record], LoadBE32(&bytes[16]) + 4);
  test::TempDir dir;
  test::WriteBytes(dir.File("t.big"), bytes);

  const Findings one = CheckWith(1, dir.File("t.big"));
  // The overlap is reported before the damaged streams, which follow in directory order.
  ASSERT_EQ(one.Problems.size(), 3u);
  EXPECT_EQ(one.Problems[0], "t.big: dup.o overlaps a.o");
  EXPECT_TRUE(one.Problems[1].starts_with("t.big: bad.cpr: damaged compressed data ("))
      << one.Problems[1];
  EXPECT_TRUE(one.Problems[2].starts_with("t.big: big.bad: damaged compressed data ("))
      << one.Problems[2];
  // The stored sizes of every entry but dup.o. The progress callback must add up to the same
  // total.
  int64_t read = 0;
  for (size_t i = 0; i + 1 < entries.size(); ++i)
    read += static_cast<int64_t>(entries[i].Data.size());
  EXPECT_EQ(one.Bytes, read);  // the overlapping entry is not read again
  EXPECT_EQ(one.Progress, read);
  // For a compressed entry, Size is the declared size from its stream header, not its stored
  // length. For a plain entry it is the stored length.
  EXPECT_TRUE(one.Checked[2].Compressed);
  EXPECT_EQ(one.Checked[2].Size, static_cast<int32_t>(largeRuns * 112));
  EXPECT_FALSE(one.Checked[1].Compressed);
  EXPECT_EQ(one.Checked[1].Size, 5 << 20);
  // dup.o, the overlapping entry, is marked unreadable.
  EXPECT_FALSE(one.Checked[5].Readable);

  // Progress is not compared across thread counts. Problems, bytes, and each entry's readability
  // and size are.
  const Findings three = CheckWith(3, dir.File("t.big"));
  EXPECT_EQ(three.Problems, one.Problems);
  EXPECT_EQ(three.Bytes, one.Bytes);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(three.Checked[i].Readable, one.Checked[i].Readable) << i;
    EXPECT_EQ(three.Checked[i].Size, one.Checked[i].Size) << i;
  }
}

TEST(ArchiveCheckTest, WhatIsNoArchiveRaises) {
  test::TempDir dir;
  // Three bytes are too few for a header and must give DataError. A missing file gives KfsError.
  test::WriteBytes(dir.File("x.big"), {'B', 'I', 'G'});
  WorkerPool pool(1);
  ArchiveChecker checker(
      pool, [](const std::string&) {}, [](int64_t) {});
  EXPECT_THROW(checker.Check(dir.File("x.big"), "x.big"), DataError);
  EXPECT_THROW(checker.Check(dir.File("missing.big"), "missing.big"), KfsError);
}

}  // namespace
}  // namespace kfs
