// The compression codec: exact output, agreement with a plain transcription
// of the algorithm, round trips, damaged streams, and the stream and file
// operations.
#include "formats/kivoCompr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Stream.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace kfs {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& text) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 3) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// count bytes below limit from a fixed seed.
Bytes Random(size_t count, uint32_t seed, unsigned limit = 256) {
  std::mt19937 rng(seed);
  Bytes bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() % limit);
  return bytes;
}

Bytes Header(size_t size) {
  return {0x10, 0xFB, static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
          static_cast<uint8_t>(size)};
}

// The compression steps written out as plainly as possible, without any of
// the fast compressor's shortcuts. The two must agree byte for byte.
class ReferenceCompressor {
 public:
  explicit ReferenceCompressor(const Bytes& in) : in_(in), out_(Header(in.size())) {}

  Bytes Run() {
    const size_t n = in_.size();
    std::vector<int32_t> head(65536, -1);
    std::vector<int32_t> chain(131072, -1);
    for (size_t i = 0; i < n; ++i) {
      const size_t key = in_[i] * 256 + (i + 1 < n ? in_[i + 1] : 0);
      int32_t candidate = head[key];
      chain[i % 131072] = candidate;
      head[key] = static_cast<int32_t>(i);
      if (i < pending_) continue;
      size_t best = 0;
      size_t bestDistance = 0;
      for (int tries = 0; candidate >= 0 && i - candidate < 131072 && tries < 50; ++tries) {
        size_t length = 2;
        while (length < 1028 && i + length < n && in_[candidate + length] == in_[i + length]) {
          ++length;
        }
        if (length > best) {
          best = length;
          bestDistance = i - candidate;
        }
        candidate = chain[candidate % 131072];
      }
      if (best <= 2 || (best == 3 && bestDistance > 1024) || (best == 4 && bestDistance > 16384)) {
        continue;
      }
      Flush(i);
      WriteMatch(i, best, bestDistance);
    }
    Flush(n);
    out_.push_back(static_cast<uint8_t>(0xFC + n - pending_));
    Literals(n - pending_);
    return out_;
  }

 private:
  void Flush(size_t end) {
    while (end - pending_ >= 4) {
      const size_t k = std::min<size_t>((end - pending_) / 4, 28);
      out_.push_back(static_cast<uint8_t>(0xE0 + k - 1));
      Literals(4 * k);
    }
  }

  void WriteMatch(size_t i, size_t length, size_t distance) {
    const size_t lit = i - pending_;
    const size_t d = distance - 1;
    if (length <= 10 && distance <= 1024) {
      Put((d >> 8) * 32 + (length - 3) * 4 + lit, d % 256);
    } else if (length <= 67 && distance <= 16384) {
      Put(0x80 + length - 4, lit * 64 + (d >> 8), d % 256);
    } else {
      const size_t l = length - 5;
      Put(0xC0 + (d >> 16) * 16 + (l >> 8) * 4 + lit, (d >> 8) % 256, d % 256, l % 256);
    }
    Literals(lit);
    pending_ = i + length;
  }

  template <typename... T>
  void Put(T... values) {
    (out_.push_back(static_cast<uint8_t>(values)), ...);
  }

  void Literals(size_t count) {
    out_.insert(out_.end(), in_.begin() + pending_, in_.begin() + pending_ + count);
    pending_ += count;
  }

  const Bytes& in_;
  Bytes out_;
  size_t pending_ = 0;
};

// One match command of a well-formed stream.
struct MatchCommand {
  size_t outputPosition;
  size_t length;
  size_t distance;
  uint8_t first;
};

std::vector<MatchCommand> ListMatches(const Bytes& stream) {
  std::vector<MatchCommand> matches;
  size_t ip = 5;
  size_t op = 0;
  while (stream.at(ip) < 0xFC) {
    const uint8_t* p = &stream[ip];
    size_t lit = 0, length = 0, distance = 0, size = 1;
    if (p[0] < 0x80) {
      size = 2, lit = p[0] & 3, length = (p[0] >> 2 & 7) + 3,
      distance = ((p[0] >> 5) << 8 | p[1]) + 1;
    } else if (p[0] < 0xC0) {
      size = 3, lit = p[1] >> 6, length = (p[0] & 63) + 4, distance = ((p[1] & 63) << 8 | p[2]) + 1;
    } else if (p[0] < 0xE0) {
      size = 4, lit = p[0] & 3, length = ((p[0] >> 2 & 3) << 8 | p[3]) + 5;
      distance = ((p[0] >> 4 & 1) << 16 | p[1] << 8 | p[2]) + 1;
    } else {
      lit = (p[0] - 0xDF) * 4;
    }
    op += lit;
    if (length != 0) matches.push_back({op, length, distance, p[0]});
    op += length;
    ip += size + lit;
  }
  return matches;
}

