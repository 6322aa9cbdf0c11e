// The engine's placement, sorting and writing rules on small file systems.
#include <gtest/gtest.h>

#include "common/Error.h"
#include "engine/FatExceptions.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoFATclass.h"
#include "platform/Files.h"
#include "progress/Eventer.h"
#include "tests/support/FileSystemBuilder.h"
#include "tests/support/TestSupport.h"

namespace kfs {
namespace {

using test::Bytes;
using test::NamedData;

NamedData TinyEntries(const std::string& prefix, int count) {
  NamedData entries;
  for (int i = 0; i < count; ++i) entries.push_back({prefix + std::to_string(i) + ".o", {1, 2, 3}});
  return entries;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : fsDir_(work_.File("fs") + platform::kPathSep), source_(work_.File("source.bin")) {
    test::WriteBytes(source_, test::SampleBytes(1000, 1));
    eventer_.OnLog = [this](const void*, uint8_t level, const std::string& text) {
      if (level == llWarning) warnings_.push_back(text);
    };
  }

  TTask Task(uint8_t operation, const std::string& name, const std::string& bigId = "") const {
    TTask task;
    task.Operation = operation;
    task.Name = name;
    task.BigID = bigId;
    if (operation <= opAddOrReplace) {
      task.FileName = "source.bin";
      task.FileDir = work_.Path().string() + platform::kPathSep;
    }
    return task;
  }

  TTaskArray Adds(int count, uint8_t operation = opAdd) const {
    TTaskArray tasks;
    for (int i = 0; i < count; ++i) tasks.push_back(Task(operation, "new" + std::to_string(i)));
    return tasks;
  }

  std::unique_ptr<TKFS> Engine(const TBigMountArray& mounts = {}) {
    auto engine = std::make_unique<TKFS>(fsDir_);
    engine->Eventer = &eventer_;
    engine->Mount();
    engine->MountBigs(mounts);
    return engine;
  }

  static std::vector<size_t> ListSizes(const TKFS& engine, std::vector<int> slots) {
    std::vector<size_t> sizes;
    for (int slot : slots) sizes.push_back(engine.BigTasks()[slot].size());
    return sizes;
  }

  test::TempDir work_;
  std::string fsDir_;
  std::string source_;
  TEventer eventer_;
  std::vector<std::string> warnings_;
};

TEST_F(EngineTest, NewFilesFillTheLastArchiveUpTo500AndMoveOn) {
  test::FileSystemBuilder(fsDir_)
      .Archive(2, TinyEntries("a", 3))
      .Archive(5, TinyEntries("b", 490))
      .Finish();
  auto engine = Engine();
  engine->PrepareTasks(Adds(600));
  EXPECT_EQ(ListSizes(*engine, {2, 5, 6, 7, 8}), (std::vector<size_t>{0, 11, 501, 88, 0}));
}

TEST_F(EngineTest, NewFileSystemStartsAtSlotOne) {
  test::FileSystemBuilder(fsDir_).Finish();
  auto engine = Engine();
  engine->PrepareTasks(Adds(3));
  EXPECT_EQ(ListSizes(*engine, {0, 1}), (std::vector<size_t>{0, 3}));
}

TEST_F(EngineTest, FullLastArchiveSendsNewFilesToTheNextSlot) {
  test::FileSystemBuilder(fsDir_).Archive(3, TinyEntries("c", 600)).Finish();
  auto engine = Engine();
  TTaskArray tasks = {Task(opExtract, "c0.o")};
  for (const TTask& add : Adds(2)) tasks.push_back(add);
  engine->PrepareTasks(tasks);
  EXPECT_EQ(ListSizes(*engine, {3, 4}), (std::vector<size_t>{1, 2}));
}

TEST_F(EngineTest, AddOrReplaceOfNewFilesIgnoresTheLimitAndKnownFilesStayInTheirSlot) {
  test::FileSystemBuilder(fsDir_).Archive(1, TinyEntries("d", 2)).Finish();
  auto engine = Engine();
  TTaskArray tasks = Adds(700, opAddOrReplace);
  TTask known = Task(opAddOrReplace, "d1.o");
  known.BigNo = 7;
  tasks.push_back(known);
  engine->PrepareTasks(tasks);
  EXPECT_EQ(ListSizes(*engine, {1, 2, 7}), (std::vector<size_t>{701, 0, 0}));
  EXPECT_EQ(engine->BigTasks()[1].back().Task.Operation, opReplace);
}

TEST_F(EngineTest, RefusedTasksAreWarnedAboutOnce) {
  test::FileSystemBuilder(fsDir_).Archive(1, TinyEntries("e", 2)).Finish();
  auto engine = Engine();
  engine->PrepareTasks({Task(opReplace, "missing.o"), Task(opAdd, "e0.o"),
                        Task(opExtract, "missing.o"), Task(opDelete, "missing.o"),
                        Task(opDelete, "e1.o", "nosuchid")});
  const std::vector<std::string> expected = {
      "Error replacing missing.o: no such file found in bigs",
      "Error adding e0.o: file exists in zdata_01.big",
      "Error extracting 'missing.o': no such file found in bigs",
      "Error deleting 'missing.o': no such file found in bigs",
      "No open archive with the ID 'nosuchid': e1.o skipped"};
  EXPECT_EQ(warnings_, expected);
}

TEST_F(EngineTest, WildcardExtractMakesOneTaskPerEntryInSlotAndDirectoryOrder) {
  test::FileSystemBuilder(fsDir_)
      .Archive(2, {{"x/b.o", {1}}, {"x/a.txt", {2}}, {"x/a.o", {3}}})
      .Archive(1, {{"z.o", {4}}})
      .Finish();
  auto engine = Engine();
  TTask extract = Task(opExtract, "*.O");
  extract.FileDir = work_.File("out/deeper") + platform::kPathSep;
  extract.FileName = "ignored";
  engine->PrepareTasks({extract});
  EXPECT_TRUE(platform::DirectoryExists(extract.FileDir));
  std::vector<std::string> names;
  for (int slot : {1, 2})
    for (const TEngineTask& task : engine->BigTasks()[slot]) {
      names.push_back(task.Task.Name);
      EXPECT_EQ(task.Task.FileName, "");
    }
  EXPECT_EQ(names, (std::vector<std::string>{"z.o", "x/b.o", "x/a.o"}));
  engine->ProcessTasks();
  EXPECT_EQ(test::ReadBytes(extract.FileDir + "x[slash]a.o"), Bytes{3});
}

// Wildcard copies follow the script's own tasks in an archive's list, so here
// the delete comes last and wins.
TEST_F(EngineTest, LaterChangeOfTheSameEntryWinsWithAWarning) {
  test::FileSystemBuilder(fsDir_).Archive(1, {{"f.o", {9, 9}}, {"g.o", {8}}}).Finish();
  auto engine = Engine();
  engine->PrepareTasks({Task(opDelete, "f.*"), Task(opReplace, "f.o")});
  engine->ProcessTasks();
  engine.reset();
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("f.o is changed more than once"), std::string::npos);
  TkivoBIG archive(fsDir_ + "zdata_01.big", "kivo09");
  archive.Open();
  ASSERT_EQ(archive.Count(), 1u);
  EXPECT_EQ(archive.Entries()[0].Name, "g.o");
}

TEST_F(EngineTest, ArchiveThatFailedToOpenIsNeverCreatedAnew) {
  test::FileSystemBuilder(fsDir_).Archive(1, TinyEntries("h", 1)).Finish();
  const Bytes damaged = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 'g', 0, 0, 0, 0, 0, 0, 0, 0};
  test::WriteBytes(fsDir_ + "zdata_01.big", damaged);
  auto engine = Engine();
  engine->PrepareTasks(Adds(1));  // the last FAT entry names slot 1
  engine->ProcessTasks();
  EXPECT_EQ(test::ReadBytes(fsDir_ + "zdata_01.big"), damaged);
  EXPECT_FALSE(warnings_.empty());
}

