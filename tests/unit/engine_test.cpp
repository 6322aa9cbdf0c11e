// The engine's placement, sorting and writing rules on small file systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/Error.h"
#include "engine/FatExceptions.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoCompr.h"
#include "formats/kivoFATclass.h"
#include "formats/kivoFSHclass.h"
#include "platform/Files.h"
#include "progress/Eventer.h"
#include "tests/support/FileSystemBuilder.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/EngineFixture.h"

namespace kfs {
namespace {

using test::Bytes;
using test::NamedData;
using test::TinyEntries;

// New files go to the highest slot in use, not to earlier slots with room: slot 2 keeps its 3
// entries and gets no task.
TEST_F(EngineTest, NewFilesFillTheLastArchiveUpTo500AndMoveOn) {
  test::FileSystemBuilder(fsDir_)
      .Archive(2, TinyEntries("a", 3))
      .Archive(5, TinyEntries("b", 490))
      .Finish();
  auto engine = Engine();
  engine->PrepareTasks(Adds(600));
  // Tracing the 600 adds: slot 5 takes 11 and so reaches 501 entries, slot 6 is filled with 501,
  // slot 7 takes the remaining 88, and slot 8 is never reached.
  EXPECT_EQ(ListSizes(*engine, {2, 5, 6, 7, 8}), (std::vector<size_t>{0, 11, 501, 88, 0}));
}

TEST_F(EngineTest, NewFileSystemStartsAtSlotOne) {
  test::FileSystemBuilder(fsDir_).Finish();
  auto engine = Engine();
  engine->PrepareTasks(Adds(3));
  // With no archive in the FAT, adds start in slot 1 and slot 0 gets none.
  EXPECT_EQ(ListSizes(*engine, {0, 1}), (std::vector<size_t>{0, 3}));
}

TEST_F(EngineTest, FullLastArchiveSendsNewFilesToTheNextSlot) {
  // Slot 3 already holds 600 entries, past the count at which adds move on, so no new file may go
  // there.
  test::FileSystemBuilder(fsDir_).Archive(3, TinyEntries("c", 600)).Finish();
  auto engine = Engine();
  TTaskArray tasks = {Task(opExtract, "c0.o")};
  for (const TTask& add : Adds(2)) tasks.push_back(add);
  engine->PrepareTasks(tasks);
  // The extract stays with its entry in slot 3 as that slot's one task; both adds open slot 4.
  EXPECT_EQ(ListSizes(*engine, {3, 4}), (std::vector<size_t>{1, 2}));
}

TEST_F(EngineTest, AddOrReplaceOfNewFilesIgnoresTheLimitAndKnownFilesStayInTheirSlot) {
  test::FileSystemBuilder(fsDir_).Archive(1, TinyEntries("d", 2)).Finish();
  auto engine = Engine();
  TTaskArray tasks = Adds(700, opAddOrReplace);
  TTask known = Task(opAddOrReplace, "d1.o");
  // The slot given for a name the FAT already knows is not used: d1.o is listed in slot 1, where
  // it lies, and slot 7 stays empty.
  known.BigNo = 7;
  tasks.push_back(known);
  engine->PrepareTasks(tasks);
  // Slot 1 takes all 700 new names plus d1.o, 701 tasks, although that is more than plain adds
  // would put in one archive.
  EXPECT_EQ(ListSizes(*engine, {1, 2, 7}), (std::vector<size_t>{701, 0, 0}));
  // The task for the known name becomes a replace and is listed after the new names.
  EXPECT_EQ(engine->BigTasks()[1].back().Task.Operation, opReplace);
}

TEST_F(EngineTest, RefusedTasksAreWarnedAboutOnce) {
  test::FileSystemBuilder(fsDir_).Archive(1, TinyEntries("e", 2)).Finish();
  auto engine = Engine();
  // One task for each kind of refusal; the last names an archive ID that no mount has.
  engine->PrepareTasks({Task(opReplace, "missing.o"), Task(opAdd, "e0.o"),
                        Task(opExtract, "missing.o"), Task(opDelete, "missing.o"),
                        Task(opDelete, "e1.o", "nosuchid")});
  const std::vector<std::string> expected = {
      "Error replacing missing.o: no such file found in bigs",
      "Error adding e0.o: file exists in zdata_01.big",
      "Error extracting 'missing.o': no such file found in bigs",
      "Error deleting 'missing.o': no such file found in bigs",
      "No open archive with the ID 'nosuchid': e1.o skipped"};
  // Exactly one warning for each refused task, in the order the tasks were given.
  EXPECT_EQ(warnings_, expected);
}

TEST_F(EngineTest, WildcardExtractMakesOneTaskPerEntryInSlotAndDirectoryOrder) {
  test::FileSystemBuilder(fsDir_)
      .Archive(2, {{"x/b.o", {1}}, {"x/a.txt", {2}}, {"x/a.o", {3}}})
      .Archive(1, {{"z.o", {4}}})
      .Finish();
  auto engine = Engine();
  // The pattern matches without regard to case: "*.O" takes both ".o" entries but not x/a.txt.
  TTask extract = Task(opExtract, "*.O");
  // The nested output directory does not exist yet; PrepareTasks creates it, as the check below
  // shows.
  extract.FileDir = work_.File("out/deeper") + platform::kPathSep;
  // Each expanded task is saved under its entry's own name, so this FileName is dropped and comes
  // back empty.
  extract.FileName = "ignored";
  engine->PrepareTasks({extract});
  EXPECT_TRUE(platform::DirectoryExists(extract.FileDir));
  std::vector<std::string> names;
  for (int slot : {1, 2})
    for (const TEngineTask& task : engine->BigTasks()[slot]) {
      names.push_back(task.Task.Name);
      EXPECT_EQ(task.Task.FileName, "");
    }
  // Slot 1 comes first though it was built second, and within slot 2 the entries keep their stored
  // order, x/b.o before x/a.o, not sorted by name.
  EXPECT_EQ(names, (std::vector<std::string>{"z.o", "x/b.o", "x/a.o"}));
  engine->ProcessTasks();
  // The '/' in the entry name is written as "[slash]" in the extracted file's name, so no
  // subdirectory is made.
  EXPECT_EQ(test::ReadBytes(extract.FileDir + "x[slash]a.o"), Bytes{3});
}

// Wildcard copies follow the script's own tasks in an archive's list, so here
// the delete comes last and wins.
TEST_F(EngineTest, LaterChangeOfTheSameEntryWinsWithAWarning) {
  test::FileSystemBuilder(fsDir_).Archive(1, {{"f.o", {9, 9}}, {"g.o", {8}}}).Finish();
  auto engine = Engine();
  // The wildcard delete is given first but, once expanded, is listed after the explicit replace of
  // f.o; processing replaces f.o and then deletes it.
  engine->PrepareTasks({Task(opDelete, "f.*"), Task(opReplace, "f.o")});
  engine->ProcessTasks();
  engine.reset();
  ASSERT_EQ(warnings_.size(), 1u);
  // The second change to f.o is reported, not refused.
  EXPECT_NE(warnings_[0].find("f.o is changed more than once"), std::string::npos);
  TkivoBIG archive(fsDir_ + "zdata_01.big", "kivo09");
  archive.Open();
  // Only g.o remains, so the delete took effect and the replacement did not survive it.
  ASSERT_EQ(archive.Count(), 1u);
  EXPECT_EQ(archive.Entries()[0].Name, "g.o");
}

TEST_F(EngineTest, ArchiveThatFailedToOpenIsNeverCreatedAnew) {
  test::FileSystemBuilder(fsDir_).Archive(1, TinyEntries("h", 1)).Finish();
  // 17 bytes that are not an archive, written over slot 1 after the FAT was built, so the FAT
  // still names slot 1.
  const Bytes damaged = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 'g', 0, 0, 0, 0, 0, 0, 0, 0};
  test::WriteBytes(fsDir_ + "zdata_01.big", damaged);
  auto engine = Engine();
  engine->PrepareTasks(Adds(1));  // the last FAT entry names slot 1
  engine->ProcessTasks();
  // The damaged file is byte for byte as before: the engine neither rewrote nor replaced it.
  EXPECT_EQ(test::ReadBytes(fsDir_ + "zdata_01.big"), damaged);
  EXPECT_NE(std::find(warnings_.begin(), warnings_.end(),
                      "Cannot write zdata_01.big: the archive exists but could not be opened"),
            warnings_.end())
      << ::testing::PrintToString(warnings_);
}

TEST_F(EngineTest, SlotOutsideTheFatIsRefused) {
  test::FileSystemBuilder(fsDir_).Finish();
  auto engine = Engine();
  TTask task = Task(opAdd, "far.o");
  // Slot 120 lies beyond the 100 slots the engine keeps, the size Bigs() has in the mount test.
  task.BigNo = 120;
  engine->PrepareTasks({task});
  ASSERT_EQ(warnings_.size(), 1u);
  // The task is refused in PrepareTasks, before any processing.
  EXPECT_EQ(warnings_[0], "No archive slot 120 in kivo.fat: far.o skipped");
}

#ifndef _WIN32
// Archives are closed between uses here, so the directory lock is what keeps
// a second run out.
TEST_F(EngineTest, SecondEngineCannotMountAFileSystemInUse) {
  test::FileSystemBuilder(fsDir_).Archive(1, TinyEntries("l", 1)).Finish();
  auto first = Engine();
  // A second engine on the same directory while the first is still mounted.
  TKFS second(fsDir_);
  try {
    second.Mount();
    FAIL() << "mounted twice";
  } catch (const KfsError& error) {
    // The refusal comes as a KfsError thrown by Mount, not as a return value.
    EXPECT_NE(std::string(error.what()).find("is in use by another process"), std::string::npos);
  }
  // The first one still reads its parked archives.
  TTask extract = Task(opExtract, "l0.o");
  extract.FileDir = work_.Path().string() + platform::kPathSep;
  first->PrepareTasks({extract});
  first->ProcessTasks();
  EXPECT_TRUE(warnings_.empty());
  // l0.o, as TinyEntries built it, holds {1, 2, 3}, so the first engine read the right entry after
  // the failed second mount.
  EXPECT_EQ(test::ReadBytes(work_.File("l0.o")), (Bytes{1, 2, 3}));
}
#endif

// The hash text an FSH file ends up with, by mode, by whether the archive
// already holds a file of that name, and by the script's group hash.
TEST_F(EngineTest, FshHashesFollowTheModeOfTheTask) {
  const std::string oldHash = "0xaaaabbbb", sourceHash = "0x00000000", group = "0x12345678";
  // A marker, not a hash text: cases that expect it are checked for shape instead of value.
  const std::string random = "<random>";
  struct Case {
    const char* name;
    uint8_t mode;
    bool existing;  // replace old.fsh, else add new.fsh
    std::string groupHash;
    std::string stored;
  } const cases[] = {
      {"off", 0, true, "", sourceHash},
      {"off with a group hash", 0, true, group, group},
      {"retrieve only, existing", 1, true, "", oldHash},
      {"retrieve only, new", 1, false, "", sourceHash},
      {"retrieve and random, existing", 2, true, "", oldHash},
      {"retrieve and random, new", 2, false, "", random},
      {"random only", 3, true, "", random},
      {"group random only", 4, true, group, group},
      {"group retrieve and random, existing", 5, true, group, oldHash},
      {"group retrieve and random, new", 5, false, group, group},
  };
  // The one source file for every case; it carries sourceHash, so a stored sourceHash means the
  // source's own hash was kept.
  test::WriteBytes(work_.File("pic.fsh"), test::FshFile(sourceHash));
  for (const Case& c : cases) {
    // Each case gets a fresh file system, so a replace in one case cannot change old.fsh for the
    // next.
    test::TempDir scratch;
    fsDir_ = scratch.File("fs") + platform::kPathSep;
    test::FileSystemBuilder(fsDir_).Archive(1, {{"old.fsh", test::FshFile(oldHash)}}).Finish();
    // existing picks a replace of old.fsh, whose stored hash is oldHash; otherwise new.fsh is
    // added and has no earlier hash to retrieve.
    TTask task = Task(c.existing ? opReplace : opAdd, c.existing ? "old.fsh" : "new.fsh");
    task.FileName = "pic.fsh";
    task.FshHashing = c.mode;
    task.FshHash = c.groupHash;
    auto engine = Engine();
    engine->PrepareTasks({task});
    engine->ProcessTasks();
    engine.reset();
    TkivoBIG archive(fsDir_ + "zdata_01.big", "kivo09");
    archive.Open();
    // The entry is read in place from the archive's stream after seeking to it.
    archive.SeekEntry(archive.FindEntry(task.Name));
    TkivoFSH reader;
    reader.ReadFromStream(archive.Stream());
    ASSERT_EQ(reader.Hashes.size(), 1u) << c.name;
    if (c.stored == random) {
      // A random hash must have the length of the other hash texts, 10 characters, and differ from
      // both the old and the source hash.
      EXPECT_EQ(reader.Hashes[0].size(), 10u) << c.name;
      EXPECT_NE(reader.Hashes[0], oldHash) << c.name;
      EXPECT_NE(reader.Hashes[0], sourceHash) << c.name;
    } else {
      EXPECT_EQ(reader.Hashes[0], c.stored) << c.name;
    }
  }
  // warnings_ is not cleared between cases, so this covers all ten.
  EXPECT_TRUE(warnings_.empty());
}

// Only FSH files of the game file system get a hash: a loose archive stores
// what it is given, and an ordinary file under a group hash is stored as it is.
TEST_F(EngineTest, FilesThatAreNotHashedAreStoredUnchanged) {
  test::FileSystemBuilder(fsDir_).Archive(1, TinyEntries("k", 1)).Finish();
  const std::string loose = work_.File("loose.big");
  test::WriteArchive(loose, {});
  const Bytes fsh = test::FshFile("0x00000000");
  test::WriteBytes(work_.File("pic.fsh"), fsh);
  TTask toLoose = Task(opAdd, "pic.fsh", "lb");
  toLoose.FileName = "pic.fsh";
  // Mode 3 gives a random hash in the file system; in a loose archive the file must come out as it
  // went in.
  toLoose.FshHashing = 3;
  TTask ordinary = Task(opAdd, "plain.o");
  // A group hash on a source that is not an FSH file, so the engine tries to hash it.
  ordinary.FshHash = "0x12345678";
  auto engine = Engine({{loose, "lb", false}});
  engine->PrepareTasks({toLoose, ordinary});
  engine->ProcessTasks();
  engine.reset();
  // The only warning comes from plain.o, whose source is the fixture's source.bin; the loose FSH
  // task is not hashed and warns nothing.
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "Error hashing source.bin: Not a FSH file");
  TkivoBIG looseArchive(loose, "kivo09");
  looseArchive.Open();
  ASSERT_EQ(looseArchive.Count(), 1u);
  looseArchive.ExtractEntry(0, work_.Path().string() + platform::kPathSep, false, "back.fsh");
  // Extracted under a new name, the loose entry equals the FSH file byte for byte.
  EXPECT_EQ(test::ReadBytes(work_.File("back.fsh")), fsh);
  TkivoBIG fsArchive(fsDir_ + "zdata_01.big", "kivo09");
  fsArchive.Open();
  fsArchive.ExtractEntry(fsArchive.FindEntry("plain.o"), work_.Path().string() + platform::kPathSep,
                         false, "back.o");
  // After the failed hashing, plain.o holds the untouched source.
  EXPECT_EQ(test::ReadBytes(work_.File("back.o")), test::ReadBytes(source_));
}