// The stream format decoded as plainly as possible, every field checked
// before use: the output, or nothing where the stream is not valid. The fast
// decoder must agree with it on every stream, damaged ones included.
std::optional<Bytes> ReferenceDecode(const Bytes& s) {
  if (s.size() < 2) return std::nullopt;
  const size_t headerSize = (s[0] & 1) ? 8 : 5;
  if (s.size() < headerSize || s[1] != 0xFB) return std::nullopt;
  const size_t size = size_t{s[2]} << 16 | size_t{s[3]} << 8 | s[4];
  Bytes out;
  size_t ip = headerSize;
  // The end command may be left out when the output is complete, and its
  // literals are then not read; any other command after a complete output
  // runs past the size.
  for (;;) {
    if (ip >= s.size()) return out.size() == size ? std::optional<Bytes>(out) : std::nullopt;
    const uint8_t b = s[ip];
    if (b >= 0xFC && out.size() == size) return out;
    size_t commandSize = 1, lit = 0, length = 0, distance = 0;
    const auto byteAt = [&](size_t k) { return ip + k < s.size() ? s[ip + k] : 0; };
    if (b < 0x80) {
      commandSize = 2, lit = b & 3, length = (b >> 2 & 7) + 3;
      distance = ((b >> 5) << 8 | byteAt(1)) + 1;
    } else if (b < 0xC0) {
      commandSize = 3, lit = byteAt(1) >> 6, length = (b & 63) + 4;
      distance = ((byteAt(1) & 63) << 8 | byteAt(2)) + 1;
    } else if (b < 0xE0) {
      commandSize = 4, lit = b & 3, length = ((b >> 2 & 3) << 8 | byteAt(3)) + 5;
      distance = ((b >> 4 & 1) << 16 | byteAt(1) << 8 | byteAt(2)) + 1;
    } else if (b < 0xFC) {
      lit = (b - 0xDF) * 4;
    } else {
      lit = b - 0xFC;
    }
    if (ip + commandSize + lit > s.size()) return std::nullopt;
    if (out.size() + lit + length > size) return std::nullopt;
    out.insert(out.end(), s.begin() + ip + commandSize, s.begin() + ip + commandSize + lit);
    ip += commandSize + lit;
    if (distance > out.size()) return std::nullopt;
    for (size_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
    if (b >= 0xFC) return out.size() == size ? std::optional<Bytes>(out) : std::nullopt;
  }
}

// What the fast decoder makes of a stream: its output, or nothing on DataError.
std::optional<Bytes> Decode(const Bytes& stream) {
  try {
    return DecompressBuffer(stream);
  } catch (const DataError&) {
    return std::nullopt;
  }
}

void ExpectRoundTrip(const Bytes& input) {
  const Bytes compressed = CompressBuffer(input);
  EXPECT_LE(compressed.size(), MaxCompressedSize(input.size()));
  EXPECT_EQ(DecompressBuffer(compressed), input);
}

struct Example {
  const char* name;
  Bytes input;
  Bytes expected;
};

TEST(CompressBufferTest, WorkedExamples) {
  Bytes ascending(116);  // no byte pair repeats
  for (size_t i = 0; i < ascending.size(); ++i) ascending[i] = static_cast<uint8_t>(i);
  const std::vector<Example> examples = {
      {"empty", {}, Hex("10 FB 00 00 00 FC")},
      {"three literals on the end byte", Text("abc"), Hex("10 FB 00 00 03 FF 61 62 63")},
      {"overlapping match at distance 1", Text("aaaa"), Hex("10 FB 00 00 04 01 00 61 FC")},
      {"literals inside a match", Text("abcabcabc"), Hex("10 FB 00 00 09 0F 02 61 62 63 FC")},
      {"no match in the last two positions", Text("abcab"),
       Hex("10 FB 00 00 05 E0 61 62 63 61 FD 62")},
      {"longest match then the rest in long form", Bytes(2000, 'a'),
       Hex("10 FB 00 07 D0 CD 00 00 FF 61 CC 00 00 C6 FC")},
      {"116 literals: runs of 112 and 4 before the match", Concat({ascending, {0, 1, 2}}),
       Concat({Header(119),
               {0xFB},
               Bytes(ascending.begin(), ascending.begin() + 112),
               {0xE0},
               Bytes(ascending.begin() + 112, ascending.end()),
               Hex("00 73 FC")})},
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(example.name);
    EXPECT_EQ(CompressBuffer(example.input), example.expected);
    EXPECT_EQ(DecompressBuffer(example.expected), example.input);
  }
}

// Filler without bytes 0xF0-0xFF, with the same marker (0xF0 0xF1 and random
// bytes, length bytes long) at 0 and at distance. The marker's pair occurs
// nowhere else, so the only candidate for the copy is the original.
Bytes RepeatAt(size_t distance, size_t length) {
  Bytes data = Random(distance + length + 64, 7, 0xF0);
  Bytes marker = Random(length, 8, 0xF0);
  marker[0] = 0xF0;
  marker[1] = 0xF1;
  std::copy(marker.begin(), marker.end(), data.begin());
  std::copy(marker.begin(), marker.end(), data.begin() + distance);
  data[length] = 0xFE;  // the bytes after the two copies differ
  data[distance + length] = 0xFD;
  return data;
}

// A marker of six bytes at 0 repeated as the input's last bytes, where the
// compressor searches byte by byte.
Bytes RepeatAtEnd(size_t distance) {
  Bytes data = Random(distance + 6, 14, 0xF0);
  for (size_t k = 0; k < 6; ++k) data[k] = data[distance + k] = static_cast<uint8_t>(0xF0 + k);
  return data;
}

TEST(CompressBufferTest, MatchLimitsAndForms) {
  enum Form { kNone, kShort, kMedium, kLong };
  struct Case {
    size_t length;
    size_t distance;
    Form form;
  };
  const std::vector<Case> cases = {
      {3, 1024, kShort},    {3, 1025, kNone},    {4, 16384, kMedium}, {4, 16385, kNone},
      {5, 16385, kLong},    {10, 1024, kShort},  {11, 1024, kMedium}, {10, 1025, kMedium},
      {67, 16384, kMedium}, {68, 16384, kLong},  {67, 16385, kLong},  {1028, 131071, kLong},
      {64, 131071, kLong},  {64, 131072, kNone}, {64, 131073, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + ", distance " + std::to_string(c.distance));
    const Bytes input = RepeatAt(c.distance, c.length);
    const Bytes compressed = CompressBuffer(input);
    const std::vector<MatchCommand> matches = ListMatches(compressed);
    const auto match = std::find_if(matches.begin(), matches.end(), [&](const MatchCommand& m) {
      return m.outputPosition == c.distance;
    });
    if (c.form == kNone) {
      EXPECT_EQ(match, matches.end());
    } else {
      ASSERT_NE(match, matches.end());
      EXPECT_EQ(match->length, c.length);
      EXPECT_EQ(match->distance, c.distance);
      const Form form = match->first < 0x80 ? kShort : match->first < 0xC0 ? kMedium : kLong;
      EXPECT_EQ(form, c.form);
    }
    EXPECT_EQ(DecompressBuffer(compressed), input);
  }
}

// Candidates at distance 131,071 whose chain slot is the next to be reused:
// a compressor that indexes a position before searching the one before it
// follows the new link and reports a match that is not there.
Bytes ChainReuseTrap() {
  Bytes data = Random(300000, 11, 0xF0);
  const Bytes tail = Random(40, 12, 0xF0);
  for (size_t i : {140000u, 200000u, 260000u}) {
    const size_t old = i - 131071;
    data[old] = 0xF0, data[old + 1] = 0xF1, data[old + 2] = 0xF5;  // X Y W
    data[i] = 0xF0, data[i + 1] = 0xF1, data[i + 2] = 0xF2;        // X Y Z tail
    std::copy(tail.begin(), tail.end(), data.begin() + i + 3);
    const size_t near = i - 5000;  // Y Z Z tail: right from its third byte on
    data[near] = 0xF1, data[near + 1] = 0xF2, data[near + 2] = 0xF2;
    std::copy(tail.begin(), tail.end(), data.begin() + near + 3);
  }
  return data;
}

// Matches of 3 and of 5 bytes, each behind 49, 50 or 51 other positions of
// its byte pair with another third byte, all within 1,024 bytes: only the
// first candidate of the 50 tries counts, however near the match lies.
Bytes MatchesBehindTheirPair() {
  Bytes data = Random(8000, 15, 0xF0);
  size_t at = 0;
  for (const size_t sharedBytes : {3u, 5u}) {
    for (const size_t others : {49u, 50u, 51u}) {
      const Bytes match = {0xF0, 0xF1, 0xF2, 0xF4, 0xF6};
      std::copy(match.begin(), match.end(), data.begin() + at);
      for (size_t k = 0; k < others; ++k) {
        data[at + 10 + 12 * k] = 0xF0, data[at + 11 + 12 * k] = 0xF1, data[at + 12 + 12 * k] = 0xF3;
      }
      std::copy(match.begin(), match.begin() + sharedBytes, data.begin() + at + 700);
      data[at + 700 + sharedBytes] = 0xF8;  // the copy ends here
      at += 1000;
    }
  }
  return data;
}

// Pixels of a smooth image with a little noise: matches of 3 and 4 bytes at
// every distance, most of them too far to be worth encoding.
Bytes NoisyPixels() {
  std::mt19937 rng(16);
  Bytes pixels;
  for (uint32_t p = 0; p < 100000; ++p) {
    const uint32_t v = p / 97;
    pixels.insert(pixels.end(), {uint8_t(v + rng() % 3), uint8_t(2 * v + rng() % 2),
                                 uint8_t(v + rng() % 5), 255});
  }
  return pixels;
}

// Text from a small vocabulary, runs, noise, records, pixels and repeats
// around the window's edge: long chains, ties and all command forms.
Bytes MixedData() {
  static const char* const kWords[] = {"the ",   "ball ",   "goal ", "team ",  "kick ", "off ",
                                       "match ", "player ", "\n",    "score ", "a ",    "of "};
  std::mt19937 rng(3);
  Bytes text;
  while (text.size() < 900000) {
    const std::string word = kWords[rng() % std::size(kWords)];
    text.insert(text.end(), word.begin(), word.end());
  }
  Bytes records;
  for (uint32_t id = 0; records.size() < 600000; ++id) {
    const Bytes name = Text(kWords[id % std::size(kWords)]);
    records.insert(records.end(), {uint8_t(id), uint8_t(id >> 8), 0, 0, uint8_t(rng() % 4), 1});
    records.insert(records.end(), name.begin(), name.end());
    records.resize(records.size() + 48 - 6 - name.size());
  }
  Bytes pixels;
  for (uint32_t p = 0; p < 150000; ++p) {
    const uint8_t v = static_cast<uint8_t>((p / 64) ^ (p % 512 < 256 ? 0 : rng() % 3));
    pixels.insert(pixels.end(), {v, uint8_t(v + 1), uint8_t(v * 2), 255});
  }
  const Bytes block = Random(3000, 5);
  return Concat({text, Bytes(70000, 0), Random(300000, 4), records, pixels, Random(200000, 6, 2),
                 block, Random(131072 - 3000, 9), block, Random(131071 - 3000, 10), block});
}

struct Generated {
  const char* name;
  std::function<Bytes()> make;
};

const std::vector<Generated>& Inputs() {
  static const std::vector<Generated> inputs = {
      {"single byte", [] { return Bytes{42}; }},
      {"two bytes",
       [] {
         return Bytes{42, 42};
       }},
      {"zeros", [] { return Bytes(300000, 0); }},
      {"incompressible", [] { return Random(200000, 1); }},
      {"two-letter alphabet", [] { return Random(100000, 2, 2); }},
      {"short periods",
       [] {
         Bytes data;
         for (size_t period = 1; period <= 20; ++period) {
           const Bytes unit = Random(period, static_cast<uint32_t>(period));
           for (int k = 0; k < 300; ++k) data.insert(data.end(), unit.begin(), unit.end());
         }
         return data;
       }},
      {"repeat at distance 131071", [] { return RepeatAt(131071, 64); }},
      {"repeat at distance 131072, one past the window", [] { return RepeatAt(131072, 64); }},
      {"repeat at distance 131072 in the last bytes", [] { return RepeatAtEnd(131072); }},
      {"repeat at distance 131071 in the last bytes", [] { return RepeatAtEnd(131071); }},
      {"chain slot reuse at distance 131071", ChainReuseTrap},
      {"matches behind 49, 50 and 51 positions of their pair", MatchesBehindTheirPair},
      {"noisy pixels", NoisyPixels},
      {"mixed", MixedData},
  };
  return inputs;
}

TEST(CompressBufferTest, MatchesReferenceAndRoundTrips) {
  for (const Generated& generated : Inputs()) {
    SCOPED_TRACE(generated.name);
    const Bytes input = generated.make();
    const Bytes compressed = CompressBuffer(input);
    EXPECT_TRUE(compressed == ReferenceCompressor(input).Run());
    EXPECT_LE(compressed.size(), MaxCompressedSize(input.size()));
    EXPECT_TRUE(DecompressBuffer(compressed) == input);
  }
  // No state survives a call: the first input again gives the same bytes.
  const Bytes first = Inputs().front().make();
  EXPECT_EQ(CompressBuffer(first), ReferenceCompressor(first).Run());
}

TEST(CompressBufferTest, SizeLimit) {
  Bytes largest = Concat({Random(1 << 20, 13), Bytes(kMaxUncompressedSize - (1 << 20), 'x')});
  for (size_t i = 0; i < largest.size(); i += 4096) largest[i] = static_cast<uint8_t>(i >> 12);
  ExpectRoundTrip(largest);

  largest.push_back(0);
  try {
    CompressBuffer(largest);
    FAIL() << "no error for " << largest.size() << " bytes";
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(),
                 "cannot be compressed: 16777216 bytes, the format holds at most 16777215");
  }
}

