// Compression on several workers: the "-threads=N" switch, progress by bytes,
// and the engine's compression stage, whose output and log must not depend
// on the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/Error.h"
#include "common/WorkerPool.h"
#include "engine/CompressStage.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoCompr.h"
#include "formats/kivoComprSegments.h"
#include "frontend/Switches.h"
#include "platform/Files.h"
#include "progress/ByteProgress.h"
#include "progress/Eventer.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FileSystemBuilder.h"
#include "tests/support/TestSupport.h"

namespace kfs {
namespace {

using test::Bytes;
using test::NoiseBytes;

// Threads stays 0 both when no switch is given and when the value is refused. The switch is found
// anywhere in the arguments and regardless of case. A warning starts with the offending argument
// and names the hardware thread count that will be used instead.
TEST(ThreadCountSwitchTest, TakesOneTo256AndWarnsAboutAnythingElse) {
  const struct {
    std::vector<std::string> args;
    unsigned threads;
    bool warns;
  } cases[] = {
      {{"-compress", "*.bin"}, 0, false},
      {{"-compress", "*.bin", "-threads=4"}, 4, false},
      {{"-THREADS=1", "-compress"}, 1, false},
      {{"-threads=256"}, 256, false},
      {{"-threads=0"}, 0, true},
      {{"-threads=abc"}, 0, true},
      {{"-threads=100000"}, 0, true},
      {{"-threads=257"}, 0, true},
      {{"-threads=-2"}, 0, true},
      {{"-threads=2x"}, 0, true},
      {{"-threads= 2"}, 0, true},
      {{"-threads="}, 0, true},
  };
  for (const auto& c : cases) {
    const ThreadCountChoice choice = ThreadCountSwitch(c.args);
    EXPECT_EQ(choice.Threads, c.threads) << c.args.back();
    EXPECT_EQ(!choice.Warning.empty(), c.warns) << c.args.back();
    if (c.warns) {
      EXPECT_EQ(choice.Warning.find(c.args.back()), 0u) << choice.Warning;
      EXPECT_NE(choice.Warning.find("using " + std::to_string(HardwareThreads())),
                std::string::npos)
          << choice.Warning;
    }
  }
}

// Records the progress calls an eventer makes.
class ProgressRecorder {
 public:
  // The callback captures nothing, so it reaches the list through the static current_. Only the
  // most recently constructed recorder receives calls, and its destructor clears the pointer.
  ProgressRecorder() {
    current_ = &calls_;
    eventer_.WindowShown = true;
    eventer_.ProgressProc = [](int32_t position, int32_t total) {
      current_->push_back(std::to_string(position) + "/" + std::to_string(total));
    };
  }
  ~ProgressRecorder() { current_ = nullptr; }
  TEventer& Eventer() { return eventer_; }
  const std::vector<std::string>& Calls() const { return calls_; }

 private:
  static inline std::vector<std::string>* current_ = nullptr;
  TEventer eventer_;
  std::vector<std::string> calls_;
};

// 4000 bytes over a 1000-step bar is 4 bytes per step. "0/1000" appears on construction. Add(1)
// stays on step 0. Add(3) brings the total to 4, giving step 1. Add(1996) brings it to 2000,
// giving step 500. Adding 5000 more gives 7000, which is capped at 1000. The Show calls add
// nothing because the bar has not moved since the last call.
TEST(ByteProgressTest, ShowsOnlyStepsThatMoveTheBar) {
  ProgressRecorder recorder;
  ByteProgress progress(&recorder.Eventer(), 4000);
  progress.Add(1);  // on the reporting thread: shown at once, when it moves a step
  progress.Add(3);
  progress.Add(1996);
  progress.Show();
  progress.Add(5000);  // more than announced: the bar stops at its end
  progress.Show();
  EXPECT_EQ(recorder.Calls(),
            (std::vector<std::string>{"0/1000", "1/1000", "500/1000", "1000/1000"}));
}

TEST(ByteProgressTest, WorkersAddAndTheReportingThreadShowsTheSum) {
  ProgressRecorder recorder;
  constexpr uint64_t kPerWorker = 100000;
  ByteProgress progress(&recorder.Eventer(), 4 * kPerWorker);
  {
    // The jthreads join when this block ends, so all 400000 Adds are finished before the checks
    // and Show below.
    std::vector<std::jthread> workers;
    for (int w = 0; w < 4; ++w)
      workers.emplace_back([&] {
        for (uint64_t i = 0; i < kPerWorker; ++i) progress.Add(1);
      });
  }
  EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"0/1000"});  // workers never call it
  progress.Show();
  EXPECT_EQ(progress.Done(), 4 * kPerWorker);
  EXPECT_EQ(recorder.Calls().back(), "1000/1000");
}

// The produce step sleeps 300 ms. In that time the waiting callback must run at least twice, and
// every time on the test's own thread.
TEST(RunInOrderTest, WhileWaitingRunsOnTheCallingThreadUntilTheResultArrives) {
  WorkerPool pool(2);
  const std::thread::id caller = std::this_thread::get_id();
  int ticks = 0;
  bool elsewhere = false;
  RunInOrder<int>(
      pool, 1, 1,
      [](size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return 1;
      },
      [](size_t, int&&) {},
      [&] {
        ++ticks;
        elsewhere |= std::this_thread::get_id() != caller;
      });
  EXPECT_GE(ticks, 2);
  EXPECT_FALSE(elsewhere);
}

