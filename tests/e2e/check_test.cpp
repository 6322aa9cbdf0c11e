// "kivoFS -check <script>": findings as file:line, the count as the last line,
// the exit code, and that nothing the script names is changed.
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/e2e/E2eFixture.h"

namespace kfs::test {
namespace {

using platform::RegistryRoot;

// Sets up a game directory whose FAT file is plain text, so any read or write of it by the check
// would show, plus a disk file to add.
class CheckTest : public ProgramTest {
 protected:
  CheckTest() {
    platform::CreateDirectories(File("game"));
    WriteText(File("game") + sep_ + "kivo.fat", "not read by the check");
    WriteText(File("a.o"), "a");
  }

  // Trailing CR and LF are dropped first. With no LF left, find_last_of gives npos and npos + 1
  // wraps to 0, so the whole text is returned.
  static std::string LastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
      trimmed.pop_back();
    return trimmed.substr(trimmed.find_last_of('\n') + 1);
  }

  // Points KIVOFS_REGISTRY at a file in the working directory for as long as the fixture lives.
  ScopedEnvironment registry_{"KIVOFS_REGISTRY", File("registry")};
  const std::string sep_{platform::kPathSep};
};

// Script lines count from 1 across the file: the "-e", copy, mkdir and write lines are 10 to 13,
// and each gets a note naming what it would change. The checks then show that none of those
// targets exists afterwards.
TEST_F(CheckTest, CleanScriptPassesAndNothingIsDone) {
  const std::string out = File("outside") + sep_;
  WriteText(File("part.txt"), "set $name$, data/a.o\r\n");
  WriteText(File("clean.txt"),
            "; installs the mod\r\n"
            "mountfs " +
                File("game") +
                "\r\n"
                "include " +
                File("part.txt") +
                "\r\n"
                "set $v$, integer{2}\r\n"
                "if $v$ == 2\r\n"
                "  -a|3 $name$|c, " +
                File("a.o") +
                "\r\n"
                "else\r\n"
                "  goto :end\r\n"
                "endif\r\n"
                "-e data/b.o, " +
                out +
                "b.o\r\n"
                "copy " +
                File("a.o") + ", " + out + "copy" + sep_ +
                "\r\n"
                "mkdir " +
                out +
                "made\r\n"
                "write registry{HKEY_CURRENT_USER:Software\\kivoFS check:v}, 1\r\n"
                ":end\r\n");
  const ProcessResult result = Run({"-check", "clean.txt"});
  EXPECT_EQ(result.ExitCode, 0) << result.Stdout;
  EXPECT_EQ(LastLine(result.Stdout), "No problems found in " + File("clean.txt"));
  // ConsoleText drops CR before LF off Windows, since the console output is compared there.
  for (const std::string& note :
       {File("clean.txt") + ":10: note: extract writes " + out + "b.o",
        File("clean.txt") + ":11: note: copy writes " + out + "copy" + sep_,
        File("clean.txt") + ":12: note: mkdir creates " + out + "made" + sep_,
        File("clean.txt") + ":13: note: write sets the registry value "
                            "HKEY_CURRENT_USER\\Software\\kivoFS check\\v"})
    EXPECT_NE(result.Stdout.find(ConsoleText(note + "\r\n")), std::string::npos) << note << "\n"
                                                                    << result.Stdout;
  EXPECT_FALSE(platform::PathExists(out));
  EXPECT_FALSE(
      platform::ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\kivoFS check", "v"));
  EXPECT_EQ(ReadText(File("game") + sep_ + "kivo.fat"), "not read by the check");
  EXPECT_NE(Log().find("No problems found"), std::string::npos);
}

TEST_F(CheckTest, ProblemsAreListedAsFileAndLineAndCounted) {
  WriteText(File("broken.txt"), "mountfs " + File("game") +
                                    "\n"
                                    "-dell data/x.o\n"
                                    "if $x$ ==\n"
                                    "  -del data/x.o\n"
                                    "goto :nowhere\n");
  const ProcessResult result = Run({"-check", "broken.txt"});
  EXPECT_EQ(result.ExitCode, 2);
  const std::string script = File("broken.txt");
  for (const std::string& line :
       {script + ":2: error: Unknown command: -dell",
        script + ":3: warning: Variable never set: $x$",
        script + ":3: error: Malformed condition taken as false (no right side): $x$ ==",
        script + ":5: error: Label missing: :nowhere", script + ":3: error: if without endif"})
    EXPECT_NE(result.Stdout.find(ConsoleText(line + "\r\n")), std::string::npos) << line << "\n"
                                                                    << result.Stdout;
  EXPECT_EQ(LastLine(result.Stdout), "5 problems found in " + script + " (4 errors, 1 warning)");
}

TEST_F(CheckTest, MissingScriptIsAFailure) {
  // A missing script ends with exit code 2 and a FATAL line in the log.
  const ProcessResult result = Run({"-check", "nothing.txt"});
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_NE(Log().find("FATAL File not found: " + File("nothing.txt")), std::string::npos);
}

}  // namespace
}  // namespace kfs::test