std::optional<std::string> DecodeError(const Bytes& stream) {
  try {
    const Bytes output = DecompressBuffer(stream);
    EXPECT_EQ(output.size(), size_t{stream[2]} << 16 | size_t{stream[3]} << 8 | stream[4]);
    return std::nullopt;
  } catch (const DataError& e) {
    return std::string(e.what());
  }
}

TEST(DecompressBufferTest, DamagedStreamsNameTheProblem) {
  struct Case {
    const char* stream;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"10", "compressed data header is too short: 1 bytes"},
      {"10 FB 00 00", "compressed data header is too short: 4 bytes"},
      {"11 FB 00 00 03 00 00", "compressed data header is too short: 7 bytes"},
      {"10 FA 00 00 00 FC", "not compressed data: the second byte is not 0xFB"},
      {"10 FB 00 00 04 00 00 FC", "match distance 1 reaches before the start of the output at 0"},
      {"10 FB 00 00 04 01 01 61 FC",
       "match distance 2 reaches before the start of the output at 1"},
      {"10 FB 00 00 03 E0 61 62 63 64 FC",
       "command at offset 5 runs past the declared size of 3 bytes"},
      {"10 FB 00 00 03 01 00 61 FC", "command at offset 5 runs past the declared size of 3 bytes"},
      {"10 FB 00 00 02 FF 61 62 63", "command at offset 5 runs past the declared size of 2 bytes"},
      {"10 FB 00 00 05 01 00 61 FC", "data ends after 4 of 5 declared bytes"},
      {"10 FB 00 00 05 01 00 61", "compressed data is truncated at offset 8"},
      {"10 FB 00 00 04 E0 61 62", "compressed data is truncated at offset 5"},
      {"10 FB 00 00 08 C0 00 00", "compressed data is truncated at offset 5"},
      {"10 FB 00 00 02 FE 61", "compressed data is truncated at offset 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    EXPECT_EQ(DecodeError(Hex(c.stream)), c.error);
    EXPECT_EQ(ReferenceDecode(Hex(c.stream)), std::nullopt);
  }
}

