#!/bin/sh
# Builds the fuzz targets with clang and runs each for the given
# number of seconds on a copy of its seed corpus. Exits non-zero on a crash.
# usage: fuzz/run_fuzz.sh <build dir> <seconds>
set -eu
BUILD=${1:?usage: run_fuzz.sh <build dir> <seconds>}
SECONDS_EACH=${2:?usage: run_fuzz.sh <build dir> <seconds>}
HERE=$(cd "$(dirname "$0")" && pwd)
SOURCE=$(dirname "$HERE")

cmake -S "$SOURCE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKIVOFS_BUILD_FUZZ=ON -DKIVOFS_BUILD_TESTS=OFF -DKIVOFS_BUILD_PROGRAMS=OFF >/dev/null
# The fuzz build names its targets: one per fuzz/*_fuzz.cpp.
cmake --build "$BUILD" --target fuzz_targets -- -j2

for target in $(cat "$BUILD/fuzz_targets.txt"); do
  # Work on a copy: libFuzzer adds what it finds to the first corpus directory.
  work="$BUILD/fuzz-corpus/$target"
  mkdir -p "$work"
  cp "$HERE/corpus/$target"/* "$work"/
  echo "== $target: $SECONDS_EACH s"
  "$BUILD/bin/$target" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$BUILD/$target-" "$work"
done
