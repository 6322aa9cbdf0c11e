// The command line end to end: what a run does with the words and switches
// it is given, what it says when something is wrong, and that its exit code
// tells the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "common/StrUtil.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoCompr.h"
#include "frontend/InfoOutput.h"
#include "platform/Files.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/support/FileSystemBuilder.h"

namespace kfs::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Each sample has a different length, so any mix-up between files shows in a byte comparison.
const Bytes kA = SampleBytes(700, 1);
const Bytes kD1 = SampleBytes(300, 2);
const Bytes kD2 = SampleBytes(400, 3);
const Bytes kB = SampleBytes(500, 4);
const Bytes kN1 = SampleBytes(600, 5);
const Bytes kN2 = SampleBytes(800, 6);

// Every file under dir with its content.
std::map<std::string, Bytes> Snapshot(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().string()] = ReadBytes(entry.path().string());
  return files;
}

class CommandLineTest : public ProgramTest {
 protected:
  // Two archives form the game, plus a loose archive and two mod files. The decoy d1.txt in the
  // working directory must survive extractions. script.txt would create "made" if a refused run
  // ran it. The snapshot is taken last, after everything is written.
  void SetUp() override {
    FileSystemBuilder(Path("game/"))
        .Archive(1, {{"a.o", kA}, {"d1.txt", kD1}, {"d2.txt", kD2}})
        .Archive(2, {{"b.o", kB}})
        .Finish();
    WriteArchive(Path("loose.big"), {{"b.o", kB}});
    platform::CreateDirectories(Path("mods/"));
    WriteBytes(Path("mods/n1.o"), kN1);
    WriteBytes(Path("mods/n2.o"), kN2);
    // The user's own file of the name an extraction could take.
    WriteText(Path("d1.txt"), "the user's own d1.txt");
    WriteText(Path("script.txt"), "mkdir made\r\n");
    gameBefore_ = Snapshot(Path("game"));
  }

  // Names are sorted, so comparisons do not depend on the order of entries in the archive.
  static Lines Names(const std::string& archivePath) {
    TkivoBIG archive(archivePath, "kivo09");
    archive.Open();
    Lines names;
    for (const TBigEntry& entry : archive.Entries()) names.push_back(entry.Name);
    std::sort(names.begin(), names.end());
    return names;
  }
  bool GameUnchanged() const { return Snapshot(Path("game")) == gameBefore_; }

  std::map<std::string, Bytes> gameBefore_;
};

// A command line that the run must refuse or warn about. "@" + a relative
// path stands for that path as the program writes it.
struct RefusedCase {
  Lines args;
  int exitCode;
  Lines logged;  // whole log lines
};

class RefusedTest : public CommandLineTest, public ::testing::WithParamInterface<RefusedCase> {
 protected:
  // The help pointer names the program as built here.
  std::string Expand(const std::string& line) const {
    // Runs before ExpandPaths, so the help pointer names the program as built here and "@" paths
    // become absolute native paths.
    return ExpandPaths(ReplaceAll(line, "kivoFS --help", ProgramName() + std::string(" --help")));
  }
};

// Each expected line is searched with CR LF on both sides, so it must match a whole log line.
// substr(11) cuts "     FATAL " (five blanks and "FATAL "), leaving the text that stderr must
// repeat after "kivoFS: ". Statistics must be present exactly when the exit code is 0, and no case
// may change the game or create "made", "x.out" or "nogame".
TEST_P(RefusedTest, SaysWhatWasWrongAndTouchesNothing) {
  const RefusedCase& c = GetParam();
  const ProcessResult result = Run(c.args);
  EXPECT_EQ(result.ExitCode, c.exitCode);
  const std::string log = Log();
  std::string fatal;
  for (const std::string& line : c.logged) {
    const std::string text = Expand(line);
    EXPECT_NE(log.find("\r\n" + text + "\r\n"), std::string::npos) << text << "\n" << log;
    if (text.starts_with("     FATAL ")) fatal = text.substr(11);
  }
  // A failure is one line on standard error as well.
  EXPECT_EQ(result.Stderr, fatal.empty() ? "" : "kivoFS: " + fatal + "\n");
  EXPECT_EQ(HasStatistics(log), c.exitCode == 0);
  EXPECT_TRUE(GameUnchanged());
  EXPECT_FALSE(platform::PathExists(Path("made")));
  EXPECT_FALSE(platform::PathExists(Path("x.out")));
  EXPECT_FALSE(platform::PathExists(Path("nogame")));
}

