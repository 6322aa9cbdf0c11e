// The script commands that record tasks and mounts for the engine, and the
// file commands that act at once: what they record and what they log.
#include <gtest/gtest.h>

#include <set>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/unit/ScriptFixture.h"

namespace kfs::test {
namespace {

using platform::kPathSep;

// Fixture with a mods directory of five small files, each holding its own name as content, and a
// stand-alone archive file "loose.big" in the scratch directory.
class TaskCommandTest : public ScriptTest {
 protected:
  // `mods_` ends with the path separator, so file names are appended to it directly and it equals
  // the `FileDir` the tasks record.
  TaskCommandTest() : mods_(dir_.File("mods") + kPathSep) {
    platform::CreateDirectories(mods_);
    for (const char* name : {"a.o", "b.o", "c.o", "data[slash]x.o", "one.bin"})
      WriteText(mods_ + name, name);
    WriteArchiveFile(dir_.File("loose.big"));
  }

  // An empty archive file: the commands only test that it exists.
  static void WriteArchiveFile(const std::string& path) { WriteText(path, "BIGF"); }

  // Replaces "<mods>" and "<dir>" in a line by the scratch directories.
  std::string Expand(std::string line) const {
    // The "<dir>" replacement also ends with a separator, so "<dir>loose.big" becomes a full file
    // path.
    const std::string dir = dir_.Path().string() + kPathSep;
    // Every place each mark occurs is replaced, "<mods>" first and then "<dir>".
    for (const auto& [mark, path] : {std::pair{"<mods>", mods_}, std::pair{"<dir>", dir}})
      for (size_t at; (at = line.find(mark)) != std::string::npos;)
        line.replace(at, std::string(mark).size(), path);
    return line;
  }

  // Runs the lines in a fresh interpreter, so that no case sees another's tasks.
  void RunExpanded(scnparser& parser, const std::vector<std::string>& lines) {
    std::vector<std::string> expanded;
    for (const std::string& line : lines) expanded.push_back(Expand(line));
    // Each fresh parser is hooked to the fixture's eventer, and the log is cleared, so
    // `Messages()` shows only this run.
    parser.Eventer = &eventer_;
    logged_.clear();
    parser.RunScriptLines(expanded);
  }

  // One recorded task as text: operation, name, file, directory, flags, slot, ID.
  static std::string Describe(const TTask& task) {
    // Example: "-a data[slash]y.o, <mods>one.bin" gives "1 data/y.o [one.bin] [<mods>] c0 h2 -1
    // []". In the cases below, operation 1 is -a, 0 is -r, 3 is -e and 4 is -del. The compress
    // flag shows as c0 or c1. The slot is -1 without "|n". The ID is empty for tasks on the
    // mounted FS.
    return std::to_string(task.Operation) + " " + task.Name + " [" + task.FileName + "] [" +
           task.FileDir + "] c" + std::to_string(task.Compress) + " h" +
           std::to_string(task.FshHashing) + " " + std::to_string(task.BigNo) + " [" + task.BigID +
           "]";
  }
  static std::vector<std::string> RecordedTasks(const scnparser& parser) {
    std::vector<std::string> tasks;
    for (const TTask& task : parser.Tasks) tasks.push_back(Describe(task));
    return tasks;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const LoggedMessage& message : logged_)
      messages.push_back(std::to_string(message.Level) + " " + message.Text);
    return messages;
  }

