#!/usr/bin/env bash
# Whole-process wall times of compressing on several threads, over the corpus:
#
# 1. Installing the corpus with compression into a new file system
#    ("-createfs", which runs an "-a *|c" script line through the engine), on
#    1 and on 2 threads: the speed-up of the second thread.
# 2. "kivoFS -compress" on 2 threads against "pigz -6 -p 2" on the same files:
#    the ratio of wall times (above 1: kivoFS is faster).
#
# Each figure is the best of REPEAT runs (default 3), so that other work on
# the machine disturbs it less. Prints one line per figure and returns 1 when
# a run fails.
#
# usage: bench/threads_bench.sh <kivoFS program> <scratch dir> <corpus dir>
set -euo pipefail

KIVOFS=$(realpath "$1")
WORK=$2
CORPUS=$3
REPEAT=${REPEAT:-3}
command -v pigz >/dev/null || { echo "pigz is missing (apt-get install pigz)" >&2; exit 2; }

now() { date +%s.%N; }

# A fresh copy of the corpus files (not its README) in $WORK/files.
fresh_files() {
  rm -rf "$WORK/files" "$WORK/game"
  mkdir -p "$WORK/files"
  find "$CORPUS" -maxdepth 1 -type f ! -name README.md -exec cp {} "$WORK/files/" \;
}

# Best wall time in seconds of REPEAT runs of a command, each on fresh files;
# the command runs in $WORK.
best_of() {
  local best="" start elapsed
  for _ in $(seq "$REPEAT"); do
    fresh_files
    start=$(now)
    (cd "$WORK" && "$@" >/dev/null 2>&1) || { echo "failed: $*" >&2; return 1; }
    elapsed=$(echo "$(now) - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$elapsed < $best" | bc -l)" = 1 ]; then best=$elapsed; fi
  done
  echo "$best"
}

mkdir -p "$WORK"
bytes=$(find "$CORPUS" -maxdepth 1 -type f ! -name README.md -printf '%s\n' | paste -sd+ | bc)
mib=$(echo "$bytes / 1048576" | bc -l)

install1=$(best_of "$KIVOFS" -createfs game "files/*" -threads=1)
install2=$(best_of "$KIVOFS" -createfs game "files/*" -threads=2)
printf 'install with compression (%.1f MiB): 1 thread %.2f s, 2 threads %.2f s, speed-up %.2f\n' \
  "$mib" "$install1" "$install2" "$(echo "$install1 / $install2" | bc -l)"

kivo=$(best_of "$KIVOFS" -compress "files/*" -threads=2)
pigz=$(best_of sh -c 'pigz -6 -p 2 -S .pz files/*')
printf -- '-compress on 2 threads %.2f s (%.1f MiB/s); pigz -6 -p 2 %.2f s (%.1f MiB/s); pigz time / kivoFS time %.2f\n' \
  "$kivo" "$(echo "$mib / $kivo" | bc -l)" "$pigz" "$(echo "$mib / $pigz" | bc -l)" \
  "$(echo "$pigz / $kivo" | bc -l)"
rm -rf "$WORK/files" "$WORK/game"
