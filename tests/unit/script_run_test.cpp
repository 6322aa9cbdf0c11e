// The run loop: control flow, includes, script files and messages.
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/unit/ScriptFixture.h"

namespace kfs::test {
namespace {

// Lines that mark what ran: "trace <mark>".
class RunLoopTest : public ScriptTest {
 protected:
  // Only the trace texts are returned, in order, so each case's expected list is the sequence of
  // marks that ran.
  std::vector<std::string> Run(const std::vector<std::string>& lines) {
    RunLines(lines);
    return Texts(llTrace);
  }
};

struct FlowCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> traced;
};

TEST_F(RunLoopTest, ControlFlowRunsTheExpectedLines) {
  // Worked trace for the backwards goto: $n$ is 0, so "0" is traced. The if is true, so $n$ is set
  // to 1 and the goto jumps to :top. Now "1" is traced, the if is false, the skip runs to the
  // endif and the script ends. "Goto" with a capital letter is not taken as a command, and
  // "string{}" expands a side to nothing that still counts.
  const FlowCase cases[] = {
      {"goto forward", {"goto :end", "trace skipped", "  :end  ", "trace after"}, {"after"}},
      {"goto lands on the first label",
       {"goto :x", ":x", "trace first", "break", ":x", "trace second"},
       {"first"}},
      {"goto backwards loops until a false if",
       {"set $n$, 0", ":top", "trace $n$", "if $n$ == 0", "set $n$, 1", "goto :top", "endif"},
       {"0", "1"}},
      {"short label", {"goto x", "trace skipped", "x", "trace after"}, {"after"}},
      {"label after expansion",
       {"set $l$, :b", "goto $l$", "trace no", ":b", "trace yes"},
       {"yes"}},
      {"missing label goes on", {"goto :nowhere", "trace next"}, {"next"}},
      {"capital Goto is no command", {"Goto :end", "trace runs", ":end"}, {"runs"}},
      {"true if", {"if 1 == 1", "trace in", "endif", "trace out"}, {"in", "out"}},
      {"false if", {"if 1 == 2", "trace in", "endif", "trace out"}, {"out"}},
      {"not equal", {"if a != b", "trace in", "endif"}, {"in"}},
      {"nested block inside a false if",
       {"if 1 == 2", "if 1 == 1", "trace inner", "endif", "trace outer", "endif", "trace out"},
       {"out"}},
      {"false if without endif ends the script", {"if 1 == 2", "trace never"}, {}},
      {"a comment holding endif ends the skip",
       {"if 1 == 2", "; endif of the loop", "trace after comment", "endif"},
       {"after comment"}},
      {"gif followed by a blank counts as a nested if",
       {"if 1 == 2", "trace gif x", "endif", "trace skipped", "endif", "trace out"},
       {"out"}},
      {"malformed if counts as false",
       {"if a == b == c", "trace in", "endif", "trace out"},
       {"out"}},
      {"if without operator counts as false", {"if abc", "trace in", "endif"}, {}},
      {"if without a side counts as false", {"if $none$ ==", "trace in", "endif"}, {}},
      {"bare if counts as false", {"if", "trace in", "endif", "trace out"}, {"out"}},
      {"a side that expands to nothing is still a side",
       {"set $e$, string{}", "if $e$ != x", "trace in", "endif", "if $e$ == x", "trace no",
        "endif"},
       {"in"}},
      {"break ends the run", {"trace a", "break", "trace b"}, {"a"}},
      {"comments and short lines do nothing", {"; trace x", "ab", "", "trace y"}, {"y"}},
      {"else after a true condition",
       {"if 1 == 1", "trace yes", "else", "trace no", "endif", "trace out"},
       {"yes", "out"}},
      {"else after a false condition",
       {"if 1 == 2", "trace yes", "else", "trace no", "endif", "trace out"},
       {"no", "out"}},
      {"else of a nested block is not the outer else",
       {"if 1 == 2", "if 1 == 1", "else", "trace inner else", "endif", "else", "trace outer else",
        "endif"},
       {"outer else"}},
      {"nested if inside the skipped else branch",
       {"if 1 == 1", "trace yes", "else", "if 2 == 2", "trace no", "endif", "trace no2", "endif",
        "trace out"},
       {"yes", "out"}},
  };
  // logged_ is cleared before each case, because Texts reads every message logged so far.
  for (const FlowCase& c : cases) {
    logged_.clear();
    EXPECT_EQ(Run(c.lines), c.traced) << c.name;
  }
}

TEST_F(RunLoopTest, ControlMessagesHaveTheirTextsAndLevels) {
  // Conditions are logged after expansion, so "$v$ == 1" shows up as "1 == 1". endif logs nothing.
  // break logs its argument, or the word "break" when it has none.
  Run({"set $v$, 1", "if $v$ == 1", "endif", "if $v$ != 1", "endif", "goto :gone", "if x == y",
       "endif", "break now"});
  EXPECT_EQ(logged_, (std::vector<LoggedMessage>{{llDetail, "\"1 == 1\" is true"},
                                                 {llDetail, "\"1 != 1\" is false"},
                                                 {llWarning, "Label missing: :gone"},
                                                 {llDetail, "\"x == y\" is false"},
                                                 {llBreak, "now"}}));
  logged_.clear();
  Run({"break"});
  EXPECT_EQ(logged_, (std::vector<LoggedMessage>{{llBreak, "break"}}));
}

TEST_F(RunLoopTest, ArchiveNumberSuffixIsCheckedForEveryWord) {
  // The "|number" suffix is checked on every command word, even on "trace" and on the unknown word
  // "foo". A valid suffix, even -1, is not part of the traced text.
  Run({"-a|150 x, a.o", "trace|5 fine", "trace|-1 also fine", "foo|abc bar"});
  // A line with an invalid number is refused as a whole: nothing else is said of it.
  EXPECT_EQ(Texts(llWarning),
            (std::vector<std::string>{"Invalid big number: zdata_150.big",
                                      "Invalid big number: zdata_abc.big"}));
  EXPECT_EQ(Texts(llTrace), (std::vector<std::string>{"fine", "also fine"}));
}

TEST_F(RunLoopTest, IncludedLinesRunNextAndStayInTheList) {
  // The included file uses CR LF, and the line ends are stripped before its lines run.
  WriteText(dir_.File("part2.txt"), "set $x$, 1\r\n:inside\r\ntrace included $x$\r\n");
  const std::string include = "include " + dir_.File("part2.txt");
  std::vector<std::string> lines = {include, "trace after", "if $x$ == 2", "break",
                                    "endif", "set $x$, 2",  "goto :inside"};
  // The vector is changed in place. The included lines go right after the include line, which
  // stays in the list. Trace: "included 1" and "after" print, $x$ is set to 2, and the goto
  // reaches :inside. Because "set $x$, 1" comes before the label, "included 2" prints, then
  // "after", and then the if breaks.
  parser_.RunScriptLines(lines);
  // The label inside the included lines is reachable by goto.
  EXPECT_EQ(Texts(llTrace),
            (std::vector<std::string>{"included 1", "after", "included 2", "after"}));
  // 7 given lines plus 3 included ones make 10, with the first included line at index 1.
  EXPECT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1], "set $x$, 1");
  EXPECT_EQ(Texts(llDetail)[0], "Including " + dir_.File("part2.txt"));
}

