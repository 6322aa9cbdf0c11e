// Reading BIG archives: layout, lookups, extraction, the ".bh" companion, the
// FAT entry of an archive entry, and damaged or locked archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/Error.h"
#include "common/kivoFStypes.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoCompr.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/ArchiveFixture.h"

namespace kfs {
namespace {

using test::BuildArchive;
using test::Filled;

class BigArchiveTest : public ::testing::Test {
 protected:
  std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "a.big") {
    const std::string path = dir_.File(name);
    test::WriteBytes(path, bytes);
    return path;
  }
  // The log catcher is attached before Open so that messages Open itself logs, such as offset
  // corrections, are caught.
  std::unique_ptr<TkivoBIG> OpenArchive(const std::string& path) {
    auto archive = std::make_unique<TkivoBIG>(path, "kivo09");
    archive->Eventer = &log_.Eventer;
    archive->Open();
    return archive;
  }

  test::TempDir dir_;
  test::LogCatcher log_;
};

TEST_F(BigArchiveTest, NewArchiveIsOneBlockOfHeader) {
  const std::string path = dir_.File("new.big");
  {
    TkivoBIG archive(path, "kivo09");
    archive.CreateEmpty();
    archive.WriteDirectory(true);
  }
  // An empty archive is 256 bytes: BIGF, the total size 256 little-endian (00 01 00 00), a count
  // of 0 and a header length of 16 big-endian, then zeros.
  std::vector<uint8_t> expected(256, 0);
  const uint8_t head[] = {'B', 'I', 'G', 'F', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  std::copy(std::begin(head), std::end(head), expected.begin());
  EXPECT_EQ(test::ReadBytes(path), expected);
}

TEST_F(BigArchiveTest, ReadsDirectoryAndKeepsTheMagicItWasReadWith) {
  // Both magics are accepted. Writing the directory back unchanged must reproduce the file byte
  // for byte, magic included.
  for (const char* magic : {"BIGF", "BIG4"}) {
    const auto bytes = BuildArchive({{"data/x.bin", Filled(300, 1)}, {"y", Filled(10, 2)}}, magic);
    const std::string path = Write(bytes);
    auto archive = OpenArchive(path);
    ASSERT_EQ(archive->Count(), 2u);
    EXPECT_EQ(archive->Entries()[0].Name, "data/x.bin");
    // The directory of 16 + 19 + 10 = 45 bytes rounds up to 256. The 300 bytes of x.bin fill 256
    // to 768, so y starts at 768.
    EXPECT_EQ(archive->Entries()[0].Offset, 256);
    EXPECT_EQ(archive->Entries()[1].Offset, 768);
    EXPECT_EQ(archive->Entries()[1].Size, 10);
    archive->WriteDirectory(false);
    archive.reset();
    EXPECT_EQ(test::ReadBytes(path), bytes) << magic;
  }
}

TEST_F(BigArchiveTest, ZeroOffsetsAreRepairedFromTheLastEntryBackwards) {
  // A hand-made archive of 0x900 bytes with three 11-byte records (offset, size, two-letter name,
  // terminator). All sizes are zero and only aa has an offset.
  std::vector<uint8_t> bytes(0x900, 0);
  const uint8_t head[] = {'B', 'I', 'G', 'F', 0, 9, 0, 0, 0, 0, 0, 3, 0, 0, 0, 16 + 3 * 11};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  size_t pos = 16;
  for (const char* name : {"aa", "bb", "cc"}) {
    StoreBE32(&bytes[pos], std::string(name) == "aa" ? 0x800 : 0);
    std::copy(name, name + 2, bytes.begin() + static_cast<std::ptrdiff_t>(pos + 8));
    pos += 11;
  }
  auto archive = OpenArchive(Write(bytes));
  // cc, the last entry, takes 0x900, where the archive ends, and bb then takes cc's new offset.
  // aa's nonzero offset is kept. The logged order, cc before bb, shows the backward pass.
  EXPECT_EQ(archive->Entries()[0].Offset, 0x800);
  EXPECT_EQ(archive->Entries()[1].Offset, 0x900);
  EXPECT_EQ(archive->Entries()[2].Offset, 0x900);
  const std::string path = dir_.File("a.big");
  EXPECT_EQ(log_.Texts(llDetail),
            (std::vector<std::string>{"File offset corrected for cc in " + path,
                                      "File offset corrected for bb in " + path}));
}

TEST_F(BigArchiveTest, FindEntryUnescapesAndRespectsCaseAndTakesTheFirstOfEqualNames) {
  auto archive = OpenArchive(Write(BuildArchive({{"data/x.bin", Filled(5, 1)},
                                                 {"dup", Filled(5, 2)},
                                                 {"dup", Filled(5, 3)},
                                                 {"c:\\w", {}}})));
  // Escaped forms such as [slash], [colon] and [backslash] become their characters before the
  // comparison, which is case-sensitive. Of the two dup entries, index 1, the first, is found.
  EXPECT_EQ(archive->FindEntry("data[slash]x.bin"), 0);
  EXPECT_EQ(archive->FindEntry("data/x.bin"), 0);
  EXPECT_EQ(archive->FindEntry("DATA/x.bin"), -1);
  EXPECT_EQ(archive->FindEntry("dup"), 1);
  EXPECT_EQ(archive->FindEntry("c[colon][backslash]w"), 3);
  EXPECT_EQ(archive->FindEntry("missing"), -1);
}

TEST_F(BigArchiveTest, ExtractsUnderTheEscapedNameOrTheGivenOne) {
  const auto compressed = CompressBuffer(Filled(1000, 9));
  auto archive = OpenArchive(
      Write(BuildArchive({{"data/x.bin", Filled(300, 1)}, {"empty", {}}, {"packed", compressed}})));
  // ExtractAll with false writes the stored bytes as they are, so the packed entry comes out still
  // compressed, under its escaped name.
  const std::string out = dir_.Path().string();
  archive->ExtractAll(out, false);
  EXPECT_EQ(test::ReadBytes(dir_.File("data[slash]x.bin")), Filled(300, 1));
  EXPECT_TRUE(test::ReadBytes(dir_.File("empty")).empty());
  EXPECT_EQ(test::ReadBytes(dir_.File("packed")), compressed);

  // With true and a given name, the entry is decompressed and written under that name instead.
  archive->ExtractEntry(2, out, true, "unpacked.bin");
  EXPECT_EQ(test::ReadBytes(dir_.File("unpacked.bin")), Filled(1000, 9));
}

TEST_F(BigArchiveTest, UnsafeNamesAreExtractedUnderSafeStandInsInsideTheTarget) {
  struct Case {
    const char* entry;
    const char* file;  // the name it is written under
  };
  const std::vector<Case> cases = {
      {"..", "[dot][dot]"},   {".", "[dot]"},
      {"", "[empty]"},        {"../up", "..[slash]up"},  // escaped already: no separator left
#ifdef _WIN32
      {"nul", "_nul"},        {"Com1.txt", "_Com1.txt"},
      {"name.", "name[dot]"}, {"name ", "name[blank]"},
#else
      {"nul", "nul"},       {"name.", "name."},
#endif
  };
  std::vector<test::FixtureEntry> entries;
  for (size_t i = 0; i < cases.size(); ++i)
    entries.push_back({cases[i].entry, Filled(7, static_cast<uint8_t>(i + 1))});
  auto archive = OpenArchive(Write(BuildArchive(entries)));
  const std::string out = dir_.File("out");
  platform::CreateDirectories(out);
  archive->ExtractAll(out, false);

  // Counts the cases that need a warning: every name that changes, except ../up, whose only change
  // is the escaping of its separator. That gives 3 warnings off Windows and 7 on it.
  size_t renamed = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string file = out + platform::kPathSep + cases[i].file;
    EXPECT_EQ(test::ReadBytes(file), Filled(7, static_cast<uint8_t>(i + 1))) << cases[i].entry;
    renamed += std::string(cases[i].entry) != cases[i].file && i != 3;
  }
  EXPECT_EQ(log_.Texts(llWarning).size(), renamed);
  EXPECT_EQ(log_.Texts(llWarning).front(),
            "Entry '..' of " + dir_.File("a.big") +
                " is not a safe file name: extracted as '[dot][dot]'");
  // ../up must not have escaped the target into the directory above it.
  EXPECT_FALSE(platform::FileExists(dir_.File("up")));
}

TEST_F(BigArchiveTest, BhFileRepeatsOffsetsAndSizes) {
  auto archive =
      OpenArchive(Write(BuildArchive({{"a", Filled(1, 1)}, {"b", Filled(300, 2)}, {"c", {}}})));
  const std::string bh = dir_.File("a.bh");
  archive->WriteBhFile(bh);
  const auto bytes = test::ReadBytes(bh);
  // The .bh file is a 16-byte header plus one 8-byte offset and size pair per entry, without
  // names: 16 + 3 * 8 = 40. a's offset 256 sits at byte 16 and b's size 300 at byte 28.
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "BINF");
  EXPECT_EQ(LoadLE32(&bytes[4]), 40u);
  EXPECT_EQ(LoadBE32(&bytes[8]), 3u);
  EXPECT_EQ(LoadBE32(&bytes[12]), 40u);
  EXPECT_EQ(LoadBE32(&bytes[16]), 256u);
  EXPECT_EQ(LoadBE32(&bytes[28]), 300u);
}

