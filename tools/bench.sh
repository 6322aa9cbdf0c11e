#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the codec against zlib and
# zstd over the corpus (and draws docs/codec-chart.svg with pigz beside them),
# the archive edits against a plain copy, script runs at scale, the script
# check, whole runs on 1 and 2 threads (against pigz), and -verify against
# reading plus decoding.
# Usage: tools/bench.sh [codec|archive|engine|script|threads|verify ...] (all by default);
# KIVOFS_VERIFY_MIB sets the size of the verify benchmark (1024).
# Run it on a quiet machine: the figures are wall times.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
ensure_bench_tools

BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVOFS_BUILD_BENCH=ON \
  -DKIVOFS_BUILD_TESTS=OFF >/dev/null
ninja -C "$BUILD" -j "$(build_jobs)" codec_bench archive_bench engine_bench script_bench verify_bench kivoFS
CORPUS=${KIVOFS_CORPUS:-$KIVOFS_ROOT/../shared/corpus}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/kivofs-bench.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT

for what in "${@:-codec archive engine script threads verify}"; do
  for one in $what; do
    case "$one" in
      codec)
        # The repetitions of all benchmarks run in a random order, so that a
        # slow spell of the machine does not fall on all repetitions of one
        # (the 1- and 2-thread runs of a file are compared).
        # KIVOFS_CODEC_BENCH_ARGS replaces these arguments, e.g. with
        # "--benchmark_filter=-decompress" for a quicker run.
        # shellcheck disable=SC2086
        "$BUILD/bin/codec_bench" ${KIVOFS_CODEC_BENCH_ARGS:---benchmark_repetitions=3 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true} \
          --benchmark_out="$SCRATCH/codec.csv" --benchmark_out_format=csv
        tools/codec_chart.sh "$SCRATCH/codec.csv" "$CORPUS" docs/codec-chart.svg ;;
      archive) "$BUILD/bin/archive_bench" "$SCRATCH" ;;
      engine)
        "$BUILD/bin/engine_bench" "$SCRATCH/engine" "$CORPUS" ;;
      script) "$BUILD/bin/script_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true ;;
      threads) bench/threads_bench.sh "$BUILD/bin/kivoFS" "$SCRATCH/threads" "$CORPUS" ;;
      verify)
        "$BUILD/bin/verify_bench" "$BUILD/bin/kivoFS" "$SCRATCH" "$CORPUS" "${KIVOFS_VERIFY_MIB:-1024}" ;;
      *) echo "unknown benchmark: $one" >&2; exit 2 ;;
    esac
  done
done
