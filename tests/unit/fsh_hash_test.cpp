// FSH containers: finding the hash texts, rewriting them, damaged containers,
// and new hash texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "common/Endian.h"
#include "common/Error.h"
#include "common/Random.h"
#include "common/Stream.h"
#include "common/kivoFStypes.h"
#include "formats/kivoCompr.h"
#include "formats/kivoFSHclass.h"
#include "tests/unit/ArchiveFixture.h"

namespace kfs {
namespace {

struct Block {
  uint8_t Code;
  std::vector<uint8_t> Body;
  bool Last = false;
};

std::vector<uint8_t> TextBody(const std::string& text) {
  std::vector<uint8_t> body(4 + text.size() + 1, 0);
  StoreLE32(body.data(), static_cast<uint32_t>(text.size() + 1));
  std::copy(text.begin(), text.end(), body.begin() + 4);
  return body;
}

// One entry whose blocks follow each other; returns the container.
std::vector<uint8_t> BuildFsh(const std::vector<Block>& blocks) {
  std::vector<uint8_t> bytes(24, 0);
  std::copy_n("SHPI", 4, bytes.begin());
  StoreLE32(&bytes[8], 1);
  std::copy_n("img0", 4, bytes.begin() + 16);
  StoreLE32(&bytes[20], 24);
  for (const Block& block : blocks) {
    const uint32_t length = 4 + static_cast<uint32_t>(block.Body.size());
    const uint32_t next = block.Last ? 0 : length;
    bytes.insert(bytes.end(), {block.Code, static_cast<uint8_t>(next),
                               static_cast<uint8_t>(next >> 8), static_cast<uint8_t>(next >> 16)});
    bytes.insert(bytes.end(), block.Body.begin(), block.Body.end());
  }
  return bytes;
}

std::vector<uint8_t> Example(const std::string& text) {
  return BuildFsh({{0x7B, std::vector<uint8_t>(60, 0xAB)}, {0x6F, TextBody(text), true}});
}

TEST(FshTest, FindsTheHashAndRewritesItInPlace) {
  MemoryStream data(Example("x,0x00000001"));
  TkivoFSH fsh;
  fsh.ReadFromStream(data);
  EXPECT_EQ(fsh.Hashes, std::vector<std::string>{"0x00000001"});
  EXPECT_EQ(fsh.HashPositions, std::vector<int64_t>{24 + 64 + 4});
  ASSERT_EQ(fsh.Entries.size(), 1u);
  EXPECT_EQ(fsh.Entries[0].Tag, "img0");
  fsh.WriteHash("0x1234abcd", data);
  EXPECT_EQ(data.Data(), Example("x,0x1234abcd"));
}

TEST(FshTest, ARewrittenTextLosesSpacesAndEmptyFields) {
  MemoryStream data(Example("a b,,\"q,r\",0x00000001"));
  TkivoFSH fsh;
  fsh.ReadFromStream(data);
  EXPECT_EQ(fsh.Hashes, std::vector<std::string>{"0x00000001"});
  fsh.WriteHash("0x1234abcd", data);
  auto expected = Example("a b,,\"q,r\",0x00000001");
  const std::string newText = "ab,\"q,r\",0x1234abcd";
  StoreLE32(&expected[92], static_cast<uint32_t>(newText.size() + 1));
  std::copy(newText.begin(), newText.end(), expected.begin() + 96);
  EXPECT_EQ(data.Data(), expected);
}

// The byte after the text and every byte after the block stay as they were.
TEST(FshTest, ALongerHashIsNotWrittenOverTheNextBytes) {
  test::LogCatcher log;
  const auto original = Example("x,0x1");
  MemoryStream data(original);
  TkivoFSH fsh;
  fsh.FileName = "pic.fsh";
  fsh.Eventer = &log.Eventer;
  fsh.ReadFromStream(data);
  fsh.WriteHash("0x1234abcd", data);
  EXPECT_EQ(data.Data(), original);
  ASSERT_EQ(log.Texts(llWarning).size(), 1u);
  EXPECT_NE(log.Texts(llWarning)[0].find("pic.fsh"), std::string::npos);
}

TEST(FshTest, AnEmptyTextGivesAPositionButNoHash) {
  MemoryStream data(BuildFsh({{0x6F, TextBody(""), true}}));
  TkivoFSH fsh;
  fsh.ReadFromStream(data);
  EXPECT_TRUE(fsh.Hashes.empty());
  EXPECT_EQ(fsh.HashPositions.size(), 1u);
}

TEST(FshTest, ACompressedContainerIsReadThroughItsDecompressedCopy) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  const auto packed = CompressBuffer(Example("x,0x0000abcd"));
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  MemoryStream data(bytes);
  data.Seek(3);
  TkivoFSH fsh;
  fsh.ReadFromStream(data);
  EXPECT_EQ(fsh.Hashes, std::vector<std::string>{"0x0000abcd"});
  EXPECT_EQ(fsh.HashPositions, std::vector<int64_t>{92});
  EXPECT_EQ(data.Position(), 3);
}

TEST(FshTest, DamagedContainersRaiseAndLeaveThePosition) {
  auto pastEnd = Example("x,0x00000001");
  pastEnd[24 + 64 + 1] = 0x40;  // the text block now points far past the end
  auto hugeCount = Example("x,0x00000001");
  StoreLE32(&hugeCount[8], 0x7FFFFFFF);
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
      {{'S', 'H', 'P'}, "Not a FSH file"},
      {std::vector<uint8_t>(40, 'x'), "Not a FSH file"},
      {hugeCount, "Not a FSH file"},
      {pastEnd, "Seeking FSH hash failed"},
  };
  for (const auto& [bytes, message] : cases) {
    std::vector<uint8_t> shifted = {9, 9};
    shifted.insert(shifted.end(), bytes.begin(), bytes.end());
    MemoryStream data(shifted);
    data.Seek(2);
    TkivoFSH fsh;
    try {
      fsh.ReadFromStream(data);
      ADD_FAILURE() << message;
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
    EXPECT_EQ(data.Position(), 2);
    if (message == "Seeking FSH hash failed") {
      EXPECT_EQ(fsh.Hashes, std::vector<std::string>{"0x00000001"});
    }
  }
}

TEST(FshTest, WriteHashDoesNothingWithoutAContainer) {
  MemoryStream data(std::vector<uint8_t>(64, 'x'));
  TkivoFSH fsh;
  EXPECT_THROW(fsh.ReadFromStream(data), DataError);
  fsh.WriteHash("0x1234abcd", data);
  EXPECT_EQ(data.Data(), std::vector<uint8_t>(64, 'x'));
}

// Entries whose chains meet are walked once: hostile directories with many
// entries on one long chain cost no more than the chain.
TEST(FshTest, ChainsThatMeetAreWalkedOnce) {
  auto shared = BuildFsh({{0x6F, TextBody("h,0x00000002"), true}});
  StoreLE32(&shared[8], 2);  // a second entry at the same block
  shared.insert(shared.begin() + 24, {'i', 'm', 'g', '1', 32, 0, 0, 0});
  StoreLE32(&shared[20], 32);
  MemoryStream data(shared);
  TkivoFSH fsh;
  fsh.ReadFromStream(data);
  EXPECT_EQ(fsh.Hashes, std::vector<std::string>{"0x00000002"});
  EXPECT_EQ(fsh.HashPositions.size(), 1u);
}

// A container of two entries; each is one text + hash block. body holds both
// blocks, the first at offset 32; the directory lists the entries whose
// blocks start at these offsets into body, in this order.
std::vector<uint8_t> TwoEntries(const std::vector<uint8_t>& body,
                                const std::array<uint32_t, 2>& blocks) {
  // Sized once and filled: GCC 12 at -O3 takes an insert at the end of a
  // small vector for an overflow (a false -Warray-bounds).
  std::vector<uint8_t> bytes(32 + body.size(), 0);
  std::copy_n("SHPI", 4, bytes.begin());
  StoreLE32(&bytes[8], 2);
  for (size_t i = 0; i < 2; ++i) {
    std::copy_n(i == 0 ? "img0" : "img1", 4, bytes.begin() + 16 + 8 * i);
    StoreLE32(&bytes[20 + 8 * i], 32 + blocks[i]);
  }
  std::copy(body.begin(), body.end(), bytes.begin() + 32);
  return bytes;
}

std::vector<uint8_t> LastTextBlock(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> block(4 + body.size(), 0);
  block[0] = 0x6F;
  std::copy(body.begin(), body.end(), block.begin() + 4);
  return block;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Whatever order the directory lists the entries in, every block is rewritten
// once, and a block lying inside the text of another is rewritten with that
// text only.
TEST(FshTest, RewritesDoNotDependOnTheDirectoryOrder) {
  const auto low = LastTextBlock(TextBody("a,0x00000001"));
  const auto high = LastTextBlock(TextBody("b,0x00000002"));
  const auto side = Joined(low, high);
  const auto sideDone =
      Joined(LastTextBlock(TextBody("a,0x1234abcd")), LastTextBlock(TextBody("b,0x1234abcd")));
  const auto lowSize = static_cast<uint32_t>(low.size());

  // The outer text holds the inner block; its rewrite drops a space and so
  // moves the inner block's length field.
  const auto inner = LastTextBlock(TextBody("ii,0x00000002"));
  const std::string head = "o ,0x00000001,";
  const std::string outerText = head + std::string(inner.begin(), inner.end()) + ",zzzzzzzzzz";
  const auto outer = LastTextBlock(TextBody(outerText));
  auto outerDone = outer;
  const std::string newText =
      "o,0x00000001," + std::string(inner.begin(), inner.end()) + ",0x1234abcd";
  ASSERT_LE(newText.size(), outerText.size());
  StoreLE32(&outerDone[4], static_cast<uint32_t>(newText.size() + 1));
  std::copy(newText.begin(), newText.end(), outerDone.begin() + 8);
  const auto innerAt = static_cast<uint32_t>(8 + head.size());

  const struct {
    std::vector<uint8_t> Body;
    std::array<uint32_t, 2> Blocks;
    std::vector<uint8_t> Expected;
  } cases[] = {
      {side, {0, lowSize}, sideDone},
      {side, {lowSize, 0}, sideDone},
      {outer, {0, innerAt}, outerDone},
      {outer, {innerAt, 0}, outerDone},
  };
  for (const auto& c : cases) {
    MemoryStream data(TwoEntries(c.Body, c.Blocks));
    TkivoFSH fsh;
    fsh.ReadFromStream(data);
    EXPECT_EQ(fsh.HashPositions.size(), 2u);
    fsh.WriteHash("0x1234abcd", data);
    EXPECT_EQ(data.Data(), TwoEntries(c.Expected, c.Blocks)) << c.Blocks[0];
  }
}

TEST(FshTest, NewHashesAreTenCharactersOfLowerHex) {
  SeedRandom();
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string hash = NewFshHash();
    ASSERT_EQ(hash.size(), 10u);
    EXPECT_EQ(hash.substr(0, 2), "0x");
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef", 2), std::string::npos) << hash;
    seen.insert(hash);
  }
  EXPECT_GT(seen.size(), 190u);
}

TEST(FshTest, FieldsSplitAtCommasAndLineBreaksOutsideQuotes) {
  EXPECT_EQ(SplitFshFields("a,,b\r\nc,'d,e'"), (std::vector<std::string>{"a", "b", "c", "'d,e'"}));
  EXPECT_TRUE(SplitFshFields(",,\n").empty());
}

}  // namespace
}  // namespace kfs