TEST_F(BigArchiveTest, FatEntryTakesTheSizeFromACompressionHeader) {
  std::vector<uint8_t> packed = {0x10, 0xFB, 0x01, 0x23, 0x45, 0xAA};
  // four's size field is cut short by the entry's end; the byte after it
  // belongs to plain and is not read.
  auto archive = OpenArchive(Write(BuildArchive({{"packed", packed},
                                                 {"tiny", {0x10, 0xFB, 0x01}},
                                                 {"four", {0x10, 0xFB, 0x01, 0x23}},
                                                 {"plain", Filled(77, 1)}})));
  const TFatEntry entry = archive->MakeFatEntry(0);
  // 0x10 0xFB followed by 01 23 45 declares 0x012345 = 74565 bytes, which MakeFatEntry reports as
  // the size.
  EXPECT_EQ(entry.Size, 74565);
  EXPECT_EQ(entry.Compressed, 1);
  EXPECT_EQ(entry.Index, 0);
  EXPECT_EQ(entry.Key, FatKey("packed", 20));
  // tiny has no room for any size byte, so it counts as plain with its stored length of 3.
  EXPECT_EQ(archive->MakeFatEntry(1).Compressed, 0);
  EXPECT_EQ(archive->MakeFatEntry(1).Size, 3);
  // four keeps its two size bytes 01 23, and the missing last byte is taken as zero, giving
  // 0x012300.
  EXPECT_EQ(archive->MakeFatEntry(2).Compressed, 1);
  EXPECT_EQ(archive->MakeFatEntry(2).Size, 0x012300);
  EXPECT_EQ(archive->MakeFatEntry(3).Size, 77);
}

