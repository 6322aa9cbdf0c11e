// Script runs end to end: a generated game file system changed by scripts,
// checked in its archives, FAT and ".bh" files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/Endian.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoCompr.h"
#include "formats/kivoFATclass.h"
#include "platform/Files.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/support/FileSystemBuilder.h"

namespace kfs::test {
namespace {

using platform::kPathSep;

// Each test builds a game file system under game/ and loose mod files under mods/, runs a script
// over them, and inspects the outcome through the archive and FAT readers and the raw .bh bytes.
class EngineRunTest : public ProgramTest {
 protected:
  // Both paths end in the separator so names can be appended directly; only the mods directory is
  // created here, while each test builds the file system with FileSystemBuilder.
  EngineRunTest() : fs_(File("game") + kPathSep), mods_(File("mods") + kPathSep) {
    platform::CreateDirectories(mods_);
  }

  // Writes the script to script.txt, overwriting any earlier one, and runs the program with that
  // file as its only argument.
  ProcessResult RunScript(const std::string& text) {
    WriteText(File("script.txt"), text);
    return Run({"script.txt"});
  }
  // Puts a file into the mods directory under the given name, which may carry "[slash]" for a
  // directory part.
  void Mod(const std::string& name, const Bytes& data) { WriteBytes(mods_ + name, data); }

  struct Archive {
    std::vector<TBigEntry> entries;
    Bytes bytes;
    // Cuts an entry's stored bytes out of the whole archive by its Offset and Size; an unknown
    // name records a non-fatal failure and yields an empty buffer, so the test goes on.
    Bytes Data(const std::string& name) const {
      for (const TBigEntry& e : entries)
        if (e.Name == name)
          return Bytes(bytes.begin() + e.Offset, bytes.begin() + e.Offset + e.Size);
      ADD_FAILURE() << name << " not in archive";
      return {};
    }
  };
  Archive ReadArchive(const std::string& path) const {
    Archive result;
    {
      TkivoBIG archive(path, "kivo09");
      archive.Open();
      result.entries = archive.Entries();
    }
    result.bytes = ReadBytes(path);
    return result;
  }
  // Loads kivo.fat of the game file system as a KIVO 09 FAT.
  TkivoFAT ReadFat() const {
    TkivoFAT fat(fs_ + "kivo.fat", "kivo09");
    fat.Load();
    return fat;
  }
  // Any name in the working directory that starts with "~" counts as a temporary file.
  std::vector<std::string> LeftoverTempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work_.Path()))
      if (entry.path().filename().string().starts_with("~")) names.push_back(entry.path().string());
    return names;
  }

  std::string fs_;
  std::string mods_;
};

