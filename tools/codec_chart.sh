#!/usr/bin/env bash
# Draws the codec benchmark as a chart: compression throughput (10^6 bytes/s)
# of kivo, zlib level 6, zstd level 3 and pigz -6 per corpus file and thread
# count, and the whole corpus as a set of files. kivo, zlib and zstd come from
# codec_bench's CSV output (medians); pigz is timed here as a whole process
# (best of three runs, input in the page cache). Prints the table too.
# usage: tools/codec_chart.sh CODEC_CSV CORPUS_DIR OUT.svg
set -euo pipefail
CSV=${1:?usage: codec_chart.sh CODEC_CSV CORPUS_DIR OUT.svg}
CORPUS=${2:?usage: codec_chart.sh CODEC_CSV CORPUS_DIR OUT.svg}
OUT=${3:?usage: codec_chart.sh CODEC_CSV CORPUS_DIR OUT.svg}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kivofs-chart.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# Throughput of pigz -6 -p THREADS over the given files, best of three.
pigz_rate() {
  local threads=$1 bytes best=0 start end
  shift
  bytes=$(cat "$@" | wc -c)
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    pigz -6 -f -p "$threads" -c "$@" >/dev/null
    end=$(date +%s.%N)
    best=$(awk -v b="$bytes" -v s="$start" -v e="$end" -v best="$best" \
      'BEGIN { r = b / (e - s) / 1e6; printf "%.1f\n", (r > best) ? r : best }')
  done
  echo "$best"
}

# name -> MB/s from the CSV ("name",...,bytes_per_second,...): the medians
# when the run repeated each benchmark, else the single runs.
awk -F, 'NR > 1 && $1 !~ /_(mean|stddev|cv)"?$/ {
  name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
  printf "%s %.1f\n", name, $6 / 1e6
}' "$CSV" >"$WORK/rates"
rate() { awk -v n="$1" '$1 == n { print $2; found = 1 } END { if (!found) print "-" }' "$WORK/rates"; }

mapfile -t FILES < <(ls "$CORPUS" | grep -v '^README' | sort)
{
  echo "file kivo-1 kivo-2 zlib6-1 zlib6-2 zstd3-1 zstd3-2 pigz6-1 pigz6-2"
  for f in "${FILES[@]}"; do
    echo "$f $(rate "kivo_file/$f/t1") $(rate "kivo_file/$f/t2") $(rate "zlib6_compress/$f") -" \
      "$(rate "zstd3_file/$f/t1") $(rate "zstd3_file/$f/t2")" \
      "$(pigz_rate 1 "$CORPUS/$f") $(pigz_rate 2 "$CORPUS/$f")"
  done
  all=("${FILES[@]/#/$CORPUS/}")
  echo "corpus-set $(rate kivo_set/corpus/t1) $(rate kivo_set/corpus/t2)" \
    "$(rate zlib6_set/corpus/t1) $(rate zlib6_set/corpus/t2)" \
    "$(rate zstd3_set/corpus/t1) $(rate zstd3_set/corpus/t2)" \
    "$(pigz_rate 1 "${all[@]}") $(pigz_rate 2 "${all[@]}")"
} >"$WORK/table"

echo "Compression, MB/s (10^6 bytes/s); -N = N threads:"
column -t "$WORK/table"

gnuplot <<PLOT
set terminal svg size 1200,560 dynamic font "sans,11" background rgb "white"
set output "$OUT"
set title "Compression throughput per file and thread count (MB/s, log scale; higher is better)"
set style data histograms
set style histogram clustered gap 2
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y
set yrange [5:*]
set grid ytics
set ylabel "MB/s (10^6 bytes/s)"
set xtics rotate by -20 noenhanced
set key outside top center horizontal noenhanced
set datafile missing "-"
plot for [c=2:9] "$WORK/table" using c:xtic(1) title columnheader
PLOT
echo "chart: $OUT"
