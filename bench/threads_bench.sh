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
# the machine disturbs it less; the two commands compared run in turns.
# Prints one line per figure and returns 1 when a run fails.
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

# Wall time in seconds of one run of a command on fresh files, in $WORK.
time_once() {
  local start
  fresh_files
  start=$(now)
  (cd "$WORK" && "$@" >/dev/null 2>&1) || { echo "failed: $*" >&2; return 1; }
  echo "$(now) - $start" | bc -l
}

smaller() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

# The best wall times of two commands (shell functions) over REPEAT rounds,
# printed as "first second". Each round runs both, one after the other, so
# that a slow spell of the machine falls on both alike rather than on all
# the runs of one of them.
best_of_pair() {
  local a="" b="" t
  for _ in $(seq "$REPEAT"); do
    t=$(time_once "$1") || return 1
    a=$(smaller "$a" "$t")
    t=$(time_once "$2") || return 1
    b=$(smaller "$b" "$t")
  done
  echo "$a $b"
}

install_on_1() { "$KIVOFS" -createfs game "files/*" -threads=1; }
install_on_2() { "$KIVOFS" -createfs game "files/*" -threads=2; }
compress_on_2() { "$KIVOFS" -compress "files/*" -threads=2; }
pigz_on_2() { pigz -6 -p 2 -S .pz files/*; }

mkdir -p "$WORK"
bytes=$(find "$CORPUS" -maxdepth 1 -type f ! -name README.md -printf '%s\n' | paste -sd+ | bc)
mib=$(echo "$bytes / 1048576" | bc -l)

pair=$(best_of_pair install_on_1 install_on_2)
read -r install1 install2 <<<"$pair"
printf 'install with compression (%.1f MiB): 1 thread %.2f s, 2 threads %.2f s, speed-up %.2f\n' \
  "$mib" "$install1" "$install2" "$(echo "$install1 / $install2" | bc -l)"

pair=$(best_of_pair compress_on_2 pigz_on_2)
read -r kivo pigz <<<"$pair"
printf -- '-compress on 2 threads %.2f s (%.1f MiB/s); pigz -6 -p 2 %.2f s (%.1f MiB/s); pigz time / kivoFS time %.2f\n' \
  "$kivo" "$(echo "$mib / $kivo" | bc -l)" "$pigz" "$(echo "$mib / $pigz" | bc -l)" \
  "$(echo "$pigz / $kivo" | bc -l)"
rm -rf "$WORK/files" "$WORK/game"