// Hashing and compression work on loaded data: an extract or delete task
// that carries such settings is carried out as it is.
TEST_F(EngineTest, TasksWithoutDataAreNeitherHashedNorCompressed) {
  test::FileSystemBuilder(fsDir_)
      .Archive(1, {{"m.fsh", test::FshFile("0xaaaabbbb")}, {"n.o", {7}}})
      .Finish();
  TTask extract = Task(opExtract, "m.fsh");
  extract.FileDir = work_.Path().string() + platform::kPathSep;
  extract.FileName = "out.fsh";
  TTask remove = Task(opDelete, "n.o");
  // Both tasks carry every data setting, and none of them may be applied.
  for (TTask* task : {&extract, &remove}) {
    task->Compress = true;
    task->FshHashing = 3;
    task->FshHash = "0x12345678";
  }
  auto engine = Engine();
  engine->PrepareTasks({extract, remove});
  engine->ProcessTasks();
  engine.reset();
  EXPECT_TRUE(warnings_.empty());
  // The extracted file keeps its stored hash, neither a random one nor the group hash.
  EXPECT_EQ(test::ReadBytes(work_.File("out.fsh")), test::FshFile("0xaaaabbbb"));
  TkivoBIG archive(fsDir_ + "zdata_01.big", "kivo09");
  archive.Open();
  // n.o was deleted and m.fsh remains.
  EXPECT_EQ(archive.Count(), 1u);
}

