// Segmented compression must give the bytes of the one-thread compressor for
// every segment size and thread count; the inputs put matches, literal runs
// and long runs across the joins. The one-thread compressor itself is checked
// against a plain transcription of the algorithm in kivoCompr_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/WorkerPool.h"
#include "formats/kivoCompr.h"
#include "formats/kivoComprMatch.h"
#include "formats/kivoComprSegments.h"

namespace kfs {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t count, uint32_t seed, unsigned limit = 256) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() % limit);
  return bytes;
}

// Words from a small vocabulary: many short and medium matches at all
// distances, as in text.
Bytes Words(size_t count, uint32_t seed) {
  static const char* const kWords[] = {"the ",   "file ",    "archive ", "of ",    "a ",
                                       "index ", "texture ", "\n",       "match ", "kivo ",
                                       "zdata ", "header ",  "offset ",  "size ",  "hash "};
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < count) {
    const char* word = kWords[random() % std::size(kWords)];
    bytes.insert(bytes.end(), word, word + std::char_traits<char>::length(word));
  }
  bytes.resize(count);
  return bytes;
}

// Compresses through SegmentedCompression: on a pool of `threads`, or with
// threads == 0 on this thread, the segments in reverse order.
Bytes Segmented(const Bytes& input, size_t segmentSize, unsigned threads) {
  SegmentedCompression segments(input.data(), input.size(), segmentSize, std::max(threads, 1u));
  if (threads == 0) {
    for (size_t k = segments.Segments(); k-- > 0;) segments.CompressSegment(k);
  } else {
    WorkerPool pool(threads);
    for (size_t k = 0; k < segments.Segments(); ++k) {
      pool.Submit([&segments, k] { segments.CompressSegment(k); });
    }
    pool.Wait();
  }
  Bytes out(MaxCompressedSize(input.size()));
  out.resize(segments.Join(out.data()));
  return out;
}

void ExpectSameAsOneThread(const Bytes& input, const std::vector<size_t>& segmentSizes,
                           unsigned threads = 0) {
  const Bytes expected = CompressBuffer(input);
  ASSERT_EQ(DecompressBuffer(expected), input);
  for (size_t segmentSize : segmentSizes) {
    SCOPED_TRACE("segment size " + std::to_string(segmentSize));
    const Bytes segmented = Segmented(input, segmentSize, threads);
    ASSERT_EQ(segmented.size(), expected.size());
    ASSERT_TRUE(segmented == expected)
        << "first difference at byte "
        << std::mismatch(segmented.begin(), segmented.end(), expected.begin()).first -
               segmented.begin();
  }
}

// Copies count bytes from `from` to `to` inside data.
void Plant(Bytes& data, size_t to, size_t from, size_t count) {
  std::copy_n(data.begin() + static_cast<ptrdiff_t>(from), count,
              data.begin() + static_cast<ptrdiff_t>(to));
}

struct JoinCase {
  const char* name;
  std::function<Bytes()> make;
  std::vector<size_t> segmentSizes;
};

// Segments of 150,000 bytes: joins at 150,000, 300,000 and 450,000.
constexpr size_t kJoin = 150000;

