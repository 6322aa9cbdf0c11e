// The FAT: name keys, layouts, creation, loading damaged files, archive names
// that lead elsewhere, and what the layouts cannot store.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Endian.h"
#include "common/Error.h"
#include "common/kivoFStypes.h"
#include "formats/kivoFATclass.h"
#include "formats/kivoint.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/ArchiveFixture.h"

namespace kfs {
namespace {

// NameHashHigh("a") is 227, or 0xE3, so the 20-byte key puts it above the low hash: 0xE3 << 32 |
// 0x093ED963 = 0xE3093ED963. The 12-byte key is the low hash alone. FatEntrySize matches the game
// name with case respected: "KIVO08demo" gets 20, not 12.
TEST(FatKeyTest, HashesAndKeysOfKnownNames) {
  EXPECT_EQ(NameHashLow(""), 0x47B8A2u);
  EXPECT_EQ(NameHashHigh(""), 226u);
  EXPECT_EQ(NameHashLow("a"), 0x093ED963u);
  EXPECT_EQ(NameHashHigh("a"), 227u);
  EXPECT_EQ(NameHashLow("data/bescene.cs"), 0xB775AF04u);
  EXPECT_EQ(NameHashHigh("data/bescene.cs"), 228u);
  EXPECT_EQ(FatKey("a", 20), 0xE3093ED963LL);
  EXPECT_EQ(FatKey("a", 12), 0x093ED963LL);
  EXPECT_EQ(FatEntrySize("kivo08demo"), 12u);
  EXPECT_EQ(FatEntrySize("KIVO08demo"), 20u);
  EXPECT_EQ(FatEntrySize("kivo09"), 20u);
}

// Paths under the pc/obj/compressed build tree get the key of their game path. MapBuildPath leaves
// a path it does not map as it is, and the lower-case drive with the KIVO tree is one such path.
TEST(FatKeyTest, BuildPathsAreKeyedUnderTheirGamePaths) {
  EXPECT_EQ(FatKey("D:/KIVO/pc/obj/compressed/bescene.cs", 20), FatKey("data/bescene.cs", 20));
  EXPECT_EQ(FatKey("C:/KIVO/pc/obj/compressed/script.bin", 20),
            FatKey("data/cmn/be/script.bin", 20));
  EXPECT_EQ(FatKey("d:/cl2/pc/obj/compressed/fescene.cs", 12), FatKey("data/fescene.cs", 12));
  EXPECT_EQ(MapBuildPath("C:/other.cs"), "C:/other.cs");
  EXPECT_EQ(MapBuildPath("d:/KIVO/pc/obj/compressed/bescene.cs"),
            "d:/KIVO/pc/obj/compressed/bescene.cs");
}

// A FAT file with the given names, entry size, count field and entry bytes.
std::vector<uint8_t> BuildFat(const std::vector<std::string>& names, uint32_t entrySize,
                              uint32_t countField, const std::vector<uint8_t>& entryBytes) {
  // Header: "BFAT", four zero bytes, then the slot count at offset 8, followed by one 16-byte
  // zero-padded name field per slot.
  std::vector<uint8_t> bytes(12, 0);
  std::copy_n("BFAT", 4, bytes.begin());
  StoreLE32(&bytes[8], static_cast<uint32_t>(names.size()));
  for (const std::string& name : names) {
    std::vector<uint8_t> field(16, 0);
    std::copy(name.begin(), name.end(), field.begin());
    bytes.insert(bytes.end(), field.begin(), field.end());
  }
  // Second header after the names: a 0xFFFFFFFF marker, the entry size and the stored count. The
  // entry bytes follow, and a closing 0xFFFFFFFF ends the file.
  const size_t second = bytes.size();
  bytes.resize(second + 12);
  StoreLE32(&bytes[second], 0xFFFFFFFF);
  StoreLE32(&bytes[second + 4], entrySize);
  StoreLE32(&bytes[second + 8], countField);
  bytes.insert(bytes.end(), entryBytes.begin(), entryBytes.end());
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  return bytes;
}

class FatTest : public ::testing::Test {
 protected:
  std::unique_ptr<TkivoFAT> Load(const std::vector<uint8_t>& bytes,
                                 const std::string& game = "kivo09") {
    test::WriteBytes(path_, bytes);
    // Each load writes the bytes to path_ first, so a later ReadBytes shows what Save wrote over
    // them.
    auto fat = std::make_unique<TkivoFAT>(path_, game);
    fat->Eventer = &log_.Eventer;
    fat->Load();
    return fat;
  }