// Cases with exit code 2 stop the run. Cases with exit code 0 carry on with warnings, and their
// WARNINGS count is checked through the statistics line.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, RefusedTest,
    ::testing::Values(
        RefusedCase{{"-extract", "game", "a.o", "x.out"},
                    2,
                    {"     FATAL Unknown operation: -extract (kivoFS --help lists them)"}},
        RefusedCase{
            {"-lx", "game"}, 2, {"     FATAL Unknown operation: -lx (kivoFS --help lists them)"}},
        RefusedCase{{"-add", "game", "mods/n1.o"},
                    2,
                    {"     FATAL Unknown operation: -add (kivoFS --help lists them)"}},
        RefusedCase{{"-v"}, 2, {"     FATAL Unknown operation: -v (kivoFS --help lists them)"}},
        RefusedCase{{"script.txt", "-showprogress", "extra"},
                    2,
                    {"     FATAL Unexpected argument after the script file: extra"}},
        RefusedCase{{"missing.txt"}, 2, {"     FATAL Script file not found: @missing.txt"}},
        RefusedCase{{"-e", "game", "a.o", "x.out", "extra"},
                    2,
                    {"     FATAL Unexpected argument for -e: extra"}},
        RefusedCase{{"-fix", "game", "more"}, 2, {"     FATAL Unexpected argument for -fix: more"}},
        RefusedCase{{"-e", "nogame", "a.o", "x.out"}, 2, {"     FATAL Nothing found at @nogame"}},
        RefusedCase{{"-del", "nogame", "a.o"}, 2, {"     FATAL Nothing found at @nogame"}},
        // Unknown switches and values are warned about and left out.
        RefusedCase{{"-l", "game", "-bogus", "-c"},
                    0,
                    {"     WARNING Unknown switch ignored: -bogus",
                     "     WARNING Unknown switch ignored: -c (only adding and replacing compress)",
                     "WARNINGS: 2"}},
        RefusedCase{{"-ld", "game", "-gametype=nosuchgame", "-fshhashing=bogus",
                     "-config=missing.xml", "-threads=2"},
                    0,
                    {"     WARNING Unknown game type ignored: nosuchgame",
                     "     WARNING Unknown FSH hashing mode ignored: bogus",
                     "     WARNING Configuration file not found: missing.xml", "WARNINGS: 3"}},
        // No such slot: the file goes nowhere, and the FAT is not rewritten.
        RefusedCase{{"-a:100", "game", "mods/n1.o"},
                    0,
                    {"     WARNING Invalid big number: zdata_100.big", "WARNINGS: 1"}},
        RefusedCase{{"-ar:x", "game", "mods/n1.o", "-c"},
                    0,
                    {"     WARNING Invalid big number: zdata_x.big", "WARNINGS: 1"}}));

// Files added without an archive number land in zdata_02.big here. Deleting names from both
// archives then empties each of its own entry.
TEST_F(CommandLineTest, SeveralFilesOnOneCommandLineAreAllTaken) {
  // "-c" may stand anywhere after the target.
  ASSERT_EQ(Run({"-a", "game", "-c", "mods/n1.o", "mods/n2.o"}).ExitCode, 0) << Log();
  EXPECT_EQ(Names(Path("game/zdata_02.big")), (Lines{"b.o", "n1.o", "n2.o"}));
  ASSERT_EQ(Run({"-del", "game", "a.o", "n2.o"}).ExitCode, 0) << Log();
  EXPECT_EQ(Names(Path("game/zdata_01.big")), (Lines{"d1.txt", "d2.txt"}));
  EXPECT_EQ(Names(Path("game/zdata_02.big")), (Lines{"b.o", "n1.o"}));

  ASSERT_EQ(Run({"-createbig", "new.big", "mods/n1.o", "mods/n2.o"}).ExitCode, 0) << Log();
  EXPECT_EQ(Names(Path("new.big")), (Lines{"n1.o", "n2.o"}));

  ASSERT_EQ(Run({"-compress", "mods/n1.o", "mods/n2.o"}).ExitCode, 0);
  EXPECT_EQ(ReadBytes(Path("mods/n1.o")), CompressBuffer(kN1));
  EXPECT_EQ(ReadBytes(Path("mods/n2.o")), CompressBuffer(kN2));
}

