// The command-line operations end to end: each option on a generated game
// file system or loose archive, checked on disk, in the log and by exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/Endian.h"
#include "common/StrUtil.h"
#include "common/Stream.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoCompr.h"
#include "formats/kivoFATclass.h"
#include "platform/Files.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/support/FileSystemBuilder.h"

namespace kfs::test {
namespace {

using Lines = std::vector<std::string>;

// Ends every line, the last included, with CRLF, as the list files and the usage do.
std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The FAT key of a name computed with 20, printed as upper-case hex without leading zeros, as the
// listing shows it.
std::string Key(const std::string& name) {
  return Format("%llX", static_cast<unsigned long long>(FatKey(name, 20)));
}

// The content every test starts from. The file system: slot 1 holds a.o and
// a compressed data/x.bin, slot 2 b.o, so new files go to slot 2.
const Bytes kA = SampleBytes(700, 1);
// kX is the compressed form stored in slot 1; checks on the FAT size use kXRaw's 3000 bytes.
const Bytes kXRaw = SampleBytes(3000, 2);
const Bytes kX = CompressBuffer(kXRaw);
const Bytes kB = SampleBytes(300, 3);
// The loose archive.
const Bytes kLooseX = SampleBytes(400, 4);
const Bytes kLooseB = SampleBytes(300, 5);
// The files to add: a.o outgrows its slot, b.o too, n1.o is new.
const Bytes kModA = SampleBytes(900, 6);
const Bytes kModB = SampleBytes(2000, 7);
const Bytes kModN = SampleBytes(500, 8);
// An FSH file with a zero hash, so any other hash found after a run was put there by the program.
const Bytes kModPic = FshFile("0x00000000");

class OperationsTest : public ProgramTest {
 protected:
  // Every test starts from the same fixture: game/ with slots 1 and 2 and its FAT, loose.big, and
  // the four mod files. The FAT's bytes are kept so a test can prove a run left it untouched.
  void SetUp() override {
    FileSystemBuilder(Path("game/"))
        .Archive(1, {{"a.o", kA}, {"data/x.bin", kX}})
        .Archive(2, {{"b.o", kB}})
        .Finish();
    WriteArchive(Path("loose.big"), {{"data/x.bin", kLooseX}, {"b.o", kLooseB}});
    platform::CreateDirectories(Path("mods/"));
    for (const auto& [name, data] :
         NamedData{{"a.o", kModA}, {"b.o", kModB}, {"n1.o", kModN}, {"pic.fsh", kModPic}})
      WriteBytes(Path("mods/" + name), data);
    fatBefore_ = ReadBytes(Path("game/kivo.fat"));
  }

