#!/usr/bin/env bash
# Builds kivoFS and runs it on sample data: compresses a few files in the
# games' format, decompresses them again, and shows the log of each run.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
ensure_linux_tools

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVOFS_BUILD_TESTS=OFF >/dev/null
ninja -C build/release -j "$(build_jobs)" kivoFS kivoFSw kfspbar
KIVOFS="$PWD/build/release/bin/kivoFS"

DEMO="$PWD/build/demo"
rm -rf "$DEMO" && mkdir -p "$DEMO/files"
cd "$DEMO"
# Sample data: text, a repetitive table and a file that does not compress.
cp "$KIVOFS_ROOT/README.md" files/readme.txt
for i in $(seq 1 2000); do printf 'player_%04d;team_%02d;rating=%d\n' "$i" $((i % 20)) $((i % 99)); done > files/players.csv
head -c 20000 /dev/urandom > files/noise.bin
sha256sum files/* > checksums

show() {
  echo "\$ kivoFS $*"
  "$KIVOFS" "$@" || echo "(exit code $?)"
  echo "--- kivofs0.log ---"
  cat kivofs0.log | tr -d '\r'
}

show -compress "files/*"
ls -l files
show -decompress 'files\*'
ls -l files
echo "--- contents after the round trip ---"
sha256sum -c checksums

# The progress window follows a script run, when there is a desktop to show it
# on; without one the demo ends here. A config.xml beside the script asks for
# the window (a switch would count as a second argument and stop the script).
if [ -n "${DISPLAY:-}" ]; then
  echo "--- progress window: a script of 20000 lines, window asked for by config.xml ---"
  cat > config.xml <<'XML'
<?xml version="1.0"?>
<config>
  <progressbar>
    <visible>1</visible>
    <title>KIVOFS Working...</title>
  </progressbar>
</config>
XML
  for i in $(seq 1 20000); do echo "trace line $i"; done > progress.txt
  "$KIVOFS" progress.txt >/dev/null || echo "(exit code $?)"
  grep -a "Loading\|EXECUTION" kivofs0.log | tr -d '\r'
  rm -f config.xml
fi
