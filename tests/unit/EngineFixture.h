// An engine on a scratch file system, with tasks built from one source file
// and the messages it logs collected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "platform/Files.h"
#include "progress/Eventer.h"
#include "tests/support/FileSystemBuilder.h"
#include "tests/support/TestSupport.h"

namespace kfs {

namespace test {

inline NamedData TinyEntries(const std::string& prefix, int count) {
  NamedData entries;
  for (int i = 0; i < count; ++i) entries.push_back({prefix + std::to_string(i) + ".o", {1, 2, 3}});
  return entries;
}

}  // namespace test

// Every message the engine logs is kept; warnings also on their own.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : fsDir_(work_.File("fs") + platform::kPathSep), source_(work_.File("source.bin")) {
    test::WriteBytes(source_, test::SampleBytes(1000, 1));
    eventer_.OnLog = [this](const void*, uint8_t level, const std::string& text) {
      if (level == llWarning) warnings_.push_back(text);
      logged_.push_back(std::to_string(level) + " " + text);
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

  // Every entry of an archive with its stored bytes, in directory order.
  static test::NamedData ArchiveContents(const std::string& path) {
    TkivoBIG archive(path, "kivo09");
    archive.Open();
    test::NamedData contents;
    for (int32_t i = 0; i < static_cast<int32_t>(archive.Count()); ++i) {
      archive.SeekEntry(i);
      test::Bytes data(static_cast<size_t>(archive.Entries()[i].Size));
      if (!data.empty()) archive.Stream().Read(data.data(), data.size());
      contents.push_back({archive.Entries()[i].Name, data});
    }
    return contents;
  }

  test::TempDir work_;
  std::string fsDir_;
  std::string source_;
  TEventer eventer_;
  std::vector<std::string> warnings_;
  std::vector<std::string> logged_;  // "<level> <text>" of every message
};

}  // namespace kfs