  // Every line must stand whole in the log; a line ending in "*" only starts
  // a log line.
  void ExpectLogged(const Lines& lines) const {
    // Each wanted text is searched with a leading CRLF, so it must begin a log line. A whole line
    // must also end in CRLF, while a prefix drops its "*" and may go on: "  In-BIG replacing:
    // a.o*" is searched as CRLF followed by "  In-BIG replacing: a.o".
    const std::string log = Log();
    for (const std::string& line : lines) {
      const std::string text = ExpandPaths(line);
      const bool prefix = text.ends_with('*');
      const std::string wanted =
          "\r\n" + (prefix ? text.substr(0, text.size() - 1) : text + "\r\n");
      EXPECT_NE(log.find(wanted), std::string::npos) << "missing: " << text << "\n" << log;
    }
  }
  // A plain substring search anywhere in the log, after the same path expansion that ExpectLogged
  // applies.
  void ExpectNotLogged(const Lines& texts) const {
    const std::string log = Log();
    for (const std::string& text : texts)
      EXPECT_EQ(log.find(ExpandPaths(text)), std::string::npos) << "unexpected: " << text;
  }
  // The search resumes one character past each hit, so overlapping occurrences are counted too.
  size_t CountLogged(const std::string& text) const {
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  // Pairs each entry name with its stored bytes, in archive order; the reader is gone before the
  // raw file is read.
  static NamedData Contents(const std::string& path) {
    std::vector<TBigEntry> entries;
    {
      TkivoBIG archive(path, "kivo09");
      archive.Open();
      entries = archive.Entries();
    }
    const Bytes bytes = ReadBytes(path);
    NamedData contents;
    for (const TBigEntry& e : entries)
      contents.emplace_back(e.Name,
                            Bytes(bytes.begin() + e.Offset, bytes.begin() + e.Offset + e.Size));
    return contents;
  }
  // Returns the first entry with that name; a missing name records a failure and yields empty
  // bytes.
  static Bytes Entry(const NamedData& contents, const std::string& name) {
    for (const auto& [entryName, data] : contents)
      if (entryName == name) return data;
    ADD_FAILURE() << name << " not in the archive";
    return {};
  }
  static Lines Names(const NamedData& contents) {
    Lines names;
    for (const auto& entry : contents) names.push_back(entry.first);
    return names;
  }
  TkivoFAT Fat(const std::string& dir = "game/") const {
    TkivoFAT fat(Path(dir + "kivo.fat"), "kivo09");
    fat.Load();
    return fat;
  }

  // The FAT and the ".bh" files describe the archives of the file system
  // exactly: every entry by name, slot and position, nothing more.
  void ExpectFatAndBhFilesDescribeTheArchives(const std::string& dir = "game/") const {
    // Scans slots 0 to 99 and skips absent archives. Every archive entry must be found in the FAT
    // at its slot and position, and each .bh must be 16 bytes plus 8 per entry, with matching
    // offsets.
    const TkivoFAT fat = Fat(dir);
    size_t total = 0;
    for (int slot = 0; slot < 100; ++slot) {
      const std::string big = Path(dir + Format("zdata_%.2d.big", slot));
      if (!platform::FileExists(big)) continue;
      TkivoBIG archive(big, "kivo09");
      archive.Open();
      for (int32_t i = 0; i < static_cast<int32_t>(archive.Count()); ++i) {
        const std::string& name = archive.Entries()[i].Name;
        const int32_t found = fat.FindByName(name);
        // The assertion ends the check at the first archive name the FAT lacks.
        ASSERT_GE(found, 0) << name;
        EXPECT_EQ(fat.Entries()[found].BigNo, slot) << name;
        EXPECT_EQ(fat.Entries()[found].Index, i) << name;
      }
      total += archive.Count();
      const Bytes bh = ReadBytes(Path(dir + Format("zdata_%.2d.bh", slot)));
      ASSERT_EQ(bh.size(), 16 + 8 * archive.Count()) << slot;
      for (uint32_t i = 0; i < archive.Count(); ++i)
        EXPECT_EQ(LoadBE32(&bh[16 + 8 * i]), archive.Entries()[i].Offset);
    }
    // total sums the entries of all archives, so a FAT entry for a file that no archive holds
    // fails here.
    EXPECT_EQ(fat.Count(), total);
  }

  Bytes fatBefore_;
};

// Slot 3 holds another data/x.bin with b.o's bytes, and the extracted file holds those, so the
// higher slot wins over slot 1. The warning about creating out is the run's only one.
TEST_F(OperationsTest, DepackFsExtractsEveryArchiveIntoANewDirectoryHigherSlotsWinning) {
  FileSystemBuilder(Path("game/")).Archive(3, {{"data/x.bin", kB}}).Finish();
  const ProcessResult result = Run({"-depackfs", "game", "out"});
  EXPECT_EQ(result.ExitCode, 0);
  ExpectLogged({"     WARNING Directory @out/ does not exist. Trying to create", "Unpacking FS",
                "  Extracting @game/zdata_01.big", "  Extracting @game/zdata_03.big", "WARNINGS: 1",
                "FATAL ERRORS: 0"});
  EXPECT_EQ(ReadBytes(Path("out/a.o")), kA);
  EXPECT_EQ(ReadBytes(Path("out/b.o")), kB);
  EXPECT_EQ(ReadBytes(Path("out/data[slash]x.bin")), kB);
}

// The archive stores data/x.bin compressed and has an entry named "..". The bytes are written as
// stored, and ".." becomes "[dot][dot]" inside out, with one warning for the directory and one for
// the name.
TEST_F(OperationsTest, DepackBigExtractsTheStoredBytesIntoANewDirectory) {
  WriteArchive(Path("loose.big"), {{"data/x.bin", kX}, {"b.o", kLooseB}, {"..", kB}});
  const ProcessResult result = Run({"-depackbig", "loose.big", "out"});
  EXPECT_EQ(result.ExitCode, 0);
  ExpectLogged({"     WARNING @out/ not found. Trying to create...",
                "     WARNING Entry '..' of @loose.big is not a safe file name: extracted as "
                "'[dot][dot]'",
                "WARNINGS: 2"});
  EXPECT_EQ(ReadBytes(Path("out/data[slash]x.bin")), kX);  // still compressed
  EXPECT_EQ(ReadBytes(Path("out/b.o")), kLooseB);
  EXPECT_EQ(ReadBytes(Path("out/[dot][dot]")), kB);  // never beside out
}

// The default hashing line makes FSH files get a random hash; the switches
// change the engine's game and hashing but not the game the new FAT is made
// for.
TEST_F(OperationsTest, CreateFsMakesAFileSystemOfCompressedFiles) {
  struct Case {
    Lines switches;
    Lines logged;
    bool hashed;
  };
  // The first case expects a random FSH hash and the KIVO 09 FAT; the second names KIVO 08 Demo
  // and turns hashing off, while the FAT's entry size stays that of KIVO 09.
  const Case cases[] = {
      {{}, {"     (We use KIVO 09 FAT)", "     (pic.fsh hashing: 0x*"}, true},
      {{"-gametype=kivo08demo", "-fshhashing=off"},
       {"     (Game type is set to KIVO 08 Demo)", "     (We use KIVO 08 Demo FAT)"},
       false},
  };
  // The mod named data[slash]c.o becomes the entry data/c.o.
  WriteBytes(Path("mods/data[slash]c.o"), kB);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches.empty() ? "no switches" : c.switches[0]);
    // The directory is removed before each case, so every run has to create it and logs the same
    // warning.
    std::filesystem::remove_all(Path("newfs"));
    Lines args = {"-createfs", "newfs", "mods/*"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    EXPECT_EQ(Run(args).ExitCode, 0);
    Lines logged = {"     WARNING @newfs/ does not exist. Trying to create", "Creating filelist",
                    "     (*|c SPLIT: *-c)", "     (File will be created: zdata_01.big)"};
    logged.insert(logged.end(), c.logged.begin(), c.logged.end());
    ExpectLogged(logged);
    // The engine mounts only the new file system, no loose archives.
    ExpectNotLogged({"Mounting BIGs"});

    const Bytes fatFile = ReadBytes(Path("newfs/kivo.fat"));
    // The file must exceed 1620 bytes so that the four bytes read at 1616 lie inside it.
    ASSERT_GT(fatFile.size(), 1620u);
    EXPECT_EQ(LoadLE32(&fatFile[1616]), 20u);  // the entry size of a KIVO 09 FAT
    ExpectFatAndBhFilesDescribeTheArchives("newfs/");
    const NamedData stored = Contents(Path("newfs/zdata_01.big"));
    // Five entries: a.o, b.o, n1.o and pic.fsh from mods, plus data/c.o.
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(DecompressBuffer(Entry(stored, "a.o")), kModA);
    EXPECT_EQ(DecompressBuffer(Entry(stored, "data/c.o")), kB);
    const TkivoFAT fat = Fat("newfs/");
    for (const TFatEntry& entry : fat.Entries()) EXPECT_EQ(entry.Compressed, 1);
    // The FAT records b.o's uncompressed 2000 bytes, although the archive stores it compressed.
    EXPECT_EQ(fat.Entries()[fat.FindByName("b.o")].Size, 2000);

    const std::string log = Log();
    const size_t hashAt = log.find("(pic.fsh hashing: ");
    // The hash is the 10 characters after the 18-character "(pic.fsh hashing: ", that is "0x" and
    // eight hex digits. With no such line, the file must come out with its zero hash unchanged.
    const std::string hash =
        hashAt == std::string::npos ? "0x00000000" : log.substr(hashAt + 18, 10);
    EXPECT_EQ(hashAt != std::string::npos, c.hashed);
    EXPECT_EQ(DecompressBuffer(Entry(stored, "pic.fsh")), FshFile(hash));
  }
}

// Each case wipes the FAT, garbles zdata_01.bh and deletes zdata_02.bh, and "-fix" must rebuild
// all three; the m228__head.o entry in slot 3 shows which game's exception size applies.
TEST_F(OperationsTest, FixRebuildsALostFatAndTheBhFilesForTheGameInForce) {
  struct Case {
    Lines switches;
    std::string title;
    int32_t headSize;  // the game's FAT exception for m228__*.o
  };
  const Case cases[] = {{{}, "KIVO 09", 564704}, {{"-gametype=kivo07"}, "KIVO 07", 556512}};
  FileSystemBuilder(Path("game/")).Archive(3, {{"m228__head.o", kB}}).Finish();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // An empty FAT replaces the old one, so none of its entries survive to be copied.
    TkivoFAT(Path("game/kivo.fat"), "kivo09").CreateNew();
    WriteText(Path("game/zdata_01.bh"), "damaged");
    platform::DeleteFile(Path("game/zdata_02.bh"));
    Lines args = {"-fix", "game"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    EXPECT_EQ(Run(args).ExitCode, 0);
    ExpectLogged({"Creating new kivo.fat", "     (We use " + c.title + " FAT)",
                  "  Creating new .bh files", "     (Writing zdata_01.bh...)",
                  "     (Writing zdata_02.bh...)", "WARNINGS: 0"});
    ExpectFatAndBhFilesDescribeTheArchives();
    const TkivoFAT fat = Fat();
    EXPECT_EQ(fat.Entries()[fat.FindByName("m228__head.o")].Size, c.headSize);
    // data/x.bin is stored compressed, but the rebuilt FAT records 3000, the size of kXRaw.
    EXPECT_EQ(fat.Entries()[fat.FindByName("data/x.bin")].Size, 3000);
  }
}

TEST_F(OperationsTest, ListsToTheConsoleOrIntoAListFile) {
  // After the FAT was made, new.o joined slot 1 and old.o of slot 2 was
  // renamed: the FAT knows neither name, and only renamed.o by position.
  FileSystemBuilder(Path("game/")).Archive(2, {{"old.o", kB}}).Finish();
  // Both archives are written again after the FAT was made, so slot 1's third entry and slot 2's
  // only entry no longer match it.
  WriteArchive(Path("game/zdata_01.big"), {{"a.o", kA}, {"data/x.bin", kX}, {"new.o", {1, 2}}});
  WriteArchive(Path("game/zdata_02.big"), {{"renamed.o", kLooseB}});
  // FS rows follow these columns; loose archives list bare names only.
  const std::string header = "BigNo ; FileName ; Size ; FAT Size ; Compr ; FAT Compr ; FSH Hash";
  const std::string newLine = "01 ; new.o ; 2 ; -1 ; raw ; ??? ; " + Key("new.o") + " ; 0 ; *";
  // The FAT size, compression and key columns come from old.o's entry, which renamed.o now holds
  // by position.
  const std::string renamedLine = "02 ; renamed.o ; 300 ; 300 ; raw ; raw ; " + Key("renamed.o") +
                                  " ; " + Key("old.o") + " ; *";
  struct Case {
    Lines args;
    Lines listed;
  };
  // "-ld" lists only the FS rows that differ from the FAT; for a loose archive both options list
  // the names.
  const Case cases[] = {
      {{"-l", "game"},
       {header, "01 ; a.o ; 700 ; 700 ; raw ; raw ; " + Key("a.o") + " ; " + Key("a.o"),
        "01 ; data/x.bin ; 3000 ; 3000 ; cpr ; cpr ; " + Key("data/x.bin") + " ; " +
            Key("data/x.bin"),
        newLine, renamedLine}},
      {{"-ld", "game", "list.txt"}, {header, newLine, renamedLine}},
      {{"-l", "loose.big", "list.txt"}, {"data/x.bin", "b.o"}},
      {{"-ld", "loose.big"}, {"data/x.bin", "b.o"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // The list file of the previous case is removed so each case starts without one.
    platform::DeleteFile(Path("list.txt"));
    const ProcessResult result = Run(c.args);
    EXPECT_EQ(result.ExitCode, 0);
    ExpectLogged({"WARNINGS: 0", "FATAL ERRORS: 0"});
    const std::string listed = Joined(c.listed);
    // A third argument names the list file: the list goes there and appears in neither stdout nor
    // the log. Without it, the list goes to stdout, through ConsoleText, and to the log, and no
    // file is made.
    if (c.args.size() == 3) {
      EXPECT_EQ(ReadText(Path("list.txt")), listed);
      EXPECT_EQ(result.Stdout.find(c.listed[0]), std::string::npos);
      EXPECT_EQ(Log().find(c.listed[0]), std::string::npos);
    } else {
      EXPECT_NE(result.Stdout.find(ConsoleText("\r\n" + listed)), std::string::npos)
          << result.Stdout;
      EXPECT_NE(Log().find("\r\n" + listed), std::string::npos);
      EXPECT_FALSE(platform::FileExists(Path("list.txt")));
    }
  }
}

// Runs that end on a fatal error: exit code 2, and no statistics unless the
// option finishes the run.
struct StopCase {
  Lines args;
  Lines logged;
  // How many log lines begin with "     FATAL ".
  size_t fatals;
  // Whether the statistics appear; only the two runs that fail inside the engine reach them.
  bool statistics;
};

class StopTest : public OperationsTest, public ::testing::WithParamInterface<StopCase> {};

// afile is a plain file, so any directory made inside it fails; held/kivo.fat is a directory, so
// no FAT can be written there; notbig.bin is no archive. Whatever fails, the game's FAT and
// notbig.bin must keep their bytes.
TEST_P(StopTest, LogsTheFatalErrorAndEndsWithFailure) {
  WriteText(Path("afile"), "a plain file");
  WriteText(Path("notbig.bin"), "no archive here");
  platform::CreateDirectories(Path("held/kivo.fat/"));
  const ProcessResult result = Run(GetParam().args);
  EXPECT_EQ(result.ExitCode, 2);
  ExpectLogged(GetParam().logged);
  // The pattern starts with CRLF and a fixed indent, so "FATAL ERRORS:" in the statistics is not
  // counted.
  EXPECT_EQ(CountLogged("\r\n     FATAL "), GetParam().fatals) << Log();
  EXPECT_EQ(HasStatistics(Log()), GetParam().statistics);
  EXPECT_EQ(ReadBytes(Path("game/kivo.fat")), fatBefore_);
  EXPECT_EQ(ReadText(Path("notbig.bin")), "no archive here");
}

// Lines ending in "*" are compared only up to that point. The depackbig of missing.big logs two
// fatal lines, of which only one is given.
INSTANTIATE_TEST_SUITE_P(
    Operations, StopTest,
    ::testing::Values(
        StopCase{{"-depackfs", "nofs", "out"}, {"     FATAL @nofs/kivo.fat not found"}, 1, false},
        StopCase{{"-depackfs", "game", "afile"},
                 {"     WARNING Directory @afile/ does not exist. Trying to create",
                  "     FATAL Error creating @afile/: *"},
                 1,
                 false},
        StopCase{
            {"-depackbig", "missing.big", "out"}, {"     FATAL @missing.big not found."}, 2, false},
        StopCase{{"-depackbig", "loose.big", "afile"},
                 {"     WARNING @afile/ not found. Trying to create...",
                  "     FATAL Error creating @afile/: *"},
                 1,
                 false},
        StopCase{{"-depackbig", "notbig.bin", "out"},
                 {"     FATAL @notbig.bin is not a regular .big file"},
                 1,
                 false},
        StopCase{{"-createfs", "afile/sub", "mods/*"},
                 {"     WARNING @afile/sub/ does not exist. Trying to create",
                  "     FATAL Error creating @afile/sub/: *"},
                 1,
                 false},
        StopCase{
            {"-createfs", "held", "mods/*"}, {"     FATAL Error creating kivo.fat: *"}, 1, false},
        StopCase{{"-fix", "nofs"}, {"     FATAL @nofs/: kivo.fat not found"}, 1, false},
        StopCase{{"-l", "nothing"}, {"     FATAL Nothing found at @nothing"}, 1, false},
        StopCase{
            {"-e", "nothing", "b.o", "x.out"}, {"     FATAL Nothing found at @nothing"}, 1, false},
        StopCase{{"-del", "nothing", "b.o"}, {"     FATAL Nothing found at @nothing"}, 1, false},
        StopCase{
            {"-ld", "notbig.bin"}, {"     FATAL @notbig.bin is not a regular .big file"}, 1, false},
        StopCase{{"-ar:2", "nothing", "mods/*", "-c"},
                 {"     FATAL Nothing found at @nothing"},
                 1,
                 false},
        StopCase{{"-createbig", "afile/new.big"}, {}, 1, false},
        StopCase{{"-makeover", "notbig.bin"},
                 {"     FATAL @notbig.bin is not a regular .big file"},
                 1,
                 false},
        // A fatal error inside the engine run: the run finishes.
        StopCase{{"-a", "notbig.bin", "mods/n1.o"},
                 {"     FATAL Error opening @notbig.bin: @notbig.bin is not a regular .big file",
                  "FATAL ERRORS: 1"},
                 1,
                 true},
        StopCase{{"-makeover", "missing.big"},
                 {"     FATAL File not found: @missing.big", "FATAL ERRORS: 1"},
                 1,
                 true}));

// What an export or delete leaves: the archive's entries, an exported file,
// and whether the FAT and ".bh" files were rebuilt.
struct ExportDeleteCase {
  Lines args;
  std::string archive;  // relative; empty: nothing to look at
  // The archive's entry names after the run, in order.
  Lines namesAfter;
  Bytes exported;  // the content of x.out, when the run exports
  // Lines that must appear in the log.
  Lines logged;
};

class ExportDeleteTest : public OperationsTest,
                         public ::testing::WithParamInterface<ExportDeleteCase> {};

TEST_P(ExportDeleteTest, ChangesOnlyWhatTheOperationNames) {
  const ExportDeleteCase& c = GetParam();
  // Slot 2's .bh is kept so that runs which must not rebuild can be checked against it.
  const Bytes bhBefore = ReadBytes(Path("game/zdata_02.bh"));
  const ProcessResult result = Run(c.args);
  EXPECT_EQ(result.ExitCode, 0);
  ExpectLogged(c.logged);
  ExpectLogged({"WARNINGS: 0", "FATAL ERRORS: 0"});
  if (!c.archive.empty()) {
    EXPECT_EQ(Names(Contents(Path(c.archive))), c.namesAfter);
  }
  // x.out must exist exactly when the case names exported bytes, so a delete writes no such file.
  EXPECT_EQ(platform::FileExists(Path("x.out")), !c.exported.empty());
  if (!c.exported.empty()) {
    EXPECT_EQ(ReadBytes(Path("x.out")), c.exported);
  }
  // Only a delete from the file system rebuilds the FAT and .bh files; an export, or any change to
  // loose.big, must leave them as they were.
  const bool rebuilds = c.args[0] == "-del" && c.args[1] == "game";
  if (rebuilds) {
    ExpectFatAndBhFilesDescribeTheArchives();
  } else {
    EXPECT_EQ(ReadBytes(Path("game/kivo.fat")), fatBefore_);
    EXPECT_EQ(ReadBytes(Path("game/zdata_02.bh")), bhBefore);
    ExpectNotLogged({"Creating new kivo.fat"});
  }
}

// The FS export gives the stored, still compressed kX. Deleting b.o empties slot 2's archive, and
// "*.o" removes a.o from slot 1 but leaves data/x.bin. The loose-archive log line has a colon
// after "Extracting", the FS one does not.
INSTANTIATE_TEST_SUITE_P(
    Operations, ExportDeleteTest,
    ::testing::Values(
        ExportDeleteCase{{"-e", "game", "data/x.bin", "x.out"},
                         "game/zdata_01.big",
                         {"a.o", "data/x.bin"},
                         kX,
                         {"  Extracting data/x.bin as 'x.out'"}},
        ExportDeleteCase{
            {"-del", "game", "b.o", "-gametype=kivo07"},
            "game/zdata_02.big",
            {},
            {},
            {"  Deleting: b.o", "     (Game type is set to KIVO 07)", "     (We use KIVO 07 FAT)"}},
        ExportDeleteCase{
            {"-del", "game", "*.o"}, "game/zdata_01.big", {"data/x.bin"}, {}, {"  Deleting: a.o"}},
        ExportDeleteCase{{"-e", "loose.big", "data/x.bin", "x.out"},
                         "loose.big",
                         {"data/x.bin", "b.o"},
                         kLooseX,
                         {"  Extracting: data/x.bin as 'x.out'"}},
        ExportDeleteCase{
            {"-del", "loose.big", "b.o"}, "loose.big", {"data/x.bin"}, {}, {"  Deleting: b.o"}}));

// One file the run leaves in an archive: where, under which name, and
// whether compressed.
struct Stored {
  std::string archive;  // relative to the working directory
  std::string name;
  Bytes data;
  // When set, the entry must equal CompressBuffer(data) instead of data itself.
  bool compressed;
};

struct AddReplaceCase {
  Lines args;
  std::vector<Stored> stored;
  Lines logged;
  // Texts that must appear nowhere in the log.
  Lines notLogged;
};

class AddReplaceTest : public OperationsTest,
                       public ::testing::WithParamInterface<AddReplaceCase> {};

TEST_P(AddReplaceTest, StoresTheFilesWhereTheOptionSays) {
  const AddReplaceCase& c = GetParam();
  const ProcessResult result = Run(c.args);
  EXPECT_EQ(result.ExitCode, 0);
  ExpectLogged(c.logged);
  ExpectNotLogged(c.notLogged);
  ExpectLogged({"FATAL ERRORS: 0"});
  for (const Stored& file : c.stored) {
    SCOPED_TRACE(file.archive + ": " + file.name);
    const Bytes data = Entry(Contents(Path(file.archive)), file.name);
    EXPECT_EQ(data, file.compressed ? CompressBuffer(file.data) : file.data);
  }
  // Runs on the file system must leave FAT and .bh files that match the archives, with each stored
  // file's FAT entry holding the uncompressed size and the compression flag; runs on loose.big
  // leave the FAT's bytes alone.
  if (c.args[1] == "game") {
    ExpectFatAndBhFilesDescribeTheArchives();
    const TkivoFAT fat = Fat();
    for (const Stored& file : c.stored) {
      const int32_t found = fat.FindByName(file.name);
      ASSERT_GE(found, 0) << file.name;
      EXPECT_EQ(fat.Entries()[found].Size, static_cast<int32_t>(file.data.size())) << file.name;
      EXPECT_EQ(fat.Entries()[found].Compressed, file.compressed ? 1 : 0) << file.name;
    }
  } else {
    EXPECT_EQ(ReadBytes(Path("game/kivo.fat")), fatBefore_);
  }
}

// In the "-r game mods/a.o -c" case, data/x.bin is expected as CompressBuffer(kXRaw), its original
// kX, so the in-place replace left its neighbour alone. An entry with an empty stored list checks
// only the log.
INSTANTIATE_TEST_SUITE_P(
    Operations, AddReplaceTest,
    ::testing::Values(
        // Argument 4 "-c" compresses; ":3" names the slot, whose archive is new.
        AddReplaceCase{{"-a:3", "game", "mods/n*.o", "-c"},
                       {{"game/zdata_03.big", "n1.o", kModN, true}},
                       {"     (*|c SPLIT: *-c)", "     (File will be created: zdata_03.big)",
                        "Processing zdata_03.big"},
                       {}},
        // Without a slot a new file goes where the FAT's last file is.
        AddReplaceCase{{"-a", "game", "mods/n1.o"},
                       {{"game/zdata_02.big", "n1.o", kModN, false}},
                       {"     (Last big is #2)"},
                       {"SPLIT"}},
        AddReplaceCase{{"-r", "game", "mods/a.o", "-c"},
                       {{"game/zdata_01.big", "a.o", kModA, true},
                        {"game/zdata_01.big", "data/x.bin", kXRaw, true}},
                       {"  In-BIG replacing: a.o*"},
                       {}},
        AddReplaceCase{{"-r", "game", "mods/n1.o"},
                       {{"game/zdata_01.big", "a.o", kA, false}},
                       {"     WARNING Error replacing n1.o: no such file found in bigs"},
                       {}},
        AddReplaceCase{{"-ar:4", "game", "mods/*.o"},
                       {{"game/zdata_01.big", "a.o", kModA, false},
                        {"game/zdata_02.big", "b.o", kModB, false},
                        {"game/zdata_04.big", "n1.o", kModN, false}},
                       {"     (File 'a.o' found in zdata_01.big and will be replaced)",
                        "     (File 'n1.o' will be added in zdata_04.big)"},
                       {}},
        // "-c" counts wherever it stands; the switches give the game and
        // hashing lines.
        AddReplaceCase{{"-a:3", "game", "mods/n*.o", "-gametype=kivo07", "-fshhashing=off", "-c"},
                       {{"game/zdata_03.big", "n1.o", kModN, true}},
                       {"     (*|c SPLIT: *-c)", "     (Game type is set to KIVO 07)",
                        "     (We use KIVO 07 FAT)"},
                       {}},
        // Argument 5 "-c" compresses too.
        AddReplaceCase{{"-a", "game", "mods/pic.fsh", "-fshhashing=retrieve_only", "-c"},
                       {{"game/zdata_02.big", "pic.fsh", kModPic, true}},
                       {"     (*|c SPLIT: *-c)"},
                       {"hashing: "}},
        AddReplaceCase{{"-a", "game", "mods/pic.fsh"}, {}, {"     (pic.fsh hashing: 0x*"}, {}},
        // A loose archive gets neither a hashing nor a game line.
        AddReplaceCase{
            {"-r", "loose.big", "mods/b.o", "-c", "-gametype=kivo07"},
            {{"loose.big", "b.o", kModB, true}, {"loose.big", "data/x.bin", kLooseX, false}},
            {"     (*|c SPLIT: *-c)", "  Opening @loose.big", "Processing @loose.big"},
            {"Game type", "Mounting FS"}},
        AddReplaceCase{{"-a", "loose.big", "mods/pic.fsh"},
                       {{"loose.big", "pic.fsh", kModPic, false}},
                       {"  Adding: pic.fsh"},
                       {"hashing: "}},
        AddReplaceCase{{"-ar", "loose.big", "mods/*.o", "-c"},
                       {{"loose.big", "a.o", kModA, true},
                        {"loose.big", "b.o", kModB, true},
                        {"loose.big", "n1.o", kModN, true}},
                       {"     (File 'b.o' will be replaced in @loose.big)",
                        "     (File 'a.o' will be added in @loose.big)"},
                       {}}));

TEST_F(OperationsTest, CreateBigMakesAnEmptyArchiveOrOneOfTheGivenFiles) {
  ASSERT_EQ(Run({"-createbig", "empty.big"}).ExitCode, 0);
  // An empty archive is exactly 256 bytes: the 16-byte header below followed by zeros.
  Bytes empty(256, 0);
  std::copy_n("BIGF\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10", 16, empty.begin());
  EXPECT_EQ(ReadBytes(Path("empty.big")), empty);
  ExpectNotLogged({"Mounting BIGs"});

  // With files given, the run works without a file system; entries are sorted before comparing
  // because their order in the archive is not pinned.
  ASSERT_EQ(Run({"-createbig", "new.big", "mods/*.o"}).ExitCode, 0);
  ExpectLogged({"     (No_file_system mode)", "  Opening @new.big", "  Adding: n1.o"});
  NamedData stored = Contents(Path("new.big"));
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (NamedData{{"a.o", kModA}, {"b.o", kModB}, {"n1.o", kModN}}));
}

TEST_F(OperationsTest, MakeoverClosesTheGapsOfAnArchive) {
  // c.o is empty and must survive the makeover.
  WriteArchive(Path("gaps.big"), {{"a.o", kModA}, {"b.o", kModB}, {"c.o", {}}, {"d.o", kB}});
  {
    // Shrinking b.o in place leaves a gap behind it.
    TkivoBIG archive(Path("gaps.big"), "kivo09");
    archive.Open();
    MemoryStream small(Bytes(10, 7));
    // Changes entry 1, b.o, to 10 bytes in place.
    archive.ApplyChanges({1}, {&small}, {});
  }
  ASSERT_EQ(Run({"-makeover", "gaps.big"}).ExitCode, 0);
  ExpectLogged({"  Creating temporary file for @gaps.big", "WARNINGS: 0"});
  // After the makeover each entry must start where the previous one ends, rounded up to a multiple
  // of 256, beginning at 256. For example, a.o's 900 bytes take 1024, so b.o starts at 1280; its
  // 10 bytes take 256, which puts c.o at 1536.
  int64_t next = 256;
  {
    TkivoBIG archive(Path("gaps.big"), "kivo09");
    archive.Open();
    for (const TBigEntry& entry : archive.Entries()) {
      EXPECT_EQ(entry.Offset, next) << entry.Name;
      next += AlignUp256(entry.Size);
    }
  }
  // The file ends exactly after the last rounded entry, so no gap or trailing space remains.
  EXPECT_EQ(static_cast<int64_t>(ReadBytes(Path("gaps.big")).size()), next);
  // b.o now holds the 10 shrunken bytes, and the other entries keep their content.
  EXPECT_EQ(Contents(Path("gaps.big")),
            (NamedData{{"a.o", kModA}, {"b.o", Bytes(10, 7)}, {"c.o", {}}, {"d.o", kB}}));
}

TEST_F(OperationsTest, NoArgumentsPrintTheWholeUsage) {
  const ProcessResult result = Run({});
  // Without arguments the program exits with 1 after printing the banner and the full usage.
  EXPECT_EQ(result.ExitCode, 1);
  const std::string usage = Joined({
      "Please specify a script file",
      "",
      "Usage",
      " kivoFS.exe <script file>                      execute script",
      "",
      "FS operations",
      " kivoFS.exe -a[:N] <FS dir> <filename> [-c]    add file into zdata_N.big",
      " kivoFS.exe -r <FS dir> <filename> [-c]        replace file in FS",
      " kivoFS.exe -ar[:N] <FS dir> <filename> [-c]   add or replace in zdata_N.big",
      " kivoFS.exe -e <FS dir> <intname> <extname>    export intname as extname",
      " kivoFS.exe -del <FS dir> <intname>            delete intname from FS ",
      " kivoFS.exe -fix <FS dir>                      rebuild FAT and zdata_xx.bh",
      " kivoFS.exe -createfs <FS dir> <filename>      create new FS from filename",
      " kivoFS.exe -depackfs <FS dir> <path>          extract all files from FS",
      " kivoFS.exe -l <FS dir> [listfile]             get file list [into listfile]",
      "",
      "BIGs operations",
      " kivoFS.exe -a <bigfile> <filename> [-c]       add file into zdata_N.big",
      " kivoFS.exe -r <bigfile> <filename> [-c]       replace file in FS",
      " kivoFS.exe -ar <bigfile> <filename> [-c]      add or replace files",
      " kivoFS.exe -e <bigfile> <intname> <extname>   export intname as extname",
      " kivoFS.exe -del <bigfile> <intname>           delete intname from FS ",
      " kivoFS.exe -createbig <bigfile> [filename]    create new bigfile",
      " kivoFS.exe -depackbig <bigfile> <path>        extract all the files from FS",
      " kivoFS.exe -makeover <bigfile>                rebuild big file",
      " kivoFS.exe -l <bigfile> [listfile]            get file list [into listfile]",
      "",
      "Misc stuff",
      " kivoFS.exe -compress <filename>               compress file",
      " kivoFS.exe -decompress <filename>             decompress file",
      " kivoFS.exe -info                              supported games, variables",
      "",
      "Notes",
      " <FS dir> is the directory where FAT file and zdata_xx.big files are located.",
      " File names' can contain placeholders (*, ?)",
      " Use \"-c\" to compress files.",
      " Use \"-gametype=xxx\" to specify game from command line.",
      " Use predefined variables:",
      " $dir_kivo07$ - KIVO 07 installation directory",
      " $mydocumentsfolder$ (User's My Documents folder)",
      "",
  });
  // The banner ends with two empty lines; the usage follows it.
  const size_t at = result.Stdout.find("Please specify a script file");
  ASSERT_NE(at, std::string::npos) << result.Stdout;
  // rfind from position 0 can only match at the start, so this checks that the output begins with
  // the banner line.
  EXPECT_EQ(result.Stdout.substr(0, at).rfind("kivoFS v.5.2.37 [10/04/08] ALPHA\r\n", 0), 0u);
  // The banner's own line end plus two empty lines give the three CRLFs just before the usage.
  EXPECT_TRUE(result.Stdout.substr(0, at).ends_with("\r\n\r\n\r\n"));
  // Everything from the first usage line on must equal the joined text exactly, CRLF endings and
  // trailing spaces included.
  EXPECT_EQ(result.Stdout.substr(at), usage);
}

}  // namespace
}  // namespace kfs::test