// "*|c" compresses every added file, and the mod named data[slash]y.bin shows up in the archive as
// data/y.bin.
TEST_F(EngineRunTest, AddsCompressedFilesAndRebuildsFatAndBhFiles) {
  FileSystemBuilder(fs_).Archive(2, {{"old/a.o", SampleBytes(700, 1)}}).Finish();
  Mod("x.bin", SampleBytes(5000, 2));
  Mod("data[slash]y.bin", SampleBytes(300, 3));
  const ProcessResult result = RunScript("mountfs " + fs_ + "\n-a *|c, " + mods_ + "*.bin\n");
  EXPECT_EQ(result.ExitCode, 0) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("     (*|c SPLIT: *-c)\r\n"), std::string::npos);
  EXPECT_NE(log.find("Processing zdata_02.big\r\n"), std::string::npos);
  EXPECT_NE(log.find("WARNINGS: 0\r\n"), std::string::npos) << log;

  const Archive archive = ReadArchive(fs_ + "zdata_02.big");
  ASSERT_EQ(archive.entries.size(), 3u);
  EXPECT_EQ(archive.Data("x.bin"), CompressBuffer(SampleBytes(5000, 2)));
  EXPECT_EQ(archive.Data("data/y.bin"), CompressBuffer(SampleBytes(300, 3)));
  // Every entry starts on a multiple of 256.
  for (const TBigEntry& entry : archive.entries) EXPECT_EQ(entry.Offset % 256, 0) << entry.Name;

  const TkivoFAT fat = ReadFat();
  ASSERT_EQ(fat.Count(), 3u);
  // The FAT lists the entries in archive order: entry i is keyed by FatKey of the i-th archive
  // name and points at slot 2, position i.
  for (int32_t i = 0; i < 3; ++i) {
    const TFatEntry& entry = fat.Entries()[i];
    const std::string& name = archive.entries[i].Name;
    EXPECT_EQ(entry.Key, FatKey(name, 20)) << name;
    EXPECT_EQ(entry.BigNo, 2);
    EXPECT_EQ(entry.Index, i);
  }
  // The order of the two new files is not fixed, hence the sums: the FAT holds their uncompressed
  // sizes, 5000 + 300 = 5300, and both carry the compressed flag, 1 + 1 = 2.
  EXPECT_EQ(fat.Entries()[1].Size + fat.Entries()[2].Size, 5300);
  EXPECT_EQ(fat.Entries()[1].Compressed + fat.Entries()[2].Compressed, 2);

  const Bytes bh = ReadBytes(fs_ + "zdata_02.bh");
  // A .bh file is a 16-byte header followed by 8 bytes per entry, here 16 + 8 * 3 = 40 bytes.
  ASSERT_EQ(bh.size(), 16u + 8 * 3);
  // The header holds the entry count as a big-endian value at byte 8; each entry record holds its
  // offset and then its size, both big-endian.
  EXPECT_EQ(LoadBE32(&bh[8]), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(LoadBE32(&bh[16 + 8 * i]), archive.entries[i].Offset);
    EXPECT_EQ(LoadBE32(&bh[20 + 8 * i]), archive.entries[i].Size);
  }
  EXPECT_TRUE(LeftoverTempFiles().empty());
}

// a.o shrinks from 1000 to 900 bytes and is replaced in place, while b.o grows from 300 to 2000
// bytes and forces a rewrite. The export stands before the replacement in the script and must
// still get the original a.o.
TEST_F(EngineRunTest, ReplacesInPlaceOrByRewriteExtractsOldContentAndDeletes) {
  FileSystemBuilder(fs_)
      .Archive(1, {{"a.o", SampleBytes(1000, 1)},
                   {"b.o", SampleBytes(300, 2)},
                   {"c.o", SampleBytes(50, 3)}})
      .Finish();
  Mod("a.o", SampleBytes(900, 4));   // fits its slot
  Mod("b.o", SampleBytes(2000, 5));  // does not
  const std::string out = File("out") + kPathSep;
  platform::CreateDirectories(out);
  // "?.o" matches only the one-letter mod names a.o and b.o, so the replacement touches no other
  // entry.
  const ProcessResult result = RunScript("mountfs " + fs_ + "\n-e a.o, " + out + "old_a.o\n-r *, " +
                                         mods_ + "?.o\n-del c.*\n");
  EXPECT_EQ(result.ExitCode, 0);
  const std::string log = Log();
  EXPECT_NE(log.find("  In-BIG replacing: a.o"), std::string::npos) << log;
  EXPECT_NE(log.find("  Replacing: b.o"), std::string::npos);
  EXPECT_NE(log.find("  Deleting: c.o"), std::string::npos);
  EXPECT_EQ(ReadBytes(out + "old_a.o"), SampleBytes(1000, 1));
  const Archive archive = ReadArchive(fs_ + "zdata_01.big");
  ASSERT_EQ(archive.entries.size(), 2u);
  EXPECT_EQ(archive.Data("a.o"), SampleBytes(900, 4));
  EXPECT_EQ(archive.Data("b.o"), SampleBytes(2000, 5));
  EXPECT_EQ(ReadFat().Count(), 2u);
}

