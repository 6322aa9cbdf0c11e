// CopyRange, which archive edits copy with: the kernel's copy where it can,
// else reads and writes of 1 MiB, and an error when the source ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/Error.h"
#include "platform/Files.h"
#include "tests/support/FileSystemBuilder.h"
#include "tests/support/TestSupport.h"

namespace kfs::platform {
namespace {

using test::Bytes;

// Copies source[offset, offset + length) behind a head already in the target;
// returns the target's content, or the error.
struct CopyOutcome {
  Bytes target;
  std::string error;
};

CopyOutcome Copy(const std::string& source, int64_t offset, int64_t length,
                 const test::TempDir& dir) {
  const std::string targetPath = dir.File("target.bin");
  File target = File::Create(targetPath, Share::kExclusive);
  target.Write("head", 4);
  File from = File::Open(source, Access::Read, Share::kReadWrite);
  CopyOutcome outcome;
  try {
    CopyRange(from, target, offset, length);
    EXPECT_EQ(target.Position(), 4 + length);
  } catch (const KfsError& error) {
    outcome.error = error.what();
  }
  target.Close();
  outcome.target = test::ReadBytes(targetPath);
  return outcome;
}

TEST(CopyRangeTest, CopiesTheRangeOrSaysWhereTheSourceEnded) {
  test::TempDir dir;
  const size_t size = 3 * (1 << 20) + 1000;  // several blocks of the read-and-write loop
  const Bytes content = test::NoiseBytes(size, 1);
  const std::string source = dir.File("source.bin");
  test::WriteBytes(source, content);
  const Bytes head = {'h', 'e', 'a', 'd'};
  auto withHead = [&](size_t from, size_t to) {
    Bytes bytes(head.size() + to - from);
    std::copy(head.begin(), head.end(), bytes.begin());
    std::copy(content.begin() + static_cast<std::ptrdiff_t>(from),
              content.begin() + static_cast<std::ptrdiff_t>(to),
              bytes.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return bytes;
  };
  struct Case {
    const char* name;
    std::string source;
    int64_t offset;
    int64_t length;
    Bytes expected;
    std::string error;  // "" for none
  };
  const std::string shortError = "Unexpected end of file in " + source;
  std::vector<Case> cases = {
      {"all of it", source, 0, static_cast<int64_t>(size), withHead(0, size), ""},
      {"a range inside", source, 1000, (1 << 20) + 5, withHead(1000, 1000 + (1 << 20) + 5), ""},
      {"nothing", source, 50, 0, head, ""},
      {"past the end: what there is, then the error", source, static_cast<int64_t>(size) - 10, 20,
       withHead(size - 10, size), shortError},
      {"from beyond the end", source, static_cast<int64_t>(size) + 5, 1, head, shortError},
  };
#ifndef _WIN32
  // Devices the kernel's copy declines: the read-and-write loop does the work.
  Bytes zeros(4 + 2 * (1 << 20) + 3, 0);
  std::copy(head.begin(), head.end(), zeros.begin());
  cases.push_back(
      {"through the read-and-write loop", "/dev/zero", 0, 2 * (1 << 20) + 3, zeros, ""});
  cases.push_back({"a source that is empty for the loop", "/dev/null", 0, 10, head,
                   "Unexpected end of file in /dev/null"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CopyOutcome outcome = Copy(c.source, c.offset, c.length, dir);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_TRUE(outcome.target == c.expected) << "target holds " << outcome.target.size()
                                              << " bytes, " << c.expected.size() << " expected";
  }
}

}  // namespace
}  // namespace kfs::platform