TEST_F(CommandLineTest, ASwitchNeverTakesThePlaceOfAFile) {
  // The switch after the archive must not be taken as the list output file, so no file named
  // "-showprogress" may appear and the listing goes to standard output.
  const ProcessResult result = Run({"-l", "loose.big", "-showprogress"});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_FALSE(platform::PathExists(Path("-showprogress")));
  EXPECT_NE(result.Stdout.find(ConsoleText("\r\nb.o\r\n")), std::string::npos) << result.Stdout;
}

TEST_F(CommandLineTest, WildcardExtractionWritesIntoTheTargetDirectoryOnly) {
  // The target is tried both without and with a trailing separator. Each time, the user's own
  // d1.txt must keep its text and no d2.txt may land in the working directory.
  for (const std::string& target : {std::string("out"), std::string("deep/er/")}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(Run({"-e", "game", "d*.txt", target}).ExitCode, 0) << Log();
    EXPECT_EQ(ReadBytes(Path(target + "/d1.txt")), kD1);
    EXPECT_EQ(ReadBytes(Path(target + "/d2.txt")), kD2);
    EXPECT_EQ(ReadText(Path("d1.txt")), "the user's own d1.txt");
    EXPECT_FALSE(platform::PathExists(Path("d2.txt")));
  }
}

#ifdef _WIN32
TEST_F(CommandLineTest, TrailingQuoteOfAWindowsPathIsTheSeparator) {
  // What the C runtime makes of "C:\...\out dir\" on a command line.
  ASSERT_EQ(Run({"-e", "game", "d*.txt", Path("out dir") + "\""}).ExitCode, 0) << Log();
  EXPECT_EQ(ReadBytes(Path("out dir/d1.txt")), kD1);
}
#endif

