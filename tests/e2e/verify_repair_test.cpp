// "-verify" and "-fix" end to end on small generated file systems: a sound
// one, single planted faults, a FAT that is gone or damaged, an archive that
// cannot be read, a run that fails after it changed an archive, and a file
// system held by another run.
#include <gtest/gtest.h>

#include <functional>

#include "common/Endian.h"
#include "common/StrUtil.h"
#include "common/Stream.h"
#include "formats/kivoBIGdirectory.h"
#include "formats/kivoCompr.h"
#include "formats/kivoFATclass.h"
#include "platform/Files.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/support/FileSystemBuilder.h"

namespace kfs::test {
namespace {

using platform::kPathSep;

// The FAT of the fixture: 100 slots, long entries, in this order:
// 0 a.o, 1 data/x.bin (compressed) in slot 1; 2 b.o, 3 c.bin (compressed) in
// slot 2; 4 d.o in slot 3.
constexpr size_t kFirstFatEntry = 12 + 16 * 100 + 12;
// The entries begin at byte 12 + 1600 + 12 = 1624. The tests write a key at field 0, the size at
// 12 (LE32), the slot at 16 and the compressed flag at 17. For example, PatchFatEntry(2, 12, ...)
// writes at 1624 + 40 + 12 = 1676.
constexpr size_t kFatEntrySize = 20;

// Each test starts from a freshly built "game" file system inside the fixture's work directory and
// changes it in place with the helpers below.
class VerifyRepairTest : public ProgramTest {
 protected:
  // Runs before every test, so no test sees another test's changes to "game".
  void SetUp() override { Build("game/"); }

  // Three archives in slots 1 to 3, holding five entries. Two of them are stored through
  // CompressBuffer, so the damaged-compressed-data checks have data to work on.
  void Build(const std::string& dir) {
    FileSystemBuilder(Dir(dir))
        .Archive(
            1, {{"a.o", SampleBytes(700, 1)}, {"data/x.bin", CompressBuffer(SampleBytes(9000, 2))}})
        .Archive(2, {{"b.o", SampleBytes(300, 3)}, {"c.bin", CompressBuffer(SampleBytes(5000, 4))}})
        .Archive(3, {{"d.o", SampleBytes(400, 5)}})
        .Finish();
  }
  // A trailing "/" stays a trailing separator, so Dir("game/") names the directory itself.
  std::string Dir(const std::string& relative) const {
    return work_.Path().string() + kPathSep + ReplaceAll(relative, "/", std::string(1, kPathSep));
  }
  ProcessResult Verify(const std::string& target = "game") { return Run({"-verify", target}); }