TEST(DecompressBufferTest, AcceptsWhatTheFormatAllows) {
  struct Case {
    const char* stream;
    const char* output;
  };
  const std::vector<Case> cases = {
      {"11 FB 00 00 03 AA BB CC FF 61 62 63", "abc"},  // three extra header bytes
      {"10 FB 00 00 04 01 00 61", "aaaa"},             // complete without the end byte
      {"10 FB 00 00 04 01 00 61 FC 99 99", "aaaa"},    // bytes after the end are not read
      {"10 FB 00 00 00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    EXPECT_EQ(DecompressBuffer(Hex(c.stream)), Text(c.output));
    EXPECT_EQ(ReferenceDecode(Hex(c.stream)), Text(c.output));
  }
}

// A stream long enough for the fast loop, with every command form.
Bytes SampleStream() {
  const Bytes input = Concat({Random(300, 20), Text("abcabcabc"), Random(2000, 21), Bytes(500, 7),
                              Random(200, 20), Random(150, 22), Random(200, 20), Text("xyzxyz")});
  const Bytes stream = CompressBuffer(input);
  EXPECT_EQ(stream.back(), 0xFC);
  return stream;
}

TEST(DecompressBufferTest, EveryTruncationIsReported) {
  const Bytes stream = SampleStream();
  const Bytes original = DecompressBuffer(stream);
  for (size_t length = 0; length + 1 < stream.size(); ++length) {
    const std::optional<std::string> error =
        DecodeError(Bytes(stream.begin(), stream.begin() + length));
    ASSERT_TRUE(error) << "cut at " << length;
    EXPECT_NE(error->find(length < 5 ? "header is too short" : "truncated"), std::string::npos)
        << *error;
  }
  // Only the end byte missing: the output is complete all the same.
  EXPECT_EQ(DecompressBuffer(Bytes(stream.begin(), stream.end() - 1)), original);
}

// Each damaged stream is refused, or decoded to exactly the bytes the plain
// decoder gives (the sanitizers also watch the fast loop's reads and writes).
// The second stream has matches right at the start, where a damaged distance
// reaches before the output.
TEST(DecompressBufferTest, FlippedBytesAreRefusedOrDecodedAsTheFormatSays) {
  const Bytes early = CompressBuffer(
      Concat({Text("abcabcabcabc"), Random(1000, 23), Bytes(300, 1), Random(500, 24)}));
  size_t refused = 0, decoded = 0;
  for (const Bytes& stream : {SampleStream(), early}) {
    EXPECT_EQ(ReferenceDecode(stream), DecompressBuffer(stream));
    for (size_t i = 0; i < stream.size(); ++i) {
      for (uint8_t flip : {0x01, 0x20, 0x80, 0xFF}) {
        Bytes damaged = stream;
        damaged[i] ^= flip;
        const std::optional<Bytes> expected = ReferenceDecode(damaged);
        ASSERT_EQ(Decode(damaged), expected) << "byte " << i << " ^ " << int{flip};
        ++(expected ? decoded : refused);
      }
    }
  }
  // Both outcomes occur, so both comparisons ran.
  EXPECT_GT(refused, 0u);
  EXPECT_GT(decoded, 0u);
}

TEST(CompressedStreamTest, IsCompressedStreamKeepsThePosition) {
  struct Case {
    const char* content;
    int64_t position;
    bool compressed;
  };
  const std::vector<Case> cases = {
      {"10 FB 00", 0, true},  {"00 10 FB", 1, true}, {"10 FB", 1, false},
      {"11 FB 00", 0, false}, {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    MemoryStream stream(Hex(c.content));
    stream.Seek(c.position);
    EXPECT_EQ(IsCompressedStream(stream), c.compressed);
    EXPECT_EQ(stream.Position(), c.position);
  }
}

TEST(CompressedStreamTest, DecompressStreamToTakesTheStreamAtThePosition) {
  // Incompressible data: its stream is longer than its declared size.
  const Bytes plain = Random(5000, 30);
  MemoryStream source(Concat({Text("head"), CompressBuffer(plain), Text("more data after it")}));
  source.Seek(4);
  MemoryStream target(Text("old"));
  ASSERT_TRUE(DecompressStreamTo(source, target));
  EXPECT_EQ(target.Data(), plain);
  EXPECT_EQ(target.Position(), 0);
  EXPECT_EQ(source.Position(), 4);

  source.Seek(0);
  EXPECT_FALSE(DecompressStreamTo(source, target));
  EXPECT_EQ(target.Data(), plain);
  EXPECT_EQ(source.Position(), 0);

  MemoryStream damaged(Hex("00 10 FB 00 00 09 E0 61"));
  damaged.Seek(1);
  EXPECT_THROW(DecompressStreamTo(damaged, target), DataError);
  EXPECT_EQ(damaged.Position(), 1);
  EXPECT_EQ(target.Data(), plain);
}

TEST(CompressedStreamTest, InPlaceStreamOperations) {
  EXPECT_NO_THROW(CompressStream(nullptr));  // no stream, nothing to do

  const Bytes plain = Concat({Text("abcabcabc"), Bytes(1000, 'z')});
  MemoryStream stream(plain);
  CompressStream(&stream);
  EXPECT_EQ(stream.Data(), CompressBuffer(plain));
  EXPECT_EQ(stream.Position(), stream.Size());

  stream.Seek(3);
  DecompressStream(stream);
  EXPECT_EQ(stream.Data(), plain);
  EXPECT_EQ(stream.Position(), 0);

  const Bytes damaged = Hex("10 FB 00 00 05 01 00 61 FC");
  MemoryStream bad(damaged);
  EXPECT_THROW(DecompressStream(bad), DataError);
  EXPECT_EQ(bad.Data(), damaged);
}

class CompressedFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& content) {
    const std::string path = dir_.File(name);
    test::WriteBytes(path, content);
    return path;
  }

  test::TempDir dir_;
};