std::vector<JoinCase> JoinCases() {
  return {
      {"match from before a join to after it",
       [] {
         Bytes data = Random(4 * kJoin, 1);
         for (size_t join = kJoin; join < data.size(); join += kJoin) {
           Plant(data, join - 300, join - 20000, 900);  // long form, across the join
           // The next segment's parse starts with a longer match from
           // elsewhere, which covers the end of the first one.
           Plant(data, join - 50000, join, 700);
           Plant(data, join + 2000 - 5, join - 3000, 40);  // medium form
         }
         return data;
       },
       {kJoin, kJoin - 1, kJoin + 1, kJoin - 301, kJoin - 300}},
      {"literal runs across joins", [] { return Random(4 * kJoin, 2); }, {kJoin, 112 * 300 + 3}},
      {"match at distance 131,071 just after a join",
       [] {
         Bytes data = Random(4 * kJoin, 3);
         for (size_t join = kJoin; join < data.size(); join += kJoin) {
           Plant(data, join + 1, join + 1 - 131071, 600);
           Plant(data, join + 1000, join + 1000 - 131071, 5);    // the shortest long match
           Plant(data, join + 2000, join + 2000 - 131072, 600);  // one byte too far
         }
         return data;
       },
       {kJoin, kJoin + 1, kJoin - 1}},
      {"runs longer than the overlap across joins",
       [] {
         Bytes data = Random(4 * kJoin, 4);
         // The parses take 1028-byte matches in different phases and meet
         // only where the run ends; the second run covers whole segments.
         std::fill(data.begin() + kJoin - 7, data.begin() + kJoin + 30000, 0);
         std::fill(data.begin() + 2 * kJoin - 513, data.begin() + 3 * kJoin + 70001, 'z');
         return data;
       },
       {kJoin, kJoin - 1000, 50000, 20000}},
      {"periodic data",
       [] {
         Bytes data = Random(3 * kJoin, 5);
         for (size_t i = 1000; i < 2 * kJoin + 5000; ++i) data[i] = data[i - 7] ^ (i % 3000 == 0);
         return data;
       },
       {kJoin, 65536, 10007}},
      {"text", [] { return Words(4 * kJoin, 6); }, {kJoin, 131072, 65536}},
      // Small segments: the parses often do not meet within the overlap.
      {"text in small segments", [] { return Words(60000, 14); }, {4097, 1000, 333}},
  };
}

// The threads share the segments evenly: a count that is no multiple of the
// thread count leaves one thread a segment more to do while the others idle.
TEST(SegmentedCompressionTest, TheDefaultCutGivesEveryThreadAsManySegments) {
  const struct {
    size_t size;
    unsigned threads;
    size_t segments;
  } cases[] = {
      {4765496, 2, 4},    // was five of 1 MiB
      {4194304, 2, 4},    // two per thread
      {1767284, 2, 2},    // two per thread would be short: one each
      {16777215, 2, 8},   // at most 2 MiB each
      {16777215, 8, 16},  //
      {4194304, 16, 16},  // the smallest segments
      {4765496, 3, 6},    //
  };
  for (const auto& c : cases) {
    SegmentedCompression segments(nullptr, c.size, 0, c.threads);
    EXPECT_EQ(segments.Segments(), c.segments) << c.size << " bytes, " << c.threads << " threads";
  }
}

TEST(SegmentedCompressionTest, JoinsGiveTheBytesOfOneThread) {
  for (const JoinCase& joinCase : JoinCases()) {
    SCOPED_TRACE(joinCase.name);
    ExpectSameAsOneThread(joinCase.make(), joinCase.segmentSizes);
  }
}

TEST(SegmentedCompressionTest, EveryThreadCountGivesTheSameBytes) {
  Bytes input = Words(3 * kJoin, 7);
  const Bytes noise = Random(2 * kJoin, 8);
  input.insert(input.begin() + kJoin, noise.begin(), noise.end());
  for (unsigned threads = 1; threads <= 8; ++threads) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    ExpectSameAsOneThread(input, {65536, 200000}, threads);
  }
}

// A worker parses on into the segments nobody has started yet. Whatever the
// order the segments are started in, the stream and the progress total are
// those of one thread.
TEST(SegmentedCompressionTest, SegmentsParsedOnIntoGiveTheSameBytesAndProgress) {
  Bytes input = Words(4 * kJoin, 11);
  const Bytes noise = Random(kJoin, 12);
  input.insert(input.begin() + 2 * kJoin, noise.begin(), noise.end());  // 5 segments
  const Bytes expected = CompressBuffer(input);
  const std::vector<std::vector<size_t>> orders = {
      {0, 1, 2, 3, 4},  // the first worker parses the whole input
      {0, 3, 1, 2, 4},  // 0 parses on into 1 and 2, 3 into 4
      {4, 3, 2, 1, 0},  // nothing left to parse on into: four joins
      {2, 0, 4, 1, 3},
  };
  for (const std::vector<size_t>& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    SegmentedCompression segments(input.data(), input.size(), kJoin);
    ASSERT_EQ(segments.Segments(), order.size());
    size_t reported = 0;
    for (size_t k : order) segments.CompressSegment(k, [&](size_t bytes) { reported += bytes; });
    Bytes out(MaxCompressedSize(input.size()));
    out.resize(segments.Join(out.data()));
    EXPECT_TRUE(out == expected);
    EXPECT_EQ(reported, input.size());
  }
}