  // Offset of an entry's data in an archive.
  int64_t DataOffset(const std::string& archive, const std::string& name) const {
    // Reads the whole archive into memory and parses only its directory. A name that is not found
    // is recorded as a test failure, and 0 is returned so the test can go on.
    MemoryStream stream(ReadBytes(Dir(archive)));
    for (const TBigEntry& entry : ReadBigDirectory(stream, stream.Size(), archive).Entries)
      if (entry.Name == name) return entry.Offset;
    ADD_FAILURE() << name;
    return 0;
  }
  // Overwrites bytes in place, so the file keeps its length. std::copy does no bounds check, so at
  // plus the patch size must lie within the file.
  void PatchFile(const std::string& relative, size_t at, const Bytes& bytes) const {
    Bytes content = ReadBytes(Dir(relative));
    std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(at));
    WriteBytes(Dir(relative), content);
  }
  // Field offsets are relative to the start of the entry, as listed beside kFatEntrySize.
  void PatchFatEntry(int entry, size_t field, const Bytes& bytes) const {
    PatchFile("game/kivo.fat", kFirstFatEntry + kFatEntrySize * entry + field, bytes);
  }
  // Little-endian, the way the FAT stores sizes and its entry count.
  static Bytes LE32(uint32_t value) {
    Bytes bytes(4);
    StoreLE32(bytes.data(), value);
    return bytes;
  }
};

// A sound file system must exit with 0 and report zero warnings, 3 archives and 5 entries. A
// single archive path is then checked on its own, with its 2 entries.
TEST_F(VerifyRepairTest, ASoundFileSystemAndArchivePass) {
  const ProcessResult result = Verify();
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_NE(Log().find("\r\nWARNINGS: 0\r\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Checked 3 archives, 5 entries, "), std::string::npos) << Log();
  EXPECT_NE(Log().find(" bytes: 0 problems\r\n"), std::string::npos);
  EXPECT_EQ(Verify("game/zdata_01.big").ExitCode, 0);
  EXPECT_NE(Log().find("Checked 1 archives, 2 entries, "), std::string::npos) << Log();
}

// Each fault alone, on a fresh file system: the warning it must give, and how
// many problems are counted in all.
TEST_F(VerifyRepairTest, EachPlantedFaultIsNamedAndFailsTheRun) {
  // plant damages the freshly built file system. problems is the count that must appear in all
  // three places checked below: the WARNINGS line, the summary and the FATAL line.
  struct Case {
    const char* fault;
    std::function<void()> plant;
    std::string warning;
    int problems;
  };
  const std::vector<Case> cases = {
      {"flipped byte in a compressed entry",
       [&] {
         // Five bytes into the stored compressed data, so the archive directory itself stays
         // readable.
         const int64_t at = DataOffset("game/zdata_01.big", "data/x.bin") + 5;
         Bytes bytes = ReadBytes(Dir("game/zdata_01.big"));
         // XOR with 0x55 flips four bits of that byte.
         bytes[at] ^= 0x55;
         WriteBytes(Dir("game/zdata_01.big"), bytes);
       },
       "zdata_01.big: data/x.bin: damaged compressed data (", 1},
      {"truncated archive",
       [&] {
         // Cutting 100 bytes from the end damages the last entry's data. The expected warning
         // names c.bin.
         Bytes bytes = ReadBytes(Dir("game/zdata_02.big"));
         bytes.resize(bytes.size() - 100);
         WriteBytes(Dir("game/zdata_02.big"), bytes);
       },
       "zdata_02.big: c.bin lies outside the archive", 1},
      {"archive directory counts more entries than it holds",
       [&] {
         // Writes the bytes 0,0,0,9 at header offset 8. The expected warning reads this as 9
         // entries while only 1 whole entry follows.
         PatchFile("game/zdata_03.big", 8, {0, 0, 0, 9});
       },
       "zdata_03.big: the directory is damaged: it holds 1 whole entries of the 9", 1},
      {"FAT entry with the wrong size", [&] { PatchFatEntry(2, 12, LE32(301)); },
       "zdata_02.big: b.o: kivo.fat gives the size 301, the archive 300", 1},
      {"FAT entry with the wrong slot", [&] { PatchFatEntry(4, 16, {5}); },
       "zdata_03.big: d.o is at index 0, kivo.fat gives slot 5, index 0", 1},
      {"FAT entry with the wrong compressed flag", [&] { PatchFatEntry(1, 17, {0}); },
       "zdata_01.big: data/x.bin: kivo.fat says not compressed, the archive holds it compressed",
       1},
      {"FAT key that does not match the name",
       [&] {
         // Changes the first two bytes of a.o's key only; its size, slot and flag fields stay
         // intact.
         PatchFatEntry(0, 0, {0x12, 0x34});
       },
       "zdata_01.big: a.o: the key of kivo.fat's entry for slot 1, index 0 does not match", 1},
      {"FAT entry with no file",
       [&] {
         // Goes through the FAT class, so the new entry is stored as a well-formed entry. Index 9
         // does not exist in slot 1. It becomes entry 5, after the five built ones.
         TkivoFAT fat(Dir("game/kivo.fat"), "kivo09");
         fat.Load();
         TFatEntry ghost;
         ghost.Key = FatKey("ghost.o", 20);
         ghost.Index = 9;
         fat.AddEntry(1, ghost);
         fat.Save();
       },
       "kivo.fat: entry 5 (slot 1, index 9) has no file in zdata_01.big", 1},
      {"FAT entry count", [&] { PatchFile("game/kivo.fat", kFirstFatEntry - 4, LE32(4)); },
       "kivo.fat: its entry count says 4, the file holds 5 entries", 1},
      {"FAT that is no FAT", [&] { WriteBytes(Dir("game/kivo.fat"), SampleBytes(3000, 9)); },
       "kivo.fat is not a valid FAT file", 1},
      {"stale .bh",
       [&] { WriteBytes(Dir("game/zdata_03.bh"), ReadBytes(Dir("game/zdata_01.bh"))); },
       "zdata_03.bh does not match zdata_03.big", 1},
      {"missing .bh", [&] { platform::DeleteFile(Dir("game/zdata_02.bh")); },
       "zdata_02.bh is missing", 1},
      {"missing archive", [&] { platform::DeleteFile(Dir("game/zdata_03.big")); },
       "zdata_03.big is missing: kivo.fat lists 1 files in it", 1},
      {"archive that is no archive", [&] { PatchFile("game/zdata_02.big", 0, {'X'}); },
       "Error opening zdata_02.big: ", 1},
      {"file the FAT does not know (its .bh is stale too)",
       [&] {
         // The rewritten archive gains e.o, which the FAT lacks, and it no longer matches the old
         // .bh. That makes 2 problems.
         WriteArchive(Dir("game/zdata_03.big"),
                      {{"d.o", SampleBytes(400, 5)}, {"e.o", SampleBytes(10, 6)}});
       },
       "zdata_03.big: e.o is not in kivo.fat", 2},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Each fault is planted on its own rebuilt file system, so faults never add up across cases.
    std::filesystem::remove_all(Dir("game/"));
    Build("game/");
    c.plant();
    const ProcessResult result = Verify();
    // Exit code 2 is what a run that finds problems must return.
    EXPECT_EQ(result.ExitCode, 2) << c.fault;
    const std::string log = Log();
    EXPECT_NE(log.find(c.warning), std::string::npos) << c.fault << "\n" << log;
    EXPECT_NE(log.find(Format("\r\nWARNINGS: %d\r\n", c.problems)), std::string::npos) << c.fault;
    EXPECT_NE(log.find(Format(": %d problems\r\n", c.problems)), std::string::npos)
        << c.fault << "\n"
        << log;
    EXPECT_NE(log.find(Format("FATAL Verification found %d problems", c.problems)),
              std::string::npos)
        << c.fault;
  }
}

TEST_F(VerifyRepairTest, ADamagedLooseArchiveFails) {
  WriteArchive(Dir("loose.big"), {{"x.bin", CompressBuffer(SampleBytes(4000, 7))}});
  PatchFile("loose.big", static_cast<size_t>(DataOffset("loose.big", "x.bin")) + 2, {0x7F});
  EXPECT_EQ(Verify("loose.big").ExitCode, 2);
  EXPECT_NE(Log().find("loose.big: x.bin: damaged compressed data ("), std::string::npos) << Log();
}

// Whatever happened to the FAT, "-fix" writes the FAT it writes for the
// intact file system, and keeps a damaged file under a name of its own.
TEST_F(VerifyRepairTest, FixRebuildsAMissingOrDamagedFat) {
  // A first fix on the sound file system yields the reference FAT bytes that every later repair
  // must reproduce exactly.
  ASSERT_EQ(Run({"-fix", "game"}).ExitCode, 0);
  const Bytes intact = ReadBytes(Dir("game/kivo.fat"));
  const Bytes truncated(intact.begin(), intact.begin() + 500);
  const Bytes garbage = SampleBytes(3000, 11);
  struct Case {
    const char* damage;
    std::function<void()> apply;
    const char* keptAs;
    Bytes kept;
  };
  // The cases run in order on one directory. Because kivo.fat.damaged already exists after the
  // truncated case, the garbage copy must go to kivo.fat.damaged2.
  const std::vector<Case> cases = {
      {"deleted", [&] { platform::DeleteFile(Dir("game/kivo.fat")); }, nullptr, {}},
      {"truncated", [&] { WriteBytes(Dir("game/kivo.fat"), truncated); }, "kivo.fat.damaged",
       truncated},
      {"garbage", [&] { WriteBytes(Dir("game/kivo.fat"), garbage); }, "kivo.fat.damaged2", garbage},
  };
  for (const Case& c : cases) {
    c.apply();
    const ProcessResult result = Run({"-fix", "game"});
    EXPECT_EQ(result.ExitCode, 0) << c.damage;
    EXPECT_EQ(ReadBytes(Dir("game/kivo.fat")), intact) << c.damage;
    EXPECT_NE(Log().find("A new kivo.fat is built from the 3 archives found"), std::string::npos)
        << c.damage << Log();
    // A deleted FAT leaves nothing to keep, so that case has no keptAs.
    if (c.keptAs) {
      EXPECT_EQ(ReadBytes(Dir("game/") + c.keptAs), c.kept) << c.damage;
      EXPECT_NE(Log().find(std::string("The damaged kivo.fat is kept as ") + c.keptAs),
                std::string::npos);
    }
  }
  // The first damaged copy was never overwritten.
  EXPECT_EQ(ReadBytes(Dir("game/kivo.fat.damaged")), truncated);
  // The rebuilt FAT must also pass a full verification.
  EXPECT_EQ(Verify().ExitCode, 0);
}

// Besides the FAT there is only a 10-byte file of sample bytes. The fix must fail with exit code 2
// and must not create a FAT.
TEST_F(VerifyRepairTest, FixWithoutFatOrArchivesFindsNothing) {
  platform::CreateDirectories(Dir("empty/"));
  WriteBytes(Dir("empty/zdata_1.big"), SampleBytes(10, 1));
  const ProcessResult result = Run({"-fix", "empty"});
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_NE(Log().find("FATAL " + Dir("empty/") + ": kivo.fat not found"), std::string::npos)
      << Log();
  EXPECT_FALSE(platform::FileExists(Dir("empty/kivo.fat")));
}

// An archive that exists but cannot be read keeps its files in the FAT.
TEST_F(VerifyRepairTest, FixKeepsTheEntriesOfAnUnreadableArchive) {
  // The FAT's entries are captured before the archive is damaged, so they can be compared after
  // the fix.
  const TFatEntryAr before = [&] {
    TkivoFAT fat(Dir("game/kivo.fat"), "kivo09");
    fat.Load();
    return fat.Entries();
  }();
  // A wrong first byte keeps the archive present but makes it unreadable.
  PatchFile("game/zdata_02.big", 0, {'X'});
  EXPECT_EQ(Run({"-fix", "game"}).ExitCode, 0);
  EXPECT_NE(Log().find("WARNING zdata_02.big could not be read: its 2 entries are kept as "
                       "kivo.fat had them"),
            std::string::npos)
      << Log();
  TkivoFAT fat(Dir("game/kivo.fat"), "kivo09");
  fat.Load();
  ASSERT_EQ(fat.Entries().size(), before.size());
  // The order is compared too, because the entries are matched index by index.
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(fat.Entries()[i].Key, before[i].Key) << i;
    EXPECT_EQ(fat.Entries()[i].BigNo, before[i].BigNo) << i;
    EXPECT_EQ(fat.Entries()[i].Size, before[i].Size) << i;
  }
}