// What mounting reports, from no file system at all to archives that fail to
// open. Messages of the format classes are cut to their first words.
TEST_F(EngineTest, MountReportsEachOutcomeAtItsLevel) {
  const std::string garbage = "not an archive at all";
  struct Case {
    const char* name;
    // Builds the case's file-system directory; null where nothing is to exist.
    std::function<void(const std::string& dir)> setUp;
    bool noDirectory;
    bool mounted;
    std::vector<std::string> logged;
  };
  const std::string sep(1, platform::kPathSep);
  const Case cases[] = {
      {"no file-system directory",
       nullptr,
       true,
       false,
       {"2 No_file_system mode", "0 Mounting BIGs"}},
      {"a directory without a FAT",
       [](const std::string& dir) { platform::CreateDirectories(dir); },
       false,
       false,
       {"0 Mounting FS at '<fs>'", "2 No file system found", "0 Mounting BIGs"}},
      {"slot 0 fails as usual, slot 3 with a warning, slot 2 missing",
       [&](const std::string& dir) {
         test::FileSystemBuilder(dir).Archive(1, TinyEntries("m", 1)).Finish();
         // Garbage in slots 0 and 3 around a valid slot 1; slot 2 is absent and logs no line.
         test::WriteText(dir + "zdata_00.big", garbage);
         test::WriteText(dir + "zdata_03.big", garbage);
       },
       false,
       true,
       {"0 Mounting FS at '<fs>'", "9 mount", "1 Loading kivo.fat", "1 Loading zdata_xx.big",
        "2 zdata_00.big", "2 Error opening zdata_00.big: ... (as usual)", "2 zdata_01.big",
        "2 zdata_03.big", "4 Error opening zdata_03.big: ...", "0 Mounting BIGs",
        "1 Opening <work>missing.big", "5 Error opening <work>missing.big: ...",
        "1 Creating <work>no" + sep + "such" + sep + "new.big",
        "5 Error creating <work>no" + sep + "such" + sep + "new.big: ..."}},
  };
  const std::string work = work_.Path().string() + sep;
  // Two loose mounts that both fail: the first file does not exist, the second is to be created in
  // a directory that does not exist; the last field selects creation, as the "Creating" line
  // shows.
  const TBigMountArray failingMounts = {{work + "missing.big", "m", false},
                                        {work + "no" + sep + "such" + sep + "new.big", "n", true}};
  for (const Case& c : cases) {
    test::TempDir scratch;
    // An empty path stands for no file-system directory at all.
    fsDir_ = c.noDirectory ? std::string() : scratch.File("fs") + platform::kPathSep;
    if (c.setUp) c.setUp(fsDir_);
    logged_.clear();
    // The failing loose mounts are passed only in the mounted case; the other cases mount an empty
    // list.
    auto engine = Engine(c.mounted ? failingMounts : TBigMountArray());
    EXPECT_EQ(engine->Mounted(), c.mounted) << c.name;
    std::vector<std::string> logged;
    for (std::string line : logged_) {
      // Keep the engine's own words; the reason comes from the archive class.
      const size_t reason = line.find(": ", line.find("Error "));
      if (line.find("Error ") != std::string::npos && reason != std::string::npos)
        line = line.substr(0, reason + 2) + "..." +
               (line.ends_with(" (as usual)") ? " (as usual)" : "");
      logged.push_back(line);
    }
    std::vector<std::string> expected;
    for (std::string line : c.logged) {
      // Only the first occurrence of each mark is replaced, enough since each expected line holds
      // at most one.
      for (const auto& [mark, path] :
           {std::pair{std::string("<fs>"), fsDir_}, std::pair{std::string("<work>"), work}})
        if (const size_t at = line.find(mark); at != std::string::npos)
          line.replace(at, mark.size(), path);
      expected.push_back(line);
    }
    EXPECT_EQ(logged, expected) << c.name;
    // Failed loose mounts still take their places in Mounts(), left null as checked below.
    EXPECT_EQ(engine->Mounts().size(), c.mounted ? 2u : 0u) << c.name;
    if (c.mounted) {
      EXPECT_EQ(engine->Bigs().size(), 100u);
      // Slots 0 and 3 failed to open and stay null, as do both loose mounts.
      EXPECT_FALSE(engine->Bigs()[0] || engine->Bigs()[3] || engine->Mounts()[0] ||
                   engine->Mounts()[1]);
    } else {
      // Without a file system neither rebuild logs a line or writes a file.
      logged_.clear();
      engine->CreateFat();
      engine->CreateBhFiles();
      EXPECT_TRUE(logged_.empty()) << c.name;
    }
  }
}