// Slices of the benchmark corpus (KIVOFS_CORPUS, else ../shared/corpus beside
// the source tree), when it is there.
TEST(SegmentedCompressionTest, CorpusSlices) {
  const char* fromEnvironment = std::getenv("KIVOFS_CORPUS");
  const std::filesystem::path dir =
      fromEnvironment ? std::filesystem::path(fromEnvironment)
                      : std::filesystem::path(KIVOFS_SOURCE_DIR) / ".." / "shared" / "corpus";
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) GTEST_SKIP() << "no corpus at " << dir;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    Bytes slice(std::istreambuf_iterator<char>(in), {});
    // The middle 600,000 bytes: the tests run under the sanitizers.
    if (slice.size() > 600000) {
      slice = Bytes(slice.begin() + static_cast<ptrdiff_t>(slice.size() / 2 - 300000),
                    slice.begin() + static_cast<ptrdiff_t>(slice.size() / 2 + 300000));
    }
    ExpectSameAsOneThread(slice, {131072, 100003});
  }
}

TEST(SegmentedCompressionTest, Sizes) {
  const Bytes texty = Words(3 << 20, 9);
  for (const size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{9}}) {
    SCOPED_TRACE(size);
    ExpectSameAsOneThread(Bytes(texty.begin(), texty.begin() + size), {1, 2, 4, 1000});
  }
  // Exactly one segment, exactly two, and one byte more.
  const Bytes oneMiB(texty.begin(), texty.begin() + (1 << 20));
  ExpectSameAsOneThread(oneMiB, {1 << 20, 1 << 19, (1 << 19) - 1});
}

TEST(SegmentedCompressionTest, LargestInputOnAPool) {
  // 16 MiB - 1: text with noise in it, compressed on a pool through the
  // public entry point, which cuts it by itself.
  Bytes input = Words(kMaxUncompressedSize, 10);
  const Bytes noise = Random(1 << 20, 11);
  std::copy(noise.begin(), noise.end(), input.begin() + (5 << 20));
  WorkerPool pool(2);
  std::atomic<size_t> reported{0};
  const Bytes segmented =
      CompressBuffer(input, &pool, [&reported](size_t bytes) { reported += bytes; });
  EXPECT_EQ(reported.load(), input.size());
  EXPECT_TRUE(segmented == CompressBuffer(input));

  input.push_back(0);
  EXPECT_THROW(CompressBuffer(input, &pool), DataError);
}

TEST(CompressContextTest, ReusedTablesGiveTheSameBytes) {
  CompressContext context;
  const std::vector<Bytes> inputs = {
      Words(200000, 12), Random(70000, 13, 4), Bytes(5000, 'a'), Words(200000, 12), {}};
  for (const Bytes& input : inputs) {
    Bytes out(MaxCompressedSize(input.size()));
    out.resize(context.Compress(input.data(), input.size(), out.data()));
    EXPECT_TRUE(out == CompressBuffer(input));
  }
  // When the stamps run out the tables are cleared and numbering restarts.
  for (const Bytes& input : inputs) {
    context.Tables().ReserveStamps(0xFFFFFFF0u - 100000);
    Bytes out(MaxCompressedSize(input.size()));
    out.resize(context.Compress(input.data(), input.size(), out.data()));
    EXPECT_TRUE(out == CompressBuffer(input));
  }
}

}  // namespace
}  // namespace kfs