// The file system's archive changes first; the loose archive fails after it
// (its last entry lies outside the file). The FAT must describe the changed
// archive all the same.
TEST_F(VerifyRepairTest, ARunThatFailsLaterLeavesTheFatInStep) {
  // Removing 200 bytes from the end leaves y.o, the 900-byte last entry, extending past the end of
  // the file.
  WriteArchive(Dir("broken.big"), {{"x.o", SampleBytes(300, 1)}, {"y.o", SampleBytes(900, 2)}});
  Bytes broken = ReadBytes(Dir("broken.big"));
  broken.resize(broken.size() - 200);
  WriteBytes(Dir("broken.big"), broken);
  // The script deletes a.o from the file system first. It then deletes x.o from the broken archive
  // mounted as big01, which is expected to fail.
  WriteText(Dir("script.txt"), "mountfs " + Dir("game/") + "\r\nmountbig " + Dir("broken.big") +
                                   ", big01\r\n-del a.o\r\n-del x.o, big01\r\n");
  const ProcessResult result = Run({"script.txt"});
  EXPECT_NE(result.ExitCode, 0);
  TkivoFAT fat(Dir("game/kivo.fat"), "kivo09");
  fat.Load();
  EXPECT_EQ(fat.FindByName("a.o"), -1);
  // Five entries minus a.o. The FAT must match the changed archive even though the run failed
  // afterwards.
  EXPECT_EQ(fat.Count(), 4u);
  EXPECT_EQ(Verify().ExitCode, 0) << Log();
}