  // dir_ is declared before path_ because path_ is initialised from dir_.File.
  test::TempDir dir_;
  test::LogCatcher log_;
  std::string path_ = dir_.File("kivo.fat");
};

TEST_F(FatTest, NewFatsHaveAHundredSlotsAndTheGamesEntrySize) {
  for (const auto& [game, entrySize] : {std::pair{"kivo08demo", 12u}, std::pair{"kivo09", 20u}}) {
    TkivoFAT fat(path_, game);
    fat.CreateNew();
    const auto bytes = test::ReadBytes(path_);
    // 12 header bytes, plus 100 slots of 16 bytes, plus 12 second-header bytes, plus the 4-byte
    // end marker: 12 + 1600 + 12 + 4 = 1628. So the second header starts at 1612 and, with no
    // entries, the marker sits at 1624.
    ASSERT_EQ(bytes.size(), 1628u);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 28),
              std::string("zdata_00.big\0\0\0\0", 16));
    EXPECT_EQ(LoadLE32(&bytes[1612]), 0xFFFFFFFFu);
    EXPECT_EQ(LoadLE32(&bytes[1616]), entrySize);
    EXPECT_EQ(LoadLE32(&bytes[1620]), 0u);
    EXPECT_EQ(LoadLE32(&bytes[1624]), 0xFFFFFFFFu);
    auto loaded = Load(bytes, game);
    EXPECT_EQ(loaded->SlotCount(), 100u);
    EXPECT_EQ(loaded->ArchiveNames()[99], "zdata_99.big");
  }
}

TEST_F(FatTest, BothLayoutsRoundTrip) {
  for (const char* game : {"kivo08demo", "kivo09"}) {
    TkivoFAT fat(path_, game);
    fat.CreateNew();
    TFatEntry entry;
    entry.Key = FatKey("data/x.bin", FatEntrySize(game));
    entry.Index = 7;
    entry.Size = 123456;
    entry.Compressed = 1;
    // Archive 5, which the 12-byte layout packs with the compressed flag into byte 7 of the first
    // entry; entries start at offset 1624.
    fat.AddEntry(5, entry);
    fat.Save();
    const auto bytes = test::ReadBytes(path_);
    if (FatEntrySize(game) == 12) {
      EXPECT_EQ(bytes[1624 + 7], 0x85);
    }
    auto loaded = Load(bytes, game);
    ASSERT_EQ(loaded->Count(), 1u);
    const TFatEntry& back = loaded->Entries()[0];
    EXPECT_EQ(back.Key, entry.Key);
    EXPECT_EQ(back.Index, 7);
    EXPECT_EQ(back.Size, 123456);
    EXPECT_EQ(back.BigNo, 5);
    EXPECT_EQ(back.Compressed, 1);
    EXPECT_EQ(loaded->FindByName("data/x.bin"), 0);
    EXPECT_EQ(loaded->FindByBigAndIndex(5, 7), 0);
    EXPECT_EQ(loaded->FindByBigAndIndex(5, 8), -1);
    loaded->Save();
    // Loading and saving again must reproduce the file byte for byte in both layouts.
    EXPECT_EQ(test::ReadBytes(path_), bytes) << game;
  }
}

TEST_F(FatTest, LookupsFindTheFirstMatchAndFollowClearAndAdd) {
  TkivoFAT fat(path_, "kivo09");
  EXPECT_EQ(fat.FindByName("a"), -1);
  TFatEntry entry;
  entry.Key = FatKey("a", 20);
  entry.Index = 1;
  fat.AddEntry(2, entry);
  // Both entries share one key, so FindByName gives the first one (0), and only the archive number
  // tells them apart for FindByBigAndIndex.
  fat.AddEntry(3, entry);
  EXPECT_EQ(fat.FindByName("a"), 0);
  EXPECT_EQ(fat.FindByBigAndIndex(3, 1), 1);
  fat.Clear();
  EXPECT_EQ(fat.FindByName("a"), -1);
  fat.AddEntry(4, entry);
  EXPECT_EQ(fat.FindByName("a"), 0);
  EXPECT_EQ(fat.Entries()[0].BigNo, 4);
  // Archive numbers must be below 256; AddEntry throws at once rather than at Save.
  EXPECT_THROW(fat.AddEntry(256, entry), KfsError);
}