TEST_F(BigArchiveTest, ArchivesThatAreNoBigArchivesAreRefused) {
  // Inputs that are too short, have no magic, or hold a BIGF header cut off at 11 of its 16 bytes
  // must each raise DataError with this exact text.
  for (const auto& bytes : {std::vector<uint8_t>{'B', 'I', 'G'}, std::vector<uint8_t>(300, 'x'),
                            std::vector<uint8_t>{'B', 'I', 'G', 'F', 0, 0, 0, 0, 0, 0, 0}}) {
    const std::string path = Write(bytes);
    TkivoBIG archive(path, "kivo09");
    try {
      archive.Open();
      ADD_FAILURE() << "opened";
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()), path + " is not a regular .big file");
    }
  }
}

// Damaged directories open as far as their bytes go, and never make more
// entries than the block holds.
TEST_F(BigArchiveTest, DamagedDirectoriesStopAtTheirBlock) {
  auto bytes = BuildArchive({{"first", Filled(10, 1)}, {"second", Filled(10, 2)}});
  StoreBE32(&bytes[8], 0x7FFFFFFF);  // count far beyond the block
  auto archive = OpenArchive(Write(bytes));
  // Reading stops where the directory block ends, so the huge count still yields only the two real
  // records.
  EXPECT_EQ(archive->Count(), 2u);

  bytes = BuildArchive({{"first", Filled(10, 1)}, {"second", Filled(10, 2)}});
  StoreBE32(&bytes[12], 16 + 14 + 8);  // header length cuts the second record after its size
  archive = OpenArchive(Write(bytes, "cut.big"));
  // The first record ends at byte 30, which leaves the second its offset and size but no name. It
  // opens with an empty name and size 10.
  ASSERT_EQ(archive->Count(), 2u);
  EXPECT_EQ(archive->Entries()[1].Name, "");
  EXPECT_EQ(archive->Entries()[1].Size, 10);

  bytes = BuildArchive({{"only", Filled(10, 1)}});
  StoreBE32(&bytes[12], 0xFFFFFFF0);  // header length far past the end of the file
  archive = OpenArchive(Write(bytes, "long.big"));
  EXPECT_EQ(archive->Count(), 1u);
}