  std::string mods_;
};

struct TaskCase {
  const char* name;
  std::vector<std::string> lines;
  // Compared with the recorded tasks in order, after `Expand()` has run on each entry.
  std::vector<std::string> tasks;     // Describe() of each task, "<mods>" expanded
  std::vector<std::string> messages;  // level and text, "<mods>"/"<dir>" expanded
};

// What the cases show: "[slash]" becomes "/" in a task name, but the disk file keeps it. "|c" sets
// compression and logs a level-2 SPLIT line, while any other flag stays in the name. A repeated
// add of one name is refused. Without a mount, every task line warns. An unknown ID is reported
// only by -a. Tasks under mountfs carry hashing mode 2 by default; the extract and delete tasks on
// a mounted archive show 0. Each task takes the hashing mode in force when its line runs:
// random_only gives 3, off gives 0, and after an unknown mode it is still 0.
TEST_F(TaskCommandTest, TaskLinesRecordTheirTasksAndReportWhatTheyRefuse) {
  const std::string sep(1, kPathSep);
  const TaskCase cases[] = {
      {"fixed name with an escape",
       {"mountfs <dir>", "-a data[slash]y.o, <mods>one.bin"},
       {"1 data/y.o [one.bin] [<mods>] c0 h2 -1 []"},
       {}},
      {"escaped disk name under a wildcard, compressed",
       {"mountfs <dir>", "-r *|c, <mods>data*"},
       {"0 data/x.o [data[slash]x.o] [<mods>] c1 h2 -1 []"},
       {"2 *|c SPLIT: *-c"}},
      {"a flag other than c stays in the name",
       {"mountfs <dir>", "-ar name|x, <mods>one.bin"},
       {"2 name|x [one.bin] [<mods>] c0 h2 -1 []"},
       {"2 name|x SPLIT: name-x"}},
      {"add and replace of one name are two tasks",
       {"mountfs <dir>", "-a x, <mods>one.bin", "-r x, <mods>one.bin"},
       {"1 x [one.bin] [<mods>] c0 h2 -1 []", "0 x [one.bin] [<mods>] c0 h2 -1 []"},
       {}},
      {"the same line twice",
       {"mountfs <dir>", "-a x|c, <mods>one.bin", "-a x|c, <mods>one.bin"},
       {"1 x [one.bin] [<mods>] c1 h2 -1 []"},
       {"2 x|c SPLIT: x-c", "2 x|c SPLIT: x-c", "4 Operation for x was already defined",
        "4 File not found: <mods>one.bin"}},
      {"archive number",
       {"mountfs <dir>", "-a|7 x, <mods>one.bin"},
       {"1 x [one.bin] [<mods>] c0 h2 7 []"},
       {}},
      {"nothing mounted",
       {"-a x, <mods>one.bin", "-e x, out.bin", "-del x"},
       {},
       {"4 No file or FS mounted for this operation", "4 No file or FS mounted for this operation",
        "4 No file or FS mounted for this operation"}},
      {"no disk file",
       {"mountfs <dir>", "-a x, <mods>none.bin"},
       {},
       {"4 File not found: <mods>none.bin"}},
      {"unknown archive ID: only task lines that add say so",
       {"-a x, <mods>one.bin, big07", "-e x, out.bin, big07", "-del x, big07"},
       {},
       {"4 Invalid ID: big07"}},
      {"extract and delete keep their names and address a mounted archive",
       {"mountbig <dir>loose.big, lb", "-e data[slash]*.o, <dir>out" + sep + "o.bin, lb",
        "-del|3 d/*, lb", "-e y, , lb"},
       {"3 data[slash]*.o [o.bin] [<dir>out" + sep + "] c0 h0 -1 [lb]", "4 d/* [] [] c0 h0 3 [lb]",
        "3 y [] [" + sep + "] c0 h0 -1 [lb]"},
       {}},
      {"hashing mode in force when the line runs",
       {"mountfs <dir>", "fshhashing random_only", "-a x, <mods>one.bin", "fshhashing off",
        "-a y, <mods>one.bin", "fshhashing nonsense", "-a z, <mods>one.bin"},
       {"1 x [one.bin] [<mods>] c0 h3 -1 []", "1 y [one.bin] [<mods>] c0 h0 -1 []",
        "1 z [one.bin] [<mods>] c0 h0 -1 []"},
       {}},
  };
  for (const TaskCase& c : cases) {
    // A new parser for each case, so that tasks and mounts never carry over between cases.
    scnparser parser;
    RunExpanded(parser, c.lines);
    std::vector<std::string> tasks, messages;
    // Expected texts use the same marks as the lines and are expanded the same way.
    for (const std::string& task : c.tasks) tasks.push_back(Expand(task));
    for (const std::string& message : c.messages) messages.push_back(Expand(message));
    EXPECT_EQ(RecordedTasks(parser), tasks) << c.name;
    EXPECT_EQ(Messages(), messages) << c.name;
  }
}

TEST_F(TaskCommandTest, MountsAndFileCommands) {
  const std::string sep(1, kPathSep);
  // Only log messages are checked here: a second mount of one file warns twice, once for the file
  // and once for the reused ID, and a missing archive warns once. copy creates missing directories
  // before copying. mkdir of a directory that already exists still reports success, and a second
  // rmdir of the same directory reports an error.
  const TaskCase cases[] = {
      {"an archive mounted twice",
       {"mountbig <dir>loose.big, b1", "mountbig <dir>loose.big, b1", "mountbig <dir>none.big, b2"},
       {},
       {"4 <dir>loose.big was mounted earlier as b1",
        "4 BigID 'b1' was used earlier for <dir>loose.big", "4 <dir>none.big not found"}},
      {"createbig of an existing file",
       {"createbig <dir>loose.big, nb1"},
       {},
       {"4 <dir>loose.big already exists"}},
      {"copy into a missing directory",
       {"copy <mods>one.bin, <dir>new" + sep + "deeper" + sep},
       {},
       {"1 Copying <mods>one.bin to <dir>new" + sep + "deeper" + sep,
        "2 <dir>new" + sep + "deeper" + sep + " does not exist. Creating...",
        "2 Copying successed"}},
      {"copy of a missing file",
       {"copy <mods>none.bin, <dir>"},
       {},
       {"1 Copying <mods>none.bin to <dir>", "4 Copying failed"}},
      {"mkdir of an existing directory, rmdir twice",
       {"mkdir <mods>", "rmdir <mods>", "rmdir <mods>"},
       {},
       {"2 <mods> successfully created", "2 <mods> successfully deleted",
        "4 Error deleting <mods>"}},
  };
  for (const TaskCase& c : cases) {
    scnparser parser;
    RunExpanded(parser, c.lines);
    std::vector<std::string> messages;
    for (const std::string& message : c.messages) messages.push_back(Expand(message));
    EXPECT_EQ(Messages(), messages) << c.name;
  }
  // The copy case ran inside the loop above, so its file must now be in the newly created
  // directories with its content unchanged.
  EXPECT_EQ(ReadText(dir_.File("new" + sep + "deeper" + sep + "one.bin")), "one.bin");
}

TEST_F(TaskCommandTest, MountsAreRecordedInOrderWithTheirIds) {
  scnparser parser;
  // Both mount kinds are recorded in script order, and createbig is marked as a new archive.
  RunExpanded(parser, {"mountbig <dir>loose.big, lb", "createbig <dir>new.big, nb"});
  ASSERT_EQ(parser.BigMounts.size(), 2u);
  EXPECT_EQ(parser.BigMounts[0].FileName, dir_.File("loose.big"));
  EXPECT_FALSE(parser.BigMounts[0].CreateNew);
  EXPECT_EQ(parser.BigMounts[1].BigID, "nb");
  EXPECT_TRUE(parser.BigMounts[1].CreateNew);
  // createbig only records the mount and writes no file.
  EXPECT_FALSE(platform::FileExists(dir_.File("new.big")));  // the engine writes it
}

// The enumeration order is the platform's: one task for the first file it
// returns (any of the three), a warning for each further one.
TEST_F(TaskCommandTest, FixedNameWithSeveralMatchesTakesTheFirstFile) {
  scnparser parser;
  // "?.o" matches the one-letter names a.o, b.o and c.o, but not data[slash]x.o.
  RunExpanded(parser, {"mountfs <dir>", "-a name, <mods>?.o"});
  ASSERT_EQ(parser.Tasks.size(), 1u);
  EXPECT_EQ(parser.Tasks[0].Name, "name");
  const std::set<std::string> matches = {"a.o", "b.o", "c.o"};
  EXPECT_TRUE(matches.count(parser.Tasks[0].FileName)) << parser.Tasks[0].FileName;
  EXPECT_EQ(parser.Tasks[0].FileDir, mods_);
  // One warning for each of the two matches that follow the first.
  EXPECT_EQ(Texts(llWarning),
            std::vector<std::string>(2, "Operation for name was already defined"));
}

TEST_F(TaskCommandTest, EveryGroupModeLineDrawsANewGroupHash) {
  scnparser parser;
  // The first two lines each draw a group hash. fshhash then sets an explicit one, after which z
  // is added.
  RunExpanded(parser, {"mountfs <dir>", "fshhashing group_random_only", "-a x, <mods>one.bin",
                       "fshhashing group_random_only", "-a y, <mods>one.bin",
                       "fshhash 0x0123456789abcdefXYZ", "-a z, <mods>one.bin"});
  ASSERT_EQ(parser.Tasks.size(), 3u);
  // group_random_only records mode 4 with a hash of 10 characters, drawn anew for each
  // "fshhashing" line, so x and y differ.
  EXPECT_EQ(parser.Tasks[0].FshHashing, 4);
  EXPECT_EQ(parser.Tasks[0].FshHash.size(), 10u);
  EXPECT_NE(parser.Tasks[0].FshHash, parser.Tasks[1].FshHash);
  // The explicit hash keeps only its first 15 characters: "0x" and 13 hex digits, with the rest
  // dropped.
  EXPECT_EQ(parser.Tasks[2].FshHash, "0x0123456789abc");
}

}  // namespace
}  // namespace kfs::test