// keep.o plus three mods make four entries. Each FAT entry is mapped to its archive name through
// Index, which is first checked against the entry count.
TEST_F(EngineRunTest, FatExceptionRulesOfTheGameApply) {
  FileSystemBuilder(fs_).Archive(1, {{"keep.o", {1}}}).Finish();
  Mod("m228__head.o", SampleBytes(100, 1));
  Mod("m228__morph_target.o", SampleBytes(100, 2));
  Mod("setplays.big", SampleBytes(4000, 3));
  ASSERT_EQ(RunScript("mountfs " + fs_ + "\n-a *|c, " + mods_ + "*\n").ExitCode, 0);
  const TkivoFAT fat = ReadFat();
  const Archive archive = ReadArchive(fs_ + "zdata_01.big");
  std::map<std::string, TFatEntry> byName;
  for (const TFatEntry& entry : fat.Entries()) {
    ASSERT_GE(entry.Index, 0);
    ASSERT_LT(entry.Index, static_cast<int32_t>(archive.entries.size()));
    byName[archive.entries[entry.Index].Name] = entry;
  }
  // Four names means keep.o and all three mods each got their own entry.
  ASSERT_EQ(byName.size(), 4u) << Log();
  for (const char* name : {"m228__head.o", "m228__morph_target.o", "setplays.big"})
    ASSERT_TRUE(byName.count(name)) << name << " not in the FAT\n" << Log();
  // The broad model rule gives its fixed size; the narrow one before it shields
  // the morph target, which keeps its real size.
  EXPECT_EQ(byName["m228__head.o"].Size, 564704);
  EXPECT_EQ(byName["m228__morph_target.o"].Size, 100);
  // The morph target keeps the compressed flag that "*|c" gives every added file.
  EXPECT_EQ(byName["m228__morph_target.o"].Compressed, 1);
  // Entered uncompressed with the size it has in the archive (compressed).
  const TFatEntry& setplays = byName["setplays.big"];
  // setplays.big is stored compressed by "*|c", yet the FAT flags it 0.
  EXPECT_EQ(setplays.Compressed, 0);
  EXPECT_EQ(setplays.Size, static_cast<int32_t>(archive.Data("setplays.big").size()));
  EXPECT_EQ(archive.Data("setplays.big"), CompressBuffer(SampleBytes(4000, 3)));
}

// The mod is a compressed FSH with a zero hash. "retrieve_only" takes over the hash of the
// archived pic.fsh, and the archive ends up holding the uncompressed FSH with that hash.
TEST_F(EngineRunTest, FshFilesGetTheHashOfTheFileTheyReplace) {
  FileSystemBuilder(fs_).Archive(1, {{"pic.fsh", FshFile("0xaaaabbbb")}}).Finish();
  Mod("pic.fsh", CompressBuffer(FshFile("0x00000000")));
  ASSERT_EQ(RunScript("mountfs " + fs_ + "\nfshhashing retrieve_only\n-r *, " + mods_ + "pic.fsh\n")
                .ExitCode,
            0);
  EXPECT_NE(Log().find("(pic.fsh: hash retrieved 0xaaaabbbb)"), std::string::npos) << Log();
  EXPECT_EQ(ReadArchive(fs_ + "zdata_01.big").Data("pic.fsh"), FshFile("0xaaaabbbb"));
}

