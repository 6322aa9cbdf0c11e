// The script check on a script of 10,000 lines, of the kinds mod scripts
// hold: task lines with source files, conditions, variables, labels and
// gotos, extract lines, comments. Measures CheckScriptFile (reading, both
// passes, the look-ups of source files), and for comparison the run of the
// interpreter over the same script without its engine pass.
//
// usage: script_bench [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "script/KFSscnparser.h"
#include "script/ScriptCheck.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 10000;
constexpr int kSourceFiles = 200;

struct Workspace {
  fs::path dir;
  std::string script;

  Workspace() {
    dir = fs::temp_directory_path() /
          ("kivofs-script-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "mods");
    std::ofstream(dir / "game" / "kivo.fat") << "";
    for (int i = 0; i < kSourceFiles; ++i)
      std::ofstream(dir / "mods" / ("f" + std::to_string(i) + ".o")) << i;
    script = (dir / "install.txt").string();
    std::ofstream out(script, std::ios::binary);
    const std::string mods = (dir / "mods").string() + "/";
    out << "; a generated mod script\r\nmountfs " << (dir / "game").string() << "\r\n";
    int written = 2;
    for (int i = 0; written < kLines; ++i) {
      const std::string n = std::to_string(i);
      out << "set $v$, integer{" << n << "}\r\n"
          << "if $v$ != " << n << "\r\n"
          << "  goto :skip" << n << "\r\n"
          << "endif\r\n"
          << "-ar data/f" << n << ".o|c, " << mods << "f" << i % kSourceFiles << ".o\r\n"
          << "-a|" << i % 90 << " data/w" << n << "_*, " << mods << "f1*.o\r\n"
          << "-e data/f" << n << ".o, " << (dir / "out").string() << "/f" << n << ".o\r\n"
          << "; keep the next line\r\n"
          << ":skip" << n << "\r\n"
          << "trace done " << n << "\r\n";
      written += 10;
    }
  }
  ~Workspace() { fs::remove_all(dir); }
};

Workspace& Files() {
  static Workspace workspace;
  return workspace;
}

void BM_CheckScript(benchmark::State& state) {
  kfs::scnparser configured;
  configured.LoadConfiguration();
  for (auto _ : state) {
    const kfs::CheckReport report = kfs::CheckScriptFile(Files().script, configured);
    benchmark::DoNotOptimize(report.Findings.size());
    if (report.Problems() != 0) state.SkipWithError("the generated script should be clean");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

// What a run spends in the interpreter for the same script (tasks recorded,
// nothing carried out), for comparison.
void BM_RunScriptWithoutEngine(benchmark::State& state) {
  for (auto _ : state) {
    kfs::scnparser parser;
    parser.LoadConfiguration();
    parser.RunScriptFile(Files().script);
    benchmark::DoNotOptimize(parser.Tasks.size());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_CheckScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunScriptWithoutEngine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
