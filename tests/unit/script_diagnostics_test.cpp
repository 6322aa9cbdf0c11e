// Broken scripts: what a run warns and which file:line its detail line names,
// and what the check reports for the same script.
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "script/Condition.h"
#include "script/ScriptCheck.h"
#include "tests/unit/ScriptFixture.h"

namespace kfs::test {
namespace {

using platform::kPathSep;

// A file name in the scratch directory plus a line number. {"", 0} marks a place that is not
// checked.
struct Place {
  const char* File;  // name in the scratch directory
  int32_t Line = 0;
};

// One broken script with what its run and its check are expected to say. The warning and finding
// texts may hold "<dir>", and they are expanded before being compared.
struct BrokenScript {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // the first one is run
  std::string runWarning;                                  // empty: the run does not warn
  Place runPlace;
  std::string checkFinding;
  Place checkPlace;
};

class ScriptDiagnosticsTest : public ScriptTest {
 protected:
  // The scratch directory gets a "game" directory with an empty kivo.fat, so mountfs finds a file
  // system there. "nofat" lacks that file, "sub" is a directory to include, and "a.o" is a
  // one-byte source for the -a lines.
  ScriptDiagnosticsTest() {
    platform::CreateDirectories(dir_.File("game"));
    platform::CreateDirectories(dir_.File("nofat"));
    platform::CreateDirectories(dir_.File("sub"));
    WriteText(dir_.File("game") + kPathSep + "kivo.fat", "");
    WriteText(dir_.File("a.o"), "a");
  }