TEST_F(EngineRunTest, LooseArchiveLeavesTheFileSystemAloneAndDisableBhKeepsBhFiles) {
  FileSystemBuilder(fs_).Archive(1, {{"a.o", {1, 2}}}).Finish();
  WriteArchive(File("loose.big"), {{"z.o", {9}}});
  Mod("n.o", SampleBytes(10, 1));
  const Bytes fatBefore = ReadBytes(fs_ + "kivo.fat");
  const Bytes bhBefore = ReadBytes(fs_ + "zdata_01.bh");
  // "lb" names the mounted loose archive and the add goes there, so the game's FAT must keep its
  // bytes.
  ASSERT_EQ(RunScript("mountbig loose.big, lb\n-a *, " + mods_ + "n.o, lb\n").ExitCode, 0);
  EXPECT_EQ(ReadArchive(File("loose.big")).Data("n.o"), SampleBytes(10, 1));
  EXPECT_EQ(ReadBytes(fs_ + "kivo.fat"), fatBefore);

  // Replacing a.o's 2 bytes with 10 changes the archive, yet with "disablebh" zdata_01.bh keeps
  // its old bytes.
  ASSERT_EQ(RunScript("mountfs " + fs_ + "\ndisablebh\n-r a.o, " + mods_ + "n.o\n").ExitCode, 0);
  EXPECT_EQ(ReadBytes(fs_ + "zdata_01.bh"), bhBefore);
  EXPECT_EQ(ReadArchive(fs_ + "zdata_01.big").Data("a.o"), SampleBytes(10, 1));
}

// The engine finds some mistakes only when it sorts or carries out the
// tasks; its warning is followed by the script line, as the interpreter's are.
TEST_F(EngineRunTest, EngineWarningsAboutATaskNameTheScriptLine) {
  FileSystemBuilder(fs_).Archive(1, {{"a.o", {1}}}).Finish();
  WriteArchive(File("loose.big"), {{"z.o", {9}}});
  Mod("n.o", SampleBytes(10, 1));
  // Script lines are numbered from 1, so a case's line n refers to lines[n - 1].
  const std::vector<std::string> lines = {
      "mountfs " + fs_,
      "mountbig loose.big, lb",
      "-a a.o, " + mods_ + "n.o",
      "-r missing.o, " + mods_ + "n.o",
      "-del gone.o",
      "-r nothere.o, " + mods_ + "n.o, lb",
  };
  std::string script;
  for (const std::string& line : lines) script += line + "\n";
  // Every warning here leaves the exit code at 0.
  ASSERT_EQ(RunScript(script).ExitCode, 0);
  const struct {
    std::string warning;
    size_t line;
  } cases[] = {
      {"Error adding a.o: file exists in zdata_01.big", 3},
      {"Error replacing missing.o: no such file found in bigs", 4},
      {"Error deleting 'gone.o': no such file found in bigs", 5},
      {"Error replacing 'nothere.o' - file not found in " + File("loose.big"), 6},
  };
  const std::string log = Log();
  for (const auto& c : cases) {
    // Each warning must be directly followed by a line naming the script path, the line number and
    // that line's text in parentheses.
    const std::string expected = "     WARNING " + c.warning + "\r\n     (" + File("script.txt") +
                                 ":" + std::to_string(c.line) + ": " + lines[c.line - 1] + ")\r\n";
    EXPECT_NE(log.find(expected), std::string::npos) << expected << log;
  }
}

// The planted file is named like the program's temporary files. It must keep its text, and
// afterwards it must be the only "~" file left, so the run removed whatever temporary files it
// made.
TEST_F(EngineRunTest, PlantedTemporaryFileIsNotClobberedAndNothingIsLeftBehind) {
  FileSystemBuilder(fs_).Archive(1, {{"a.o", {1}}}).Finish();
  Mod("n.o", SampleBytes(500, 1));
  WriteText(File("~fsc1_0"), "mine");
  ASSERT_EQ(RunScript("mountfs " + fs_ + "\n-a *|c, " + mods_ + "n.o\n").ExitCode, 0);
  EXPECT_EQ(ReadText(File("~fsc1_0")), "mine");
  EXPECT_EQ(LeftoverTempFiles().size(), 1u);
  EXPECT_EQ(ReadArchive(fs_ + "zdata_01.big").Data("n.o"), CompressBuffer(SampleBytes(500, 1)));
}

}  // namespace
}  // namespace kfs::test