TEST_F(CompressedFileTest, RoundTripInPlace) {
  const Bytes plain = Concat({Random(3000, 40), Bytes(3000, 0)});
  const std::string path = Write("data.bin", plain);
  EXPECT_FALSE(IsCompressedFile(path));
  CompressFile(path);
  EXPECT_TRUE(IsCompressedFile(path));
  EXPECT_EQ(test::ReadBytes(path), CompressBuffer(plain));
  DecompressFile(path);
  EXPECT_EQ(test::ReadBytes(path), plain);
}

TEST_F(CompressedFileTest, FilesInTheWantedStateAreLeftAlone) {
  // Neither is valid in the other state: touching them would fail or change them.
  const Bytes compressed = Hex("10 FB 00 00 09 E0");
  const Bytes plain = Hex("11 FB 00 00 00 FC");
  const std::string compressedPath = Write("c.bin", compressed);
  const std::string plainPath = Write("p.bin", plain);
  CompressFile(compressedPath);
  DecompressFile(plainPath);
  EXPECT_EQ(test::ReadBytes(compressedPath), compressed);
  EXPECT_EQ(test::ReadBytes(plainPath), plain);

  const std::string missing = dir_.File("missing.bin");
  CompressFile(missing);
  DecompressFile(missing);
  EXPECT_FALSE(platform::FileExists(missing));
  EXPECT_THROW(IsCompressedFile(missing), KfsError);
}