TEST_F(RunLoopTest, MissingIncludeIsAWarning) {
  // A missing include gives a warning, and the run goes on with the next line.
  Run({"include " + dir_.File("nothing.txt"), "trace goes on"});
  EXPECT_EQ(
      Texts(llWarning),
      (std::vector<std::string>{"Including failed: " + dir_.File("nothing.txt") + " not found"}));
  EXPECT_EQ(Texts(llTrace), (std::vector<std::string>{"goes on"}));
}

TEST_F(RunLoopTest, SelfIncludeStopsAtTheNestingLimit) {
  const std::string self = dir_.File("self.txt");
  WriteText(self, "trace level\ninclude " + self + "\n");
  RunScript("include " + self + "\ntrace done\n");
  // Each level traces "level" and includes itself again until the nesting limit of 64. The limit
  // produces one warning naming the file, and the outer script still reaches "done".
  EXPECT_EQ(Texts(llTrace).size(), 65u);  // the script's own, then 64 levels
  const std::vector<std::string> warnings = Texts(llWarning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(self), std::string::npos);
  EXPECT_EQ(Texts(llTrace).back(), "done");
}

TEST_F(RunLoopTest, IncludesThatMultiplyStopAtTheLimits) {
  const std::string twice = dir_.File("twice.txt");
  // Each level includes the file twice, so the count of includes would double at every level. The
  // nesting and list-size limits stop it, and the run still reaches "done".
  WriteText(twice, "include " + twice + "\ninclude " + twice + "\n");
  RunScript("include " + twice + "\ntrace done\n");
  EXPECT_FALSE(Texts(llWarning).empty());
  EXPECT_LE(parser_.Lines.size(), 20002u);
  EXPECT_EQ(Texts(llTrace), (std::vector<std::string>{"done"}));

  // A huge included file counts against the size of the list.
  logged_.clear();
  std::string big;
  // The list starts with 2 lines. The first include makes it 600002 lines, and the second would
  // make it 1200002, over 1000000. So the second include is refused with one warning, and the size
  // stays at 600002.
  for (int i = 0; i < 600000; ++i) big += ";\n";
  WriteText(dir_.File("big.txt"), big);
  RunScript("include " + dir_.File("big.txt") + "\ninclude " + dir_.File("big.txt") + "\n");
  EXPECT_EQ(parser_.Lines.size(), 600002u);
  ASSERT_EQ(Texts(llWarning).size(), 1u);
  EXPECT_NE(Texts(llWarning)[0].find("1000000 lines"), std::string::npos);
}

