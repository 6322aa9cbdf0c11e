// Shared by the codec benchmarks: the corpus, loaded once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfs::bench {

using Bytes = std::vector<uint8_t>;

struct CorpusFile {
  std::string name;
  Bytes data;
};

// Registers the benchmarks on several threads: the corpus as a set of files
// and every file on its own, for 1 and 2 threads, and the cost of the
// segmented path on one thread.
void RegisterParallelBenchmarks(const std::vector<CorpusFile>& corpus);

}  // namespace kfs::bench
