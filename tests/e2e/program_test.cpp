// The frame of every run: log file, dispatch, exit codes.
#include <gtest/gtest.h>

#include <regex>

#include "frontend/InfoOutput.h"
#include "platform/Files.h"
#include "tests/e2e/E2eFixture.h"

namespace kfs::test {
namespace {

// With no arguments the run exits with 1 and its output ends with the "Please specify a script
// file" line and the usage text. The log is still written, with the parser start-up line but no
// statistics block.
TEST_F(ProgramTest, NoArgumentsPrintsUsageAndClosesLogWithoutStatistics) {
  const ProcessResult result = Run({});
  EXPECT_EQ(result.ExitCode, 1);
  const std::string expected = "Please specify a script file\r\n" + UsageText() + "\r\n";
  // The size check comes first so that the substr below never starts past the end. Comparing only
  // the tail lets the banner and any other lines come before it.
  ASSERT_GE(result.Stdout.size(), expected.size());
  EXPECT_EQ(result.Stdout.substr(result.Stdout.size() - expected.size()), expected);
  // rfind with start position 0 can only match at position 0, so this checks that the output
  // begins with the banner.
  EXPECT_EQ(result.Stdout.rfind("kivoFS v.5.2.37 [10/04/08] ALPHA\r\n", 0), 0u);
  const std::string log = Log();
  EXPECT_NE(log.find("Initalizing parser\r\n"), std::string::npos);
  EXPECT_FALSE(HasStatistics(log));
}

// "-info" takes over the run. The words and the switch after it are ignored, and the exit code is
// 1, as in the usage case.
TEST_F(ProgramTest, InfoIgnoresFurtherArgumentsAndLogsNoArgumentLine) {
  const ProcessResult result = Run({"-info", "more", "-gametype=kivo07"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Stdout.find("Supported games:\r\n"), std::string::npos);
  EXPECT_NE(result.Stdout.find("\r\nPredefined variables:\r\n"), std::string::npos);
  const std::string log = Log();
  // The argument line shows each argument in square brackets, so the absence of "[-info]" shows
  // that no argument line was logged.
  EXPECT_EQ(log.find("[-info]"), std::string::npos);
  EXPECT_FALSE(HasStatistics(log));
}

// A "-compress" pattern that matches no file still exits with 0 and closes the log with
// statistics. The argument line gives the count, 2, and then each argument in brackets.
TEST_F(ProgramTest, ArgumentLineAndStatisticsAreLoggedAndEchoed) {
  const ProcessResult result = Run({"-compress", "none*.here"});
  EXPECT_EQ(result.ExitCode, 0);
  const std::string log = Log();
  EXPECT_NE(log.find("     (2: [-compress] [none*.here])\r\n"), std::string::npos);
  EXPECT_TRUE(HasStatistics(log));
  // The block must sit at the very end of the log ($). The time has exactly two decimals, as in
  // "3.07 sec", and is followed by a bracketed two-digit/two-digit/four-digit date and an hh:mm
  // time.
  const std::regex statistics(
      "\r\n\r\nStatisics \r\nWARNINGS: 0\r\nFATAL ERRORS: 0\r\nEXECUTION TIME: [0-9]+\\.[0-9]{2} "
      "sec\r\n\\[[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}\\]\r\n\r\n$");
  EXPECT_TRUE(std::regex_search(log, statistics)) << log;
  // Every line of the log ends with CR LF.
  EXPECT_EQ(std::regex_search(log, std::regex("[^\r]\n")), false);
  // The console gets the same lines as the log, except the configuration's,
  // with the platform's line ends.
  const std::string fromArgumentLine = log.substr(log.find("     (2: "));
  // Only the log from the argument line onward is compared, because the lines before it are
  // log-only.
  EXPECT_TRUE(result.Stdout.ends_with(ConsoleText(fromArgumentLine))) << result.Stdout;
  EXPECT_EQ(result.Stdout.find("Initalizing parser"), std::string::npos);
  EXPECT_EQ(result.Stderr, "");
}

// Switches may follow the script name and still take effect. The script's mkdir creates its
// directory relative to the working directory.
TEST_F(ProgramTest, ScriptFollowedBySwitchesRunsWithThem) {
  WriteText(File("script.txt"), "mkdir made\r\n");
  const ProcessResult result = Run({"-quiet", "script.txt", "-showprogress", "-gametype=kivo07"});
  EXPECT_EQ(result.ExitCode, 0) << result.Stdout;
  EXPECT_TRUE(HasStatistics(Log()));
  EXPECT_TRUE(platform::DirectoryExists(File("made")));
  EXPECT_NE(Log().find("     (Game type is set to KIVO 07)\r\n"), std::string::npos) << Log();
}

TEST_F(ProgramTest, HelpAndVersionAnswerWithoutALogFile) {
  const ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_TRUE(version.Stdout.starts_with("kivoFS v.")) << version.Stdout;
  // The first CR LF is at size - 2 only when the line break is the last two characters, so the
  // output is exactly one line.
  EXPECT_EQ(version.Stdout.find("\r\n"), version.Stdout.size() - 2);  // one line
  EXPECT_FALSE(platform::FileExists(File("kivofs0.log")));
  // Every help spelling, including help followed by extra words, prints the version line and then
  // the help text, and no log file appears.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"/?"}, {"--help", "more"}}) {
    const ProcessResult result = Run(args);
    EXPECT_EQ(result.ExitCode, 0) << args[0];
    EXPECT_EQ(result.Stdout, version.Stdout + HelpText()) << args[0];
    EXPECT_FALSE(platform::FileExists(File("kivofs0.log"))) << args[0];
  }
}

TEST_F(ProgramTest, HelpNamesEveryOperationSwitchAndExitCode) {
  const std::string help = HelpText();
#ifdef _WIN32
  EXPECT_NE(help.find("  kivoFS.exe <script file>"), std::string::npos);
#else
  EXPECT_NE(help.find("  kivoFS <script file>"), std::string::npos);
  // Non-Windows builds must not mention the ".exe" name anywhere in the help.
  EXPECT_EQ(help.find("kivoFS.exe"), std::string::npos);
#endif
  // The trailing spaces keep a short switch from matching the start of a longer one; for example,
  // "-c " cannot match inside "-compress" or "-createfs".
  for (const char* word :
       {"-a[:N]",      "-r ",         "-ar[:N]",      "-e ",        "-del ",
        "-fix ",       "-createfs ",  "-depackfs ",   "-l ",        "-ld ",
        "-createbig ", "-depackbig ", "-makeover ",   "-compress ", "-decompress ",
        "-check ",     "-verify ",    "-info ",       "--help",     "--version",
        "-c ",         "-gametype=",  "-fshhashing=", "-config=",   "-showprogress ",
        "-quiet ",     "-threads=N",  "Exit codes: 0"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

// An existing kivofs0.log that nobody holds is overwritten rather than appended to, and no
// numbered fallback log is created.
TEST_F(ProgramTest, OldLogIsReplacedWhenNotInUse) {
  WriteText(File("kivofs0.log"), "old content that must go");
  ASSERT_EQ(Run({"-compress", "none*.here"}).ExitCode, 0);
  EXPECT_EQ(Log().find("old content"), std::string::npos);
  EXPECT_FALSE(platform::FileExists(File("kivofs1.log")));
}

// An exclusive hold on kivofs0.log pushes the run onto kivofs1.log. Once released, log 0 still
// reads empty, so the run never wrote to it.
TEST_F(ProgramTest, LogHeldByAnotherRunMovesToNextNumber) {
  platform::File held = platform::File::Create(File("kivofs0.log"), platform::Share::kExclusive);
  ASSERT_EQ(Run({"-compress", "none*.here"}).ExitCode, 0);
  EXPECT_TRUE(HasStatistics(Log(1)));
  held.Close();
  EXPECT_EQ(Log(0), "");
}

#ifndef _WIN32
// The working directory is /proc, passed as the third argument. When the log cannot be created,
// the run exits with 2, prints one line and names the log file on stderr.
TEST_F(ProgramTest, LogThatCannotBeCreatedStopsWithFailure) {
  // Not even root can create files in /proc.
  const ProcessResult result = RunProcess(BuiltProgram("kivoFS"), {"a", "b"}, "/proc");
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Stdout, "Failed opening log file!\r\n");
  EXPECT_NE(result.Stderr.find("kivofs0.log"), std::string::npos) << result.Stderr;
}
#endif

// The windowless build kivoFSw stays silent for usage, info, a script and a compress, yet still
// writes its log.
TEST_F(ProgramTest, WindowlessBuildWritesNothingToTheConsole) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-info"}, {"a", "b"}, {"-compress", "*.none"}}) {
    const ProcessResult result = Run(args, "kivoFSw");
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr, "");
    EXPECT_NE(Log().find("Initalizing parser"), std::string::npos);
  }
}

}  // namespace
}  // namespace kfs::test