// Another run holds the file system: refused before anything changes.
TEST_F(VerifyRepairTest, ASecondRunOnAHeldFileSystemIsRefused) {
  // Byte copies taken before the lock, to prove that the refused runs changed nothing.
  const Bytes fat = ReadBytes(Dir("game/kivo.fat"));
  const Bytes archive = ReadBytes(Dir("game/zdata_01.big"));
  {
    // The lock is held only inside this block; leaving the block releases it for the last run.
    const platform::DirectoryLock held(Dir("game/"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-del", "game", "a.o"}, {"-fix", "game"}, {"-verify", "game"}}) {
      const ProcessResult result = Run(args);
      EXPECT_NE(result.ExitCode, 0) << args[0];
      // The refusal may be reported in the log or on stderr, so both are searched.
      EXPECT_NE((Log() + result.Stderr).find(" is in use by another process"), std::string::npos)
          << args[0] << Log();
    }
  }
  EXPECT_EQ(ReadBytes(Dir("game/kivo.fat")), fat);
  EXPECT_EQ(ReadBytes(Dir("game/zdata_01.big")), archive);
  // Once the lock is released, the same deletion must succeed.
  EXPECT_EQ(Run({"-del", "game", "a.o"}).ExitCode, 0);
}

}  // namespace
}  // namespace kfs::test