// A whole run with every kind of task: what it did to the archives, the FAT,
// the ".bh" files and the extracted files, and the order of the headings and
// progress sections that readers of the log and the window's configuration
// rely on.
TEST_F(EngineTest, WholeRunDoesEveryTaskAndReportsItsStagesInOrder) {
  test::FileSystemBuilder(fsDir_)
      .Archive(1, {{"a.o", {1, 2}}, {"pic.fsh", test::FshFile("0xaaaabbbb")}})
      .Archive(3, {{"c.o", {3}}})
      .Finish();
  test::WriteBytes(work_.File("pic.fsh"), test::FshFile("0x00000000"));
  const std::string loose = work_.File("loose.big");
  test::WriteArchive(loose, {{"z.o", {9}}});
  const std::string out = work_.File("out") + platform::kPathSep;

  // Built by hand rather than with Engine() so the handler below is in place before Mount and can
  // filter on this engine as sender.
  auto engine = std::make_unique<TKFS>(fsDir_);
  std::vector<std::string> stages;
  eventer_.OnLog = [&](const void* sender, uint8_t level, const std::string& text) {
    if (level == llWarning) warnings_.push_back(text);
    // Only headings and sections sent by the engine itself are kept, sections marked with "S ".
    if (sender == engine.get() && (level == llHeading || level == llSection))
      stages.push_back((level == llSection ? "S " : "") + text);
  };
  engine->Eventer = &eventer_;
  engine->Game.Title = "KIVO 09";
  TTask add = Task(opAdd, "n.o");
  add.Compress = true;
  TTask fsh = Task(opReplace, "pic.fsh");
  fsh.FileName = "pic.fsh";
  // Mode 1 retrieves the hash of the existing pic.fsh, so the replace stores exactly what was
  // there.
  fsh.FshHashing = 1;
  TTask extract = Task(opExtract, "*.o");
  extract.FileDir = out;
  TTask toLoose = Task(opAddOrReplace, "z.o", "lb");
  toLoose.Compress = true;
  engine->Mount();
  engine->MountBigs({{loose, "lb", false}});
  // The delete of c.o comes last, yet the wildcard extract still finds c.o, as checked below.
  engine->PrepareTasks({add, fsh, extract, toLoose, Task(opDelete, "c.o")});
  engine->ProcessTasks();
  engine->CreateFat();
  engine->CreateBhFiles();
  engine.reset();  // lets go of the archives

  EXPECT_TRUE(warnings_.empty()) << ::testing::PrintToString(warnings_);
  const std::vector<std::string> expectedStages = {"Mounting FS at '" + fsDir_ + "'",
                                                   "S mount",
                                                   "Mounting BIGs",
                                                   "Processing tasks",
                                                   "S sort_tasks",
                                                   "Prepairing files",
                                                   "S load_files",
                                                   "S fsh_hash",
                                                   "Compressing files",
                                                   "S compress",
                                                   "S big_work",
                                                   "Processing zdata_01.big",
                                                   "Processing zdata_03.big",
                                                   "Processing " + loose,
                                                   "Creating new kivo.fat",
                                                   "S create_fat"};
  // Mount, task sorting, loading, FSH hashing and compression come first, then one heading per
  // archive in slot order with the loose archive last, and finally the FAT; CreateBhFiles adds no
  // heading or section.
  EXPECT_EQ(stages, expectedStages);

  // Extractions read the archives before the delete.
  EXPECT_EQ(test::ReadBytes(out + "a.o"), (Bytes{1, 2}));
  EXPECT_EQ(test::ReadBytes(out + "c.o"), (Bytes{3}));
  const Bytes source = test::ReadBytes(source_);
  EXPECT_EQ(ArchiveContents(fsDir_ + "zdata_01.big"),
            (NamedData{{"a.o", {1, 2}}, {"pic.fsh", test::FshFile("0xaaaabbbb")}}));
  // n.o went to slot 3, the last archive, which after the delete of c.o holds only n.o,
  // compressed.
  EXPECT_EQ(ArchiveContents(fsDir_ + "zdata_03.big"), (NamedData{{"n.o", CompressBuffer(source)}}));
  EXPECT_EQ(ArchiveContents(loose), (NamedData{{"z.o", CompressBuffer(source)}}));
  // Slot 2 was never in use and no task made it.
  EXPECT_FALSE(platform::FileExists(fsDir_ + "zdata_02.big"));

  TkivoFAT fat(fsDir_ + "kivo.fat", "kivo09");
  fat.Load();
  std::vector<std::string> fatEntries;
  for (const TFatEntry& entry : fat.Entries())
    fatEntries.push_back(std::to_string(entry.BigNo) + ":" + std::to_string(entry.Index) + " " +
                         std::to_string(entry.Size) + " c" + std::to_string(entry.Compressed));
  const std::string fshSize = std::to_string(test::FshFile("0xaaaabbbb").size());
  // Each line is "slot:index size cflag"; n.o records the uncompressed source size with the
  // compressed flag set.
  EXPECT_EQ(fatEntries, (std::vector<std::string>{"1:0 2 c0", "1:1 " + fshSize + " c0",
                                                  "3:0 " + std::to_string(source.size()) + " c1"}));
  // Each .bh file is 16 bytes plus 8 per entry: one entry in slot 3, two in slot 1.
  EXPECT_EQ(test::ReadBytes(fsDir_ + "zdata_03.bh").size(), 16u + 8);
  EXPECT_EQ(test::ReadBytes(fsDir_ + "zdata_01.bh").size(), 16u + 8 * 2);
}

TEST(FatExceptionsTest, FirstMatchingRuleDecides) {
  // Traced through the cases: size 0 with the last field false leaves the size, a nonzero size
  // with false is written in, and with true the size becomes the value passed to
  // ApplyFatExceptions, here 300; fcOff and fcOn set the compressed flag, fcNoChange keeps it.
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
    // Every entry starts at size 5000, compressed, so fields a rule leaves alone still show these
    // values.
    entry.Size = 5000;
    entry.Compressed = 1;
    table.ApplyFatExceptions(c.name, entry, 300);
    EXPECT_EQ(entry.Size, c.size) << c.name;
    EXPECT_EQ(entry.Compressed, c.compressed) << c.name;
  }
}

}  // namespace
}  // namespace kfs