// The entries the file holds count, whether the stored number is too small or
// too large; the next Save writes the repaired number.
TEST_F(FatTest, ACountThatDisagreesWithTheFileIsRepairedEitherWay) {
  for (const uint32_t stored : {10u, 13u, 1000000u, 0xFFFFFFFFu}) {
    log_.Lines.clear();
    // Twelve 20-byte entries are present whatever the count field says, and 10 and 13 test a near
    // miss on either side.
    auto fat = Load(BuildFat({"zdata_00.big"}, 20, stored, std::vector<uint8_t>(12 * 20, 0)));
    EXPECT_EQ(fat->Count(), 12u) << stored;
    EXPECT_EQ(fat->StoredCount(), stored);
    EXPECT_EQ(log_.Texts(llDetail), std::vector<std::string>{"FAT is slightly damaged... fixing"});
    fat->Save();
    log_.Lines.clear();
    // After the save the count field reads 12 and a fresh load logs no repair.
    EXPECT_EQ(Load(test::ReadBytes(path_))->StoredCount(), 12u);
    EXPECT_TRUE(log_.Texts(llDetail).empty());
  }
}

TEST_F(FatTest, FilesTheFatCannotDescribeAreRefused) {
  std::vector<uint8_t> hugeSlots = BuildFat({"a.big"}, 20, 0, {});
  StoreLE32(&hugeSlots[8], 0x10000000);
  // In order: too short for a header, no "BFAT" tag, a slot count far beyond the file, an entry
  // size of neither 12 nor 20, and an entry size of zero.
  const std::vector<std::vector<uint8_t>> cases = {
      {'B', 'F', 'A'},
      std::vector<uint8_t>(100, 'x'),
      hugeSlots,
      BuildFat({"a.big"}, 16, 1, std::vector<uint8_t>(16, 0)),
      BuildFat({"a.big"}, 0, 0, {}),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    try {
      Load(cases[i]);
      ADD_FAILURE() << "case " << i << " loaded";
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()), path_ + " is not a valid FAT file") << i;
    }
  }
}

TEST_F(FatTest, ArchiveNamesLeadingElsewhereAreNeverOffered) {
  const std::vector<std::string> names = {"zdata_00.big", "/etc/x.big", "\\x.big",  "C:x.big",
                                          "../up.big",    "a/../b.big", "a\\..\\b", "ok/sub.big"};
  auto fat = Load(BuildFat(names, 20, 0, {}));
  // Absolute, backslash-rooted, drive-relative and parent-climbing names become empty strings, so
  // six of the eight slots are blanked. A plain subdirectory name is kept.
  EXPECT_EQ(fat->ArchiveNames(),
            (std::vector<std::string>{"zdata_00.big", "", "", "", "", "", "", "ok/sub.big"}));
  EXPECT_EQ(log_.Texts(llWarning).size(), 6u);
  EXPECT_NE(log_.Texts(llWarning)[0].find("/etc/x.big"), std::string::npos);
  const auto before = test::ReadBytes(path_);
  // Blanked names are only hidden from ArchiveNames: Save writes the stored fields back unchanged.
  fat->Save();
  EXPECT_EQ(test::ReadBytes(path_), before);
}

TEST_F(FatTest, NamesAreTrimmedOfZerosBlanksAndControls) {
  // The 10-byte name starts with a zero byte, so trimming must look past it rather than stop at
  // the first zero.
  auto fat = Load(BuildFat({std::string("\0 \tz.big \x01", 10)}, 20, 0, {}));
  EXPECT_EQ(fat->ArchiveNames()[0], "z.big");
}

// Refused before anything is written: the old FAT stays whole.
TEST_F(FatTest, WhatTheLayoutCannotStoreIsRefused) {
  auto shortFat = Load(BuildFat({"zdata_00.big"}, 12, 0, {}), "kivo08demo");
  const auto before = test::ReadBytes(path_);
  TFatEntry entry;
  entry.Index = 65536;
  // Index 65536 does not fit the 12-byte layout, and archive 128 fails the same way below. The
  // 20-byte layout accepts archive 200.
  shortFat->AddEntry(0, entry);
  EXPECT_THROW(shortFat->Save(), KfsError);
  shortFat->Clear();
  entry.Index = 0;
  shortFat->AddEntry(128, entry);
  EXPECT_THROW(shortFat->Save(), KfsError);
  EXPECT_EQ(test::ReadBytes(path_), before);

  auto longFat = Load(BuildFat({"zdata_00.big"}, 20, 0, {}));
  longFat->AddEntry(200, entry);
  EXPECT_NO_THROW(longFat->Save());

  // A name of exactly 16 bytes fills its field with no zero after it and still saves.
  auto named = Load(BuildFat({"sixteen_bytes.bg"}, 20, 0, {}));
  EXPECT_NO_THROW(named->Save());
}

}  // namespace
}  // namespace kfs