  // "<dir>" stands for the scratch directory with a trailing separator.
  std::string Expand(std::string text) const {
    const std::string dir = dir_.Path().string() + kPathSep;
    // Every "<dir>" (five characters long) is replaced. For example, "include <dir>part.txt"
    // becomes "include " followed by the scratch path, a separator and "part.txt".
    for (size_t at; (at = text.find("<dir>")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
  }

  std::string Origin(const Place& place) const {
    // The prefix a detail line must start with. For example, {"s.txt", 2} gives the scratch file's
    // full path followed by ":2: ".
    return dir_.File(place.File) + ":" + std::to_string(place.Line) + ": ";
  }

  // The detail line logged right after the warning, or "" when there is none.
  std::string DetailAfter(const std::string& warning) const {
    // Only the first warning with exactly this text is looked at, and only if the very next
    // message is a detail line. Writing the bound as i + 1 < size keeps i + 1 in range and skips
    // the loop when the log is empty.
    for (size_t i = 0; i + 1 < logged_.size(); ++i)
      if (logged_[i] == LoggedMessage{llWarning, warning} && logged_[i + 1].Level == llDetail)
        return logged_[i + 1].Text;
    return "";
  }

  void WriteFiles(const BrokenScript& c) {
    // File contents are expanded too, so scripts can name scratch paths. Each case overwrites
    // files with the same name from earlier cases.
    for (const auto& [name, text] : c.files) WriteText(dir_.File(name), Expand(text));
  }
};

TEST_F(ScriptDiagnosticsTest, RunAndCheckNameTheLineOfEachProblem) {
  const std::string sep(1, kPathSep);
  const BrokenScript cases[] = {
      {"condition without a right side",
       {{"s.txt", "set $x$, 1\nif $x$ ==\n-del data/x.o\nendif\n"}},
       "Malformed condition taken as false (no right side): $x$ ==",
       {"s.txt", 2},
       "Malformed condition taken as false (no right side): $x$ ==",
       {"s.txt", 2}},
      {"condition with an unknown operator",
       {{"s.txt", "if 1 <> 2\ntrace x\nendif\n"}},
       "Malformed condition taken as false (no == or != operator): 1 <> 2",
       {"s.txt", 1},
       "Malformed condition taken as false (no == or != operator): 1 <> 2",
       {"s.txt", 1}},
      {"misspelt command",
       {{"s.txt", "; remove it\n-dell data/x.o\n"}},
       "Unknown command: -dell",
       {"s.txt", 2},
       "Unknown command: -dell",
       {"s.txt", 2}},
      {"command word without its arguments",
       {{"s.txt", "mkdir\n"}},
       "Missing arguments: mkdir",
       {"s.txt", 1},
       "Missing arguments: mkdir",
       {"s.txt", 1}},
      {"a line of an included file names that file",
       {{"s.txt", "include <dir>part.txt\n"}, {"part.txt", "trace ok\n-dell x\n"}},
       "Unknown command: -dell",
       {"part.txt", 2},
       "Unknown command: -dell",
       {"part.txt", 2}},
      {"comment counted as a nested if",
       {{"s.txt", "if 1 == 2\n; if you like\nendif\ntrace after\nendif\n"}},
       "While a false condition was skipped, this line counted as a nested \"if\"",
       {"s.txt", 2},
       "When its block is skipped, this line counts as a nested \"if\"",
       {"s.txt", 2}},
      {"comment counted as an endif",
       {{"s.txt", "if 1 == 2\n; endif of the loop\ntrace x\nendif\n"}},
       "While a false condition was skipped, this line counted as an \"endif\"",
       {"s.txt", 2},
       "When its block is skipped, this line counts as an \"endif\"",
       {"s.txt", 2}},
      {"endif with a comment does not close a nested block",
       {{"s.txt", "if 1 == 2\nif 2 == 2\nendif ; inner\nendif\ntrace x\n"}},
       "While a false condition was skipped, this line counted as a nested \"if\"",
       {"s.txt", 3},
       "When its block is skipped, this line counts as a nested \"if\"",
       {"s.txt", 3}},
      {"false condition without endif",
       {{"s.txt", "trace a\nif 1 == 2\ntrace b\n"}},
       "No endif for this false condition: the rest of the script was skipped",
       {"s.txt", 2},
       "if without endif",
       {"s.txt", 2}},
      {"stray else",
       {{"s.txt", "trace a\nelse\ntrace b\n"}},
       "No endif for this else: the rest of the script was skipped",
       {"s.txt", 2},
       "else without if",
       {"s.txt", 2}},
      {"goto to a missing label",
       {{"s.txt", "trace a\ngoto :nowhere\n"}},
       "Label missing: :nowhere",
       {"s.txt", 2},
       "Label missing: :nowhere",
       {"s.txt", 2}},
      {"archive ID that names no mount",
       {{"s.txt", "-e x, <dir>out.bin, big07\n"}},
       "Invalid ID: big07",
       {"s.txt", 1},
       "Invalid ID: big07 (no mountbig or createbig names it)",
       {"s.txt", 1}},
      {"task line before any mount",
       {{"s.txt", "-a x, <dir>a.o\nmountfs <dir>game\n"}},
       "No file or FS mounted for this operation",
       {"s.txt", 1},
       "No file or FS mounted for this operation: no mountfs before it",
       {"s.txt", 1}},
      {"archive number out of range",
       {{"s.txt", "mountfs <dir>game\n-a|150 x, <dir>a.o\n"}},
       "Invalid big number: zdata_150.big",
       {"s.txt", 2},
       "Invalid big number: zdata_150.big",
       {"s.txt", 2}},
      {"include of a missing file",
       {{"s.txt", "trace a\ninclude <dir>nothere.txt\n"}},
       "Including failed: <dir>nothere.txt not found",
       {"s.txt", 2},
       "Including failed: <dir>nothere.txt not found",
       {"s.txt", 2}},
      {"include of a directory",
       {{"s.txt", "include <dir>sub\n"}},
       "Including failed: <dir>sub" + sep + " is not a regular file",
       {"s.txt", 1},
       "Including failed: <dir>sub" + sep + " is not a regular file",
       {"s.txt", 1}},
      {"unknown hashing mode",
       {{"s.txt", "fshhashing sometimes\n"}},
       "Unknown FSH hashing mode: sometimes",
       {"s.txt", 1},
       "Unknown FSH hashing mode: sometimes",
       {"s.txt", 1}},
      {"file system without a FAT",
       {{"s.txt", "mountfs <dir>nofat\n-a x, <dir>a.o\n"}},
       "No file system found in <dir>nofat" + sep + " (kivo.fat missing): the line is refused",
       {"s.txt", 2},
       "No file system found in <dir>nofat" + sep + " (kivo.fat missing)",
       {"s.txt", 1}},
      {"source file missing",
       {{"s.txt", "mountfs <dir>game\n-a x, <dir>b*.o\n"}},
       "File not found: <dir>b*.o",
       {"s.txt", 2},
       "No file on this machine matches <dir>b*.o",
       {"s.txt", 2}},
      // What only the check sees: the run has no word for these.
      {"wrong number of arguments",
       {{"s.txt", "copy a, b, c\n"}},
       "",
       {"", 0},
       "copy takes 2 arguments, not 3",
       {"s.txt", 1}},
      {"label defined twice",
       {{"s.txt", "goto :x\n:x\n:x\n"}},
       "",
       {"", 0},
       "Label defined twice (first at <dir>s.txt:2): :x",
       {"s.txt", 3}},
      {"variable never set",
       {{"s.txt", "trace $nothing$\n"}},
       "",
       {"", 0},
       "Variable never set: $nothing$",
       {"s.txt", 1}},
      {"endif without if",
       {{"s.txt", "trace a\nendif\n"}},
       "",
       {"", 0},
       "endif without if",
       {"s.txt", 2}},
      {"second else",
       {{"s.txt", "if 1 == 1\nelse\nelse\nendif\n"}},
       "",
       {"", 0},
       "A second else for the if at <dir>s.txt:1",
       {"s.txt", 3}},
      {"archive mounted only later",
       {{"s.txt", "-del x, lb\nmountbig <dir>a.o, lb\n"}},
       "Invalid ID: lb",
       {"s.txt", 1},
       "Invalid ID: lb (mounted only later, at <dir>s.txt:2)",
       {"s.txt", 1}},
  };
  // Each case runs twice: once as a real run, where the detail line after the warning must name
  // the place, and once through CheckScriptFile, which must report the finding at its place.
  for (const BrokenScript& c : cases) {
    WriteFiles(c);
    const std::string script = dir_.File(c.files.front().first);
    {
      // A new scnparser is used for the run rather than the fixture's parser_, which is the one
      // given to the check below. Its Eventer is pointed at eventer_ so its messages reach
      // logged_.
      scnparser parser;
      parser.Eventer = &eventer_;
      logged_.clear();
      parser.RunScriptFile(script);
      if (!c.runWarning.empty()) {
        const std::string detail = DetailAfter(Expand(c.runWarning));
        // rfind with position 0 can only match at the start, so this is a "starts with" test on
        // the detail line.
        EXPECT_EQ(detail.rfind(Origin(c.runPlace), 0), 0u) << c.name << ": " << detail;
      }
    }
    const CheckReport report = CheckScriptFile(script, parser_);
    bool found = false;
    // The flags are combined with |= over all findings, so the expected finding may sit anywhere
    // in the report, among others. Origin.File is tested before it is dereferenced.
    for (const CheckFinding& finding : report.Findings)
      found |= finding.Text == Expand(c.checkFinding) && finding.Origin.File &&
               *finding.Origin.File == dir_.File(c.checkPlace.File) &&
               finding.Origin.Number == c.checkPlace.Line;
    EXPECT_TRUE(found) << c.name;
    // Whatever the finding, the report must count at least one problem.
    EXPECT_GT(report.Problems(), 0u) << c.name;
  }
}

TEST_F(ScriptDiagnosticsTest, LinesWithoutAFileGetNoDetailLine) {
  // RunLines gives its lines no file, so the warning has no file:line detail line after it.
  RunLines({"-dell x"});
  EXPECT_EQ(logged_, (std::vector<LoggedMessage>{{llWarning, "Unknown command: -dell"}}));
}

TEST_F(ScriptDiagnosticsTest, ABinaryFileDoesNotFillTheLog) {
  // There are 1000 unreadable lines, but only 100 are reported one by one and the 101st warning
  // sums up the rest.
  RunLines(std::vector<std::string>(1000, "\x7f\x80\x81 \xfe\xff"));
  const std::vector<std::string> warnings = Texts(llWarning);
  ASSERT_EQ(warnings.size(), 101u);
  EXPECT_EQ(warnings.back(), "More lines are no command; they are not reported one by one");
}

TEST_F(ScriptDiagnosticsTest, LabelsAreNoUnknownCommands) {
  // Labels are written without a colon ("start"), reached after expansion ($l$ becomes "again") or
  // contain a blank. None of them may be reported as an unknown command.
  RunLines({"goto start", "trace skipped", "start", "set $l$, again", "goto $l$", "again",
            ":colon label"});
  // The message after << is evaluated only when the expectation fails, that is, when the list is
  // not empty, so front() is safe to call there.
  EXPECT_TRUE(Texts(llWarning).empty()) << Texts(llWarning).front();
}

TEST_F(ScriptDiagnosticsTest, AddLineWhoseFilesAreAllDefinedSaysSo) {
  // The second, identical -a line adds no task. It gets one warning for x and one for the pattern
  // that produced nothing new.
  WriteText(dir_.File("s.txt"), Expand("mountfs <dir>game\n-a x, <dir>a.o\n-a x, <dir>a.o\n"));
  parser_.RunScriptFile(dir_.File("s.txt"));
  EXPECT_EQ(Texts(llWarning),
            (std::vector<std::string>{
                "Operation for x was already defined",
                Expand("No new task from <dir>a.o: every file it matches was already defined")}));
}

TEST_F(ScriptDiagnosticsTest, Utf16ScriptsRunAsTheirText) {
  // The bytes start with the byte order mark of the chosen order, and then each 16-bit unit
  // follows, high byte first for big endian and low byte first otherwise. For example, the unit
  // 0x00E9 becomes 00 E9 in big endian and E9 00 in little endian. A character outside the BMP
  // arrives as two surrogate units.
  const auto utf16 = [](const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  for (const bool bigEndian : {false, true}) {
    logged_.clear();
    WriteText(dir_.File("u.txt"),
              utf16(u"trace caf\u00e9\r\ntrace \U0001F600\r\ntrace \xD800x\r\n", bigEndian));
    parser_.RunScriptFile(dir_.File("u.txt"));
    EXPECT_EQ(Texts(llTrace),
              (std::vector<std::string>{"caf\xC3\xA9", "\xF0\x9F\x98\x80", "\xEF\xBF\xBDx"}));
    EXPECT_EQ(DetailAfter(kUnrepresentableCharacter).rfind(dir_.File("u.txt") + ":3: ", 0), 0u);
    const CheckReport report = CheckScriptFile(dir_.File("u.txt"), parser_);
    ASSERT_EQ(report.Findings.size(), 1u);
    EXPECT_EQ(report.Findings[0].Origin.Number, 3);
  }
}

TEST(ConditionTest, SplitsAtItsOneOperator) {
  const struct {
    const char* text;
    const char* left;  // nullptr: no condition
    const char* rightOrProblem;
  } cases[] = {
      {"a == b", "a", "b"},
      {"a != b", "a", "b"},
      {"a ==== b", "a", "b"},  // empty items are dropped, as always
      {"a ==", nullptr, "no right side"},
      {"== b", nullptr, "no left side"},
      {"a = b", nullptr, "no == or != operator"},
      {"a == b == c", nullptr, "more than one operator"},
      {"a == != b", nullptr, "more than one operator"},
      {"a == b != c", nullptr, "more than one operator"},
  };
  for (const auto& c : cases) {
    // SplitCondition gives Sides only when the text has exactly one == or != with a side on each
    // end. Otherwise Sides is empty and Problem holds the reason that the run later puts into its
    // warning.
    const ParsedCondition parsed = SplitCondition(c.text);
    if (c.left) {
      ASSERT_TRUE(parsed.Sides) << c.text;
      EXPECT_EQ(parsed.Sides->Left, c.left);
      EXPECT_EQ(parsed.Sides->Right, c.rightOrProblem);
    } else {
      EXPECT_FALSE(parsed.Sides) << c.text;
      EXPECT_EQ(parsed.Problem, c.rightOrProblem) << c.text;
    }
  }
}

}  // namespace
}  // namespace kfs::test