TEST_F(RunLoopTest, ScriptFileMessages) {
  // The UTF-8 byte order mark is stripped, so the first line traces "first". "ab" is too short to
  // do anything. A loaded file also logs a heading and a "Script done" detail.
  RunScript(
      "\xEF\xBB\xBF"
      "trace first\r\nab\r\n");
  const std::string path = dir_.File("script.txt");
  EXPECT_EQ(logged_, (std::vector<LoggedMessage>{{llHeading, "Loading " + path},
                                                 {llTrace, "first"},
                                                 {llDetail, "Script done: " + path}}));
  logged_.clear();
  parser_.RunScriptFile(dir_.File("missing.txt"));
  // Running "~tmpscript" logs nothing when it is missing, unlike an ordinary missing file.
  parser_.RunScriptFile("~tmpscript");
  EXPECT_EQ(
      logged_,
      (std::vector<LoggedMessage>{{llWarning, "File not found: " + dir_.File("missing.txt")}}));
}

TEST_F(RunLoopTest, PathsWithANulByteAreRefusedNotCutShort) {
  WriteText(dir_.File("a"), "trace must not run\n");
  // Cut at the NUL, the path would name the existing file "a" and trace its line. The file run,
  // the include and exists{} must each refuse the path with a warning mentioning NUL, which makes
  // three warnings in all.
  const std::string withNul = dir_.File("a") + std::string(1, '\0') + "b";
  parser_.RunScriptFile(withNul);
  Run({"include " + withNul, "set $e$, exists{" + withNul + "}"});
  EXPECT_TRUE(Texts(llTrace).empty());
  EXPECT_EQ(Variable("$e$"), "false");
  const std::vector<std::string> warnings = Texts(llWarning);
  ASSERT_EQ(warnings.size(), 3u);
  for (const std::string& warning : warnings) EXPECT_NE(warning.find("NUL"), std::string::npos);
}

TEST_F(RunLoopTest, SettingsCommands) {
  parser_.Games = {{"KIVO 08", "kivo08", "", {}, "kivo.fat"}};
  parser_.DefaultGame = "kivo09";
  // "gametype nosuch" falls back to DefaultGame, so CurrentGame ends as kivo09. Only "on" turns
  // the bar on, and "yes" turns it off. The second mountfs is refused, so FSDir keeps the first
  // directory in its normalized directory form.
  Run({"gametype kivo08", "gametype nosuch", "progressbar on", "progressbar yes", "disablebh",
       "mountfs " + dir_.Path().string(), "mountfs /other"});
  EXPECT_EQ(parser_.CurrentGame, "kivo09");
  EXPECT_EQ(Variable("$_SHOWPROGRESS$"), "0");
  EXPECT_FALSE(parser_.BhEnabled);
  EXPECT_EQ(parser_.FSDir, NormalizePath(dir_.Path().string(), true));
  EXPECT_EQ(logged_,
            (std::vector<LoggedMessage>{
                {llDetail, "Game type is set to KIVO 08"},
                {llWarning, "Missing game info for 'nosuch'. Using default game type: kivo09"},
                {llDetail, "Progress bar turned on"},
                {llDetail, "Progress bar turned off"},
                {llDetail, ".bh files disabled"},
                {llWarning, "FS already mounted"}}));
}

TEST_F(RunLoopTest, HostileLinesDoNotStopTheRun) {
  // The 4 << 20 = 4194304-character value is kept whole. The binary text is built with an explicit
  // length of 13 so that its embedded NUL and the bytes after it are kept. An unclosed quote is
  // kept literally.
  const std::string longLine = "set $l$, " + std::string(4 << 20, 'x');
  const std::string binary("\x01\xff\x00'\"{{}}==!=", 13);
  Run({longLine, binary, "if " + binary, "endif", "write registry{" + binary,
       "set $q$, 'unclosed, x", "set $a$, x", "set $a$, $a$$a$", "goto :grow", ":grow",
       "set $a$, $a$$a$", "if $n$ == ", "endif", "goto :grow2", ":grow2", "trace end"});
  EXPECT_EQ(Variable("$l$").size(), 4u << 20);
  EXPECT_EQ(Variable("$q$"), "'unclosed, x");
  EXPECT_EQ(Texts(llTrace), (std::vector<std::string>{"end"}));
}

TEST_F(RunLoopTest, ExpansionThatKeepsDoublingIsRefused) {
  // Starting from 16 characters, 20 doublings reach 16 << 20 bytes, while 40 would need 16 * 2^40.
  // The expansion that goes past the limit is refused with a warning, the variable stays at or
  // below 16 MiB, and the run still reaches "trace end".
  std::vector<std::string> lines = {"set $a$, xxxxxxxxxxxxxxxx"};
  for (int i = 0; i < 40; ++i) lines.push_back("set $a$, $a$$a$");
  lines.push_back("trace end");
  Run(lines);
  EXPECT_LE(Variable("$a$").size(), 16u << 20);
  EXPECT_FALSE(Texts(llWarning).empty());
  EXPECT_EQ(Texts(llTrace), (std::vector<std::string>{"end"}));
}

}  // namespace
}  // namespace kfs::test