TEST_F(BigArchiveTest, EntriesOutsideTheFileAreNeverRead) {
  auto bytes = BuildArchive({{"good", Filled(10, 1)}, {"bad", Filled(10, 2)}});
  // Byte 33 is the size field of bad, because good's record is 4 + 9 = 13 bytes from byte 16. The
  // archive ends at 768, so 512 + 0x10000 lies past it.
  StoreBE32(&bytes[16 + 13 + 4], 0x10000);  // size of "bad" runs past the end
  const std::string path = Write(bytes);
  auto archive = OpenArchive(path);
  const std::string message = "Entry bad lies outside the archive " + path;
  const std::string out = dir_.Path().string();
  // Extraction, the FAT entry, seeking and Rebuild must each refuse the entry with the same
  // DataError.
  const std::vector<std::function<void()>> reads = {
      [&] { archive->ExtractEntry(1, out, false, "x"); }, [&] { archive->MakeFatEntry(1); },
      [&] { archive->SeekEntry(1); }, [&] { archive->Rebuild(); }};
  for (const auto& read : reads) {
    try {
      read();
      ADD_FAILURE() << "read an entry outside the file";
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
  // The refused calls wrote nothing, and the archive stays usable for its sound entry.
  EXPECT_FALSE(platform::FileExists(dir_.File("x")));
  EXPECT_EQ(test::ReadBytes(path), bytes);
  archive->ExtractEntry(0, out, false, "");
  EXPECT_EQ(test::ReadBytes(dir_.File("good")), Filled(10, 1));
}

// An open archive holds its file. A second object's Open fails with the path in its message until
// the first object is destroyed.
TEST_F(BigArchiveTest, AnArchiveInUseCannotBeOpenedByAnotherObject) {
  const std::string path = Write(BuildArchive({{"a", Filled(10, 1)}}));
  auto first = OpenArchive(path);
  TkivoBIG second(path, "kivo09");
  try {
    second.Open();
    ADD_FAILURE() << "opened twice";
  } catch (const KfsError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
  first.reset();
  EXPECT_NO_THROW(second.Open());
}

TEST_F(BigArchiveTest, ACompressedArchiveIsOpenedPlainAndCompressedAgainOnClose) {
  const auto plain = BuildArchive({{"a", Filled(100, 1)}});
  const std::string path = Write(CompressBuffer(plain));
  auto archive = OpenArchive(path);
  // Open decompresses the whole file on disk, so the file holds the plain archive while it is
  // open. Closing compresses it again.
  EXPECT_TRUE(archive->WasCompressed());
  EXPECT_EQ(archive->Entries()[0].Size, 100);
  EXPECT_EQ(test::ReadBytes(path), plain);
  archive.reset();
  EXPECT_TRUE(IsCompressedFile(path));
  EXPECT_EQ(DecompressBuffer(test::ReadBytes(path)), plain);
}

}  // namespace
}  // namespace kfs