TEST_F(CompressedFileTest, FailuresLeaveTheFileWhole) {
  const Bytes damaged = Hex("10 FB 00 00 09 E0 61 62 63 64 FC");
  const std::string damagedPath = Write("damaged.bin", damaged);
  EXPECT_THROW(DecompressFile(damagedPath), DataError);
  EXPECT_EQ(test::ReadBytes(damagedPath), damaged);

  const Bytes oversized(kMaxUncompressedSize + 1, 'x');
  const std::string oversizedPath = Write("big.bin", oversized);
  EXPECT_THROW(CompressFile(oversizedPath), DataError);
  EXPECT_TRUE(test::ReadBytes(oversizedPath) == oversized);
  EXPECT_EQ(platform::FindFiles(dir_.Path().string(), "*").size(), 2u);  // no temporary left
}

// A file held by another program is told apart from a failure while it is
// rewritten, so that a caller can skip it and go on.
TEST_F(CompressedFileTest, AHeldFileRaisesOpenErrorAndIsLeftAlone) {
  const Bytes plain = Random(3000, 41);
  const Bytes compressed = CompressBuffer(plain);
  const std::string plainPath = Write("plain.bin", plain);
  const std::string compressedPath = Write("compressed.bin", compressed);
  {
    platform::File heldPlain =
        platform::File::Open(plainPath, platform::Access::ReadWrite, platform::Share::kExclusive);
    platform::File heldCompressed = platform::File::Open(
        compressedPath, platform::Access::ReadWrite, platform::Share::kExclusive);
    EXPECT_THROW(CompressFile(plainPath), OpenError);
    EXPECT_THROW(DecompressFile(compressedPath), OpenError);
  }
  EXPECT_EQ(test::ReadBytes(plainPath), plain);
  EXPECT_EQ(test::ReadBytes(compressedPath), compressed);
}

}  // namespace
}  // namespace kfs
