// What the engine does when a task cannot be carried out: the task is left
// out with a warning that names it, and every other task is done.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/kivoCompr.h"
#include "formats/kivoFATclass.h"
#include "tests/unit/EngineFixture.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kfs {
namespace {

using test::Bytes;
using test::NamedData;

// Source files that fail while they are loaded and prepared: the file is
// gone, the working directory (where temporary copies go) cannot be written
// to, or the file is too large for the compressed format.
TEST_F(EngineTest, SourcesThatCannotBePreparedAreLeftOutOrStoredAsTheyAre) {
  const std::string oversized = work_.File("huge.bin");
  Bytes huge(kMaxUncompressedSize + 1, 7);
  huge[12345] = 1;
  test::WriteBytes(oversized, huge);
  struct Case {
    const char* name;
    std::string file;
    bool compress;
    bool inDeletedDirectory;  // runs in a working directory that was removed
    std::vector<std::string> warnings;
    NamedData stored;  // slot 1 afterwards, "keep.o" first
  };
  const std::vector<Case> cases = {
      {"the source vanished", "gone.bin", false, false, {"Loading gone.bin failed: "}, {}},
#ifndef _WIN32  // Windows cannot remove a process's working directory
      {"no temporary file can be made",
       "source.bin",
       true,
       true,
       {"Error creating temporary file: "},
       {}},
#endif
      {"too large to compress",
       "huge.bin",
       true,
       false,
       {"Cannot compress huge.bin: cannot be compressed: 16777216 bytes, the format holds at most "
        "16777215; it is stored uncompressed"},
       {{"x.o", huge}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir scratch;
    fsDir_ = scratch.File("fs") + platform::kPathSep;
    test::FileSystemBuilder(fsDir_).Archive(1, {{"keep.o", {5}}}).Finish();
    TTask task = Task(opAdd, "x.o");
    task.FileName = c.file;
    task.Compress = c.compress;
    TTask other = Task(opAdd, "other.o");  // is stored whatever happens to the first
    warnings_.clear();
    auto engine = Engine();
    {
      std::optional<test::ScopedCurrentDirectory> removed;
      if (c.inDeletedDirectory) {
        removed.emplace(scratch.File("cwd"));
        std::filesystem::remove(scratch.File("cwd"));
        other.Compress = false;
      }
      engine->PrepareTasks({task, other});
      engine->ProcessTasks();
    }
    engine->CreateFat();
    engine.reset();
    ASSERT_EQ(warnings_.size(), c.warnings.size()) << ::testing::PrintToString(warnings_);
    for (size_t i = 0; i < warnings_.size(); ++i)
      EXPECT_TRUE(warnings_[i].starts_with(c.warnings[i])) << warnings_[i];
    NamedData expected = {{"keep.o", {5}}};
    expected.insert(expected.end(), c.stored.begin(), c.stored.end());
    expected.push_back({"other.o", test::ReadBytes(source_)});
    EXPECT_EQ(ArchiveContents(fsDir_ + "zdata_01.big"), expected);
    TkivoFAT fat(fsDir_ + "kivo.fat", "kivo09");
    fat.Load();
    EXPECT_EQ(fat.Count(), expected.size());
  }
}

// A loose archive refuses to add a name it has and to replace, extract or
// delete one it lacks, and is left as it was.
TEST_F(EngineTest, LooseArchiveRefusalsLeaveItUnchanged) {
  test::FileSystemBuilder(fsDir_).Finish();
  const std::string loose = work_.File("loose.big");
  test::WriteArchive(loose, {{"here.o", {1, 2}}});
  const Bytes before = test::ReadBytes(loose);
  TTask extract = Task(opExtract, "absent.o", "lb");
  extract.FileDir = work_.File("out") + platform::kPathSep;
  struct Case {
    TTask task;
    std::string warning;
  } const cases[] = {
      {Task(opAdd, "here.o", "lb"), "Error adding 'here.o' - file already exists in " + loose},
      {Task(opReplace, "absent.o", "lb"),
       "Error replacing 'absent.o' - file not found in " + loose},
      {extract, "Error extracting 'absent.o' file not found in " + loose},
      {Task(opDelete, "absent.o", "lb"), "Error deleting 'absent.o' file not found in " + loose},
  };
  for (const Case& c : cases) {
    warnings_.clear();
    auto engine = Engine({{loose, "lb", false}});
    engine->PrepareTasks({c.task});
    engine->ProcessTasks();
    engine.reset();
    EXPECT_EQ(warnings_, std::vector<std::string>{c.warning});
    EXPECT_EQ(test::ReadBytes(loose), before) << c.warning;
  }
  EXPECT_FALSE(platform::PathExists(extract.FileDir + "absent.o"));
}

// The FAT says a file lies in slot 2; it is in slot 1. No task may write to
// the slot the FAT names or take another file there for it.
TEST_F(EngineTest, FatThatPointsToTheWrongSlotChangesNothing) {
  test::FileSystemBuilder(fsDir_)
      .Archive(1, {{"moved.o", {1}}, {"a.o", {2}}})
      .Archive(2, {{"b.o", {3}}})
      .Finish();
  {
    TkivoFAT fat(fsDir_ + "kivo.fat", "kivo09");
    fat.Load();
    TFatEntryAr entries = fat.Entries();
    fat.Clear();
    for (TFatEntry entry : entries) {
      if (entry.BigNo == 1 && entry.Index == 0) entry.BigNo = 2;
      fat.AddEntry(entry.BigNo, entry);
    }
    fat.Save();
  }
  const Bytes first = test::ReadBytes(fsDir_ + "zdata_01.big");
  const Bytes second = test::ReadBytes(fsDir_ + "zdata_02.big");
  TTask extract = Task(opExtract, "moved.o");
  extract.FileDir = work_.File("out") + platform::kPathSep;
  for (const TTask& task : {Task(opReplace, "moved.o"), Task(opDelete, "moved.o"), extract}) {
    warnings_.clear();
    auto engine = Engine();
    engine->PrepareTasks({task});
    engine->ProcessTasks();
    engine.reset();
    ASSERT_EQ(warnings_.size(), 1u) << ::testing::PrintToString(warnings_);
    EXPECT_NE(warnings_[0].find("moved.o"), std::string::npos) << warnings_[0];
    EXPECT_EQ(test::ReadBytes(fsDir_ + "zdata_01.big"), first);
    EXPECT_EQ(test::ReadBytes(fsDir_ + "zdata_02.big"), second);
  }
  EXPECT_FALSE(platform::PathExists(extract.FileDir + "moved.o"));
}

}  // namespace
}  // namespace kfs