TEST_F(EngineTest, SlotOutsideTheFatIsRefused) {
  test::FileSystemBuilder(fsDir_).Finish();
  auto engine = Engine();
  TTask task = Task(opAdd, "far.o");
  task.BigNo = 120;
  engine->PrepareTasks({task});
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "No archive slot 120 in kivo.fat: far.o skipped");
}

#ifndef _WIN32
// Archives are closed between uses here, so the directory lock is what keeps
// a second run out.
TEST_F(EngineTest, SecondEngineCannotMountAFileSystemInUse) {
  test::FileSystemBuilder(fsDir_).Archive(1, TinyEntries("l", 1)).Finish();
  auto first = Engine();
  TKFS second(fsDir_);
  try {
    second.Mount();
    FAIL() << "mounted twice";
  } catch (const KfsError& error) {
    EXPECT_NE(std::string(error.what()).find("is in use by another process"), std::string::npos);
  }
  // The first one still reads its parked archives.
  TTask extract = Task(opExtract, "l0.o");
  extract.FileDir = work_.Path().string() + platform::kPathSep;
  first->PrepareTasks({extract});
  first->ProcessTasks();
  EXPECT_TRUE(warnings_.empty());
  EXPECT_EQ(test::ReadBytes(work_.File("l0.o")), (Bytes{1, 2, 3}));
}
#endif

TEST(FatExceptionsTest, FirstMatchingRuleDecides) {
  const TFatExceptionTable rules = {
      {"m228__morph_target.o", 0, fcNoChange, false},
      {"m228__*.o", 75920, fcNoChange, false},
      {"setplays.big", 0, fcOff, true},
      {"both.o", 99200, fcOn, true},
  };
  const FatExceptionRules table(rules);
  struct Case {
    const char* name;
    int32_t size;
    uint8_t compressed;
  } const cases[] = {
      {"m228__morph_target.o", 5000, 1},
      {"M228__HEAD.O", 75920, 1},
      {"setplays.big", 300, 0},
      {"both.o", 300, 1},
      {"other.o", 5000, 1},
  };
  for (const Case& c : cases) {
    TFatEntry entry;
    entry.Size = 5000;
    entry.Compressed = 1;
    table.ApplyFatExceptions(c.name, entry, 300);
    EXPECT_EQ(entry.Size, c.size) << c.name;
    EXPECT_EQ(entry.Compressed, c.compressed) << c.name;
  }
}

}  // namespace
}  // namespace kfs