// Inputs just past the size that is cut into segments: the ThreadSanitizer
// build runs these, and the codec is slow there.
TEST(CompressBufferOnPoolTest, GivesTheBytesOfOneThreadWithIdleOrBusyHelpers) {
  // The input is 100000 bytes past kMinSegmentedSize, so it is compressed in segments. The
  // reference result comes from the call without a pool.
  const Bytes input = test::SampleBytes(kMinSegmentedSize + 100000, 11);
  const Bytes expected = CompressBuffer(input);
  {
    WorkerPool idle(3);
    std::atomic<uint64_t> reported{0};
    // The callback is given byte counts, and their total must equal the input size exactly once
    // over.
    EXPECT_EQ(CompressBuffer(input, &idle, [&](size_t bytes) { reported += bytes; }), expected);
    EXPECT_EQ(reported, input.size());
  }
  // Helpers busy with other work: the caller compresses every segment itself
  // and waits for none of them.
  WorkerPool busy(2);
  // Both helpers spin until release is set, which happens only after CompressBuffer returns.
  // Waiting on either helper would therefore hang the test.
  std::atomic<bool> release{false};
  for (int i = 0; i < 2; ++i)
    busy.Submit([&] {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  EXPECT_EQ(CompressBuffer(input, &busy), expected);
  release = true;
}

// Runs the engine's compression stage in a scratch working directory, where
// it makes its temporary files.
class CompressStageTest : public ::testing::Test {
 protected:
  CompressStageTest() {
    // Each log line is stored as "<level> <text>", the form the log checks below compare against.
    eventer_.OnLog = [this](const void*, uint8_t level, const std::string& text) {
      logged_.push_back(std::to_string(level) + " " + text);
    };
  }

  std::string Source(const std::string& name, const Bytes& bytes) {
    const std::string path = work_.File(name);
    test::WriteBytes(path, bytes);
    return path;
  }

  TEngineTask Task(const std::string& name) {
    TEngineTask task;
    task.Task.Operation = opAdd;
    task.Task.FileName = name;
    task.Task.Compress = true;
    task.Data = std::make_unique<TaskData>(work_.File(name), false);
    return task;
  }

  // The compressed content of every task (empty for a skipped one).
  std::vector<Bytes> Run(std::vector<TEngineTask>& tasks, unsigned threads) {
    // Each job gets the temporary name "~fsc0_<index>", taken from its position in tasks.
    std::vector<CompressJob> jobs;
    for (size_t i = 0; i < tasks.size(); ++i)
      jobs.push_back({&tasks[i], "~fsc0_" + std::to_string(i)});
    RunCompressStage(jobs, threads, &eventer_, nullptr, tempFiles_);
    std::vector<Bytes> contents;
    // A task left without Data, such as a skipped one, yields an empty entry, so contents stays
    // index-aligned with tasks.
    for (TEngineTask& task : tasks) contents.push_back(task.Data ? task.Data->ReadAll() : Bytes());
    return contents;
  }

  test::TempDir work_;
  // This member is declared after work_, so the directory exists before it becomes current.
  // Members are destroyed in reverse order, so the previous directory is restored before the
  // scratch directory goes away.
  test::ScopedCurrentDirectory inWork_{work_.Path().string()};
  TEventer eventer_;
  std::vector<std::string> logged_;
  std::vector<std::string> tempFiles_;
};

TEST_F(CompressStageTest, OutputAndLogAreTheSameForEveryThreadCount) {
  // Sizes around the edges: nothing, one byte, a literal run's worth, data
  // that does not compress, a file that is compressed in segments, and more
  // files than any worker count holds.
  const std::vector<Bytes> plain = {Bytes(), Bytes{7}, test::SampleBytes(112, 1),
                                    NoiseBytes(70000, 2),
                                    test::SampleBytes(kMinSegmentedSize + 1000, 3)};
  std::vector<std::string> names;
  // Files f0 to f4 take the edge sizes above. Files f5 to f19 take sizes 1000 + 997*i; for example
  // f5 is 5985 bytes.
  for (int i = 0; i < 20; ++i) {
    names.push_back("f" + std::to_string(i) + ".bin");
    Source(names.back(), i < 5 ? plain[i] : test::SampleBytes(1000 + 997 * i, i));
  }
  std::vector<Bytes> expected;
  std::vector<std::string> expectedLog;
  for (unsigned threads : {1u, 2u, 5u}) {
    std::vector<TEngineTask> tasks;
    for (const std::string& name : names) tasks.push_back(Task(name));
    logged_.clear();
    const std::vector<Bytes> contents = Run(tasks, threads);
    // The one-thread run is the reference. It is checked against CompressBuffer on each source
    // file, and against a log of two lines per file in file order: level 1 with the name, then
    // level 2 about the temporary file.
    if (threads == 1) {
      expected = contents;
      expectedLog = logged_;
      for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(contents[i], CompressBuffer(test::ReadBytes(work_.File(names[i])))) << names[i];
      ASSERT_EQ(logged_.size(), 2 * names.size());
      EXPECT_EQ(logged_[0], "1 f0.bin");
      EXPECT_EQ(logged_[1], "2 Creating temporary file for f0.bin");
      continue;
    }
    EXPECT_EQ(contents, expected) << threads << " threads";
    EXPECT_EQ(logged_, expectedLog) << threads << " threads";
  }
  // tempFiles_ accumulates over the three runs: 20 files times 3 runs.
  EXPECT_EQ(tempFiles_.size(), 3 * names.size());
}

TEST_F(CompressStageTest, AFileChangedAfterLoadingIsCompressedAsRead) {
  const Bytes original = test::SampleBytes(5000, 4);
  // The file is rewritten after Task() is built. Only min(new size, 5000) bytes are compressed:
  // new size 0 gives nothing, 100 gives all 100 new bytes, and 20000 gives the first 5000 new
  // bytes.
  for (size_t newSize : {size_t{0}, size_t{100}, size_t{20000}}) {
    Source("moving.bin", original);
    std::vector<TEngineTask> tasks;
    tasks.push_back(Task("moving.bin"));
    // Another program rewrites the file between loading and compressing.
    Source("moving.bin", test::SampleBytes(newSize, 5));
    const Bytes read = Run(tasks, 2)[0];
    const Bytes now = test::SampleBytes(newSize, 5);
    const Bytes expected(now.begin(), now.begin() + std::min(newSize, original.size()));
    EXPECT_EQ(DecompressBuffer(read), expected) << newSize;
  }
}

// Deleting a source after its task is built turns that task into opSkipped with a level-4 log
// line. The files before and after it are still compressed, with one thread or with two.
TEST_F(CompressStageTest, ASourceGoneAfterLoadingIsSkippedAndTheOthersFinish) {
  const Bytes kept = test::SampleBytes(3000, 10);
  for (unsigned threads : {1u, 2u}) {
    std::vector<TEngineTask> tasks;
    for (const char* name : {"a.bin", "gone.bin", "c.bin"}) {
      Source(name, kept);
      tasks.push_back(Task(name));
    }
    platform::DeleteFile(work_.File("gone.bin"));
    logged_.clear();
    const std::vector<Bytes> contents = Run(tasks, threads);
    EXPECT_EQ(tasks[1].Task.Operation, opSkipped) << threads << " threads";
    EXPECT_NE(std::find_if(logged_.begin(), logged_.end(),
                           [](const std::string& line) {
                             return line.starts_with("4 Error creating temporary file: ");
                           }),
              logged_.end())
        << threads << " threads";
    for (size_t other : {0u, 2u}) EXPECT_EQ(DecompressBuffer(contents[other]), kept);
  }
}

#ifndef _WIN32
// Both noise files fail. The exception names the first file in job order, whatever the thread
// count. The second failure is only logged at level 4, and both good files still end up holding
// compressed streams.
TEST_F(CompressStageTest, AFullDiskFailsTheStageNamingTheFileAfterTheOthersFinish) {
  // Copies of the noise fit, their compressed form (larger) does not.
  constexpr size_t kNoise = 64 * 1024;
  Source("1_noise.bin", NoiseBytes(kNoise, 6));
  Source("2_good.bin", test::SampleBytes(4000, 7));
  Source("3_noise.bin", NoiseBytes(kNoise, 8));
  Source("4_good.bin", test::SampleBytes(4000, 9));
  for (unsigned threads : {1u, 2u}) {
    std::vector<TEngineTask> tasks;
    for (const char* name : {"1_noise.bin", "2_good.bin", "3_noise.bin", "4_good.bin"})
      tasks.push_back(Task(name));
    std::vector<CompressJob> jobs;
    for (size_t i = 0; i < tasks.size(); ++i)
      jobs.push_back({&tasks[i], "~fsc0_" + std::to_string(i)});
    logged_.clear();
    try {
      // The limit lives only inside the try block, so it is lifted before the checks below read
      // and seek the data.
      test::ScopedFileSizeLimit limit(kNoise + 100);
      RunCompressStage(jobs, threads, &eventer_, nullptr, tempFiles_);
      ADD_FAILURE() << "no error";
    } catch (const KfsError& error) {
      EXPECT_EQ(std::string(error.what()).find("Cannot compress 1_noise.bin: "), 0u)
          << error.what();
    }
    for (size_t good : {1u, 3u}) {
      // The data is rewound so that the check reads the stream from its first byte.
      tasks[good].Data->Seek(0);
      EXPECT_TRUE(IsCompressedStream(*tasks[good].Data)) << threads << " threads, " << good;
    }
    const auto warning = std::find_if(logged_.begin(), logged_.end(), [](const std::string& line) {
      return line.starts_with("4 Cannot compress 3_noise.bin: ");
    });
    EXPECT_NE(warning, logged_.end()) << threads << " threads";
  }
}
#endif

}  // namespace
}  // namespace kfs