TEST_F(CommandLineTest, PatternsNeverTakeTheRunLogs) {
  // An earlier run's log lies among the mods; the run's own is kivofs0.log.
  WriteText(Path("mods/kivofs3.log"), "an old log");
  ASSERT_EQ(Run({"-a", "game", "mods/*"}).ExitCode, 0) << Log();
  EXPECT_EQ(Names(Path("game/zdata_02.big")), (Lines{"b.o", "n1.o", "n2.o"}));
  EXPECT_NE(Log().find("     (Run log skipped: " + Path("mods/kivofs3.log") + ")\r\n"),
            std::string::npos);

  WriteBytes(Path("plain.dat"), kN1);
  const ProcessResult result = Run({"-compress", "*"});
  EXPECT_EQ(result.ExitCode, 0) << Log();
  EXPECT_NE(Log().find("     (Run log skipped: kivofs0.log)\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(Path("plain.dat")), CompressBuffer(kN1));
  EXPECT_TRUE(HasStatistics(Log()));
  // Named without placeholders, a file is taken as named.
  ASSERT_EQ(Run({"-compress", "mods/kivofs3.log"}).ExitCode, 0);
  EXPECT_TRUE(IsCompressedFile(Path("mods/kivofs3.log")));
}

TEST_F(CommandLineTest, QuietConsoleShowsOnlyWarningsErrorsAndCounts) {
  // With -quiet, stdout holds only the warning and the two counts. The log still records every
  // argument, as the "(4: ...)" line shows.
  const ProcessResult result = Run({"-quiet", "-compress", "none*.here", "-bogus"});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Stdout, ConsoleText("     WARNING Unknown switch ignored: -bogus\r\n"
                                       "WARNINGS: 1\r\nFATAL ERRORS: 0\r\n"));
  const std::string log = Log();
  EXPECT_NE(log.find("     (4: [-quiet] [-compress] [none*.here] [-bogus])\r\n"),
            std::string::npos);
  EXPECT_TRUE(HasStatistics(log));
}

// Errors that no step handles are failures too.
TEST_F(CommandLineTest, FailuresThatNoStepHandlesEndWithExitCodeTwo) {
  // A list file in a missing directory, and a FAT that cannot be read, both end with exit code 2
  // and exactly one line on stderr.
  const ProcessResult listFile = Run({"-l", "game", "nodir/list.txt"});
  EXPECT_EQ(listFile.ExitCode, 2);
  EXPECT_NE(Log().find("     FATAL Cannot write " + Path("nodir/list.txt") + ": "),
            std::string::npos)
      << Log();
  EXPECT_TRUE(listFile.Stderr.starts_with("kivoFS: Cannot write ")) << listFile.Stderr;

  WriteText(Path("game/kivo.fat"), "no FAT at all");
  const ProcessResult corrupt = Run({"-l", "game"});
  EXPECT_EQ(corrupt.ExitCode, 2);
  EXPECT_NE(Log().find("     FATAL "), std::string::npos) << Log();
  EXPECT_TRUE(corrupt.Stderr.starts_with("kivoFS: ")) << corrupt.Stderr;
  EXPECT_EQ(std::count(corrupt.Stderr.begin(), corrupt.Stderr.end(), '\n'), 1);
}

#ifndef _WIN32
// A game in a directory the user may not write: runs that only read work
// and leave it as it was. The tests run as root here, and root may write
// anywhere: then the program runs as "nobody".
class ReadOnlyGameTest : public CommandLineTest {
 protected:
  // The working directory is opened to all users so the unprivileged user can reach run and mods.
  // The game is left readable and enterable but not writable. The registry file is moved into run,
  // where that user may write.
  void SetUp() override {
    CommandLineTest::SetUp();
    fs::permissions(work_.Path(), fs::perms::all, fs::perm_options::add);
    platform::CreateDirectories(Path("run/"));
    fs::permissions(Path("run"), fs::perms::all);
    fs::permissions(Path("mods"), fs::perms::all);
    WriteText(Path("run/extract.txt"), "mountfs ../game\r\n-e a.o, s.out\r\n");
    fs::permissions(Path("game"), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    registry_ = std::make_unique<ScopedEnvironment>("KIVOFS_REGISTRY", Path("run/registry"));
  }
  void TearDown() override {
    // Owner write is given back so the scratch directory can be removed.
    fs::permissions(Path("game"), fs::perms::owner_all, fs::perm_options::add);
  }

  ProcessResult RunUnprivileged(const Lines& args) {
    // As root, setpriv drops to nobody and nogroup and clears the extra groups before the program
    // starts. Otherwise the program runs as the current user.
    if (::geteuid() != 0) return RunProcess(BuiltProgram("kivoFS"), args, Path("run"));
    Lines wrapped = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", BuiltProgram("kivoFS")};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return RunProcess("/usr/bin/setpriv", wrapped, Path("run"));
  }

  std::unique_ptr<ScopedEnvironment> registry_;
};

TEST_F(ReadOnlyGameTest, ListingAndExtractionWorkAndWriteNothingThere) {
  // Without setpriv a root run could write the game anyway, so the test is skipped rather than
  // passing on a false basis.
  if (::geteuid() == 0 && !platform::FileExists("/usr/bin/setpriv"))
    GTEST_SKIP() << "running as root without setpriv: cannot run as another user";
  struct Case {
    Lines args;
    int exitCode;
  };
  const Case cases[] = {
      {{"-l", "../game"}, 0},
      {{"-ld", "../game", "list.txt"}, 0},
      {{"-e", "../game", "a.o", "a.out"}, 0},
      {{"-e", "../game", "d*.txt", "out"}, 0},
      {{"-depackfs", "../game", "all"}, 0},
      {{"extract.txt"}, 0},
      // Changing it is refused with a warning naming the archive; the FAT,
      // whose entries are kept, is not written.
      {{"-a", "../game", "../mods/n1.o"}, 0},
  };
  // After every case the game must be byte for byte as before, including the add, which is
  // expected to warn about zdata_02.big.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const ProcessResult result = RunUnprivileged(c.args);
    EXPECT_EQ(result.ExitCode, c.exitCode) << ReadText(Path("run/kivofs0.log"));
    EXPECT_TRUE(GameUnchanged());
  }
  EXPECT_EQ(ReadBytes(Path("run/a.out")), kA);
  EXPECT_EQ(ReadBytes(Path("run/s.out")), kA);
  EXPECT_EQ(ReadBytes(Path("run/out/d2.txt")), kD2);
  EXPECT_EQ(ReadBytes(Path("run/all/b.o")), kB);
  EXPECT_NE(ReadText(Path("run/list.txt")).find("BigNo ; FileName"), std::string::npos);
  EXPECT_NE(ReadText(Path("run/kivofs0.log")).find("WARNING Cannot write zdata_02.big"),
            std::string::npos);
}

TEST_F(CommandLineTest, HelpWorksWhereNoLogCanBeWritten) {
  // Not even root can create files in /proc.
  const ProcessResult result = RunProcess(BuiltProgram("kivoFS"), {"--help"}, "/proc");
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_TRUE(result.Stdout.starts_with("kivoFS v.")) << result.Stdout;
  EXPECT_TRUE(result.Stdout.ends_with("\r\n" + HelpText())) << result.Stdout;
}
#endif

}  // namespace
}  // namespace kfs::test
