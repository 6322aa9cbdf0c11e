#!/usr/bin/env bash
# Builds kivoFS and runs it on a small generated game file system, the way a
# modder would: create the file system, update it with a script (add files
# with compression, replace one file in place and one that no longer fits,
# take over an FSH hash, extract, delete), list it, check it against its FAT,
# repair it, unpack it, and work on a loose BIG archive. Everything lives in
# build/demo; each step echoes its command and shows the lines of its log.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
ensure_linux_tools

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVOFS_BUILD_TESTS=OFF >/dev/null
ninja -C build/release -j "$(build_jobs)" kivoFS kivoFSw kfspbar
KIVOFS="$PWD/build/release/bin/kivoFS"

DEMO="$PWD/build/demo"
rm -rf "$DEMO" && mkdir -p "$DEMO"
cd "$DEMO"
# Off Windows a text file stands in for the registry. The demo keeps its own,
# which tells where "KIVO 09" is installed: the script finds the game through
# the predefined variable $dir_kivo09$.
export KIVOFS_REGISTRY="$DEMO/registry"
cat > registry <<REG
[HKEY_LOCAL_MACHINE\\Software\\KIVO Sports\\KIVO 09]
Install Dir=$DEMO/game
REG

heading() { printf '\n=== %s\n' "$*"; }

# shown ARGS...: the arguments as a user would type them, patterns quoted.
shown() {
  local out="" arg
  for arg in "$@"; do
    case $arg in *[\ \*\?\[]*) out+=" \"$arg\"" ;; *) out+=" $arg" ;; esac
  done
  echo "${out# }"
}

# kfs [-g PATTERN] ARGS...: echoes the command, runs kivoFS (its console copy
# is not needed) and shows its log without CRs, from the line that records the
# arguments on (the lines before it come from loading the configuration): all
# of it, or with -g only the lines matching PATTERN, the warnings and fatal
# errors, and their counts. The demo stops when kivoFS reports a failure.
kfs() {
  local pattern=""
  if [ "$1" = -g ]; then pattern=$2; shift 2; fi
  echo "\$ kivoFS $(shown "$@")"
  local code=0
  "$KIVOFS" "$@" >/dev/null || code=$?
  tr -d '\r' < kivofs0.log | sed -n '/^     ([0-9]*: \[/,$p' | {
    if [ -z "$pattern" ]; then cat; else
      grep -a -e "$pattern" -e 'WARNING \|FATAL \|^WARNINGS\|^FATAL ERRORS' || true
    fi
  }
  if [ "$code" != 0 ]; then
    echo "demo: kivoFS ended with exit code $code" >&2
    exit 1
  fi
}

# make_fsh FILE TEXT: a small FSH image container, one 4x4 image followed by a
# text block whose last comma-separated field is the hash.
le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
make_fsh() {
  local text=$2
  local image=24 block=$((24 + 80))
  {
    printf 'SHPI'; le32 $((block + 8 + ${#text} + 1)); le32 1; printf 'GIMX'
    printf 'kit0'; le32 $image
    # image block: type, distance to the next block, width, height, 8 bytes
    # of centre and position, then 4x4 pixels of 32 bits
    printf '\x7d\x50\x00\x00\x04\x00\x04\x00'; le32 0; le32 0
    for _ in $(seq 16); do printf '\x20\x40\xc0\xff'; done
    # text + hash block: type, last block of the entry, text length + 1, text
    printf '\x6f\x00\x00\x00'; le32 $((${#text} + 1)); printf '%s\0' "$text"
  } > "$1"
}
sizes() { find "$@" -type f -printf '  %-36p %6s bytes\n' | sort; }
fsh_hash() { grep -ao '0x[0-9a-f]\{8\}' "$1" | tail -n 1; }

heading "Sample data (generated)"
# Disk files are named after the entries they become; "[slash]" stands for the
# "/" of an internal name.
mkdir -p source patch mods/new hotfix loose
for i in $(seq 1 2000); do printf 'player_%04d;team_%02d;rating=%d\n' "$i" $((i % 20)) $((i % 99)); done \
  > 'source/data[slash]players.csv'
for i in $(seq 1 20); do printf 'team_%02d;crest=%s\n' "$i" "$(head -c 150 /dev/urandom | base64 -w 0)"; done \
  > 'source/data[slash]teams.csv'
head -c 6000 /dev/urandom > 'source/audio[slash]crowd.bin'
echo "Welcome to the sample game" > source/intro.txt
make_fsh 'source/kits[slash]home.fsh' 'kivo09,kits/home,0x00000000'
for m in 03 04 05 06; do echo "match day $m" > "patch/calendar_$m.txt"; done
# what the script installs
for n in 1 2 3; do printf 'stadium %d\ncapacity=%d\n' "$n" $((n * 15000)) > "mods/new/data[slash]stadium_$n.cfg"; done
for i in $(seq 1 20); do printf 'team_%02d;crest=new\n' "$i"; done > mods/teams.csv
head -c 40000 /dev/urandom > mods/crowd.bin
make_fsh mods/home.fsh 'kivo09,kits/home,0x00000000'
make_fsh mods/away.fsh 'kivo09,kits/away,0x00000000'
# a change made to an archive behind the FAT's back
for i in $(seq 1 20); do printf 'team_%02d;crest=hotfix\n' "$i"; done > 'hotfix/data[slash]teams.csv'
# files for a loose archive
head -c 3000 /dev/urandom > loose/menu.bin
echo "menu strings" > loose/menu.txt
echo "small menu" > mods/menu.bin
sizes source patch mods loose hotfix

heading "1. Create a game file system (every file stored compressed)"
kfs -g 'filelist\|Adding\|hashing\|kivo.fat\|Writing' -createfs game 'source/*'
home_hash=$(tr -d '\r' < kivofs0.log | sed -n 's/.*home.fsh hashing: \(0x[0-9a-f]*\).*/\1/p')
# More files behind them: a replacement too large for its slot then really
# moves the data behind it (the last file of an archive always has room).
kfs -g 'Adding\|Writing' -a game 'patch/*' -c
sizes game

heading "2. Update it with a script"
cat > update.txt <<'SCRIPT'
; Sample update: KIVO 09 is found through the registry.
set $mods$, mods
if exists{$dir_kivo09$/kivo.fat} == false
  trace no KIVO 09 installation found
  break
endif
mountfs $dir_kivo09$
mkdir out

; new files, stored compressed, named after the disk files
-a *|c, $mods$/new/*
; smaller than before: written into its old slot
-r data/teams.csv, $mods$/teams.csv
; larger than its slot: the archive is rewritten
-r audio/crowd.bin, $mods$/crowd.bin

; FSH kits: keep the hash of the kit in the game, give a new kit its own
fshhashing retrieve_and_random
-r kits/home.fsh|c, $mods$/home.fsh
fshhashing random_only
-a kits/away.fsh|c, $mods$/away.fsh

-e data/players.csv, out/players.csv
-del intro.txt
SCRIPT
sed 's/^/  | /' update.txt
kfs update.txt
echo "out/players.csv: $(stat -c %s out/players.csv) bytes, extracted as stored (compressed)"
kfs -g 'ompressing' -decompress out/players.csv
cmp out/players.csv 'source/data[slash]players.csv' && echo "out/players.csv is the original again"

heading "3. List the file system"
kfs -g '^BigNo\|^[0-9][0-9] ;' -l game

heading "4. Check the FAT against the archives, break it and repair it"
kfs -g '^BigNo\|^[0-9][0-9] ;' -ld game
echo "(no line under the header: the FAT describes every file exactly)"
echo "A file replaced in zdata_01.big used as a loose archive leaves the FAT behind:"
kfs -g 'replacing\|Replacing' -r game/zdata_01.big 'hotfix/data[slash]teams.csv'
kfs -g '^BigNo\|^[0-9][0-9] ;' -ld game
kfs -g 'FAT\|Writing' -fix game
kfs -g '^BigNo\|^[0-9][0-9] ;' -ld game

heading "5. Unpack the whole file system"
kfs -g 'Unpacking\|Extracting' -depackfs game unpacked
sizes unpacked
kfs -g 'ompressing' -decompress 'unpacked/kits*.fsh'
echo "FSH hash of kits/away.fsh (new): $(fsh_hash 'unpacked/kits[slash]away.fsh')"
echo "FSH hash of kits/home.fsh (replaced): $(fsh_hash 'unpacked/kits[slash]home.fsh'), as given in step 1: $home_hash"
[ "$(fsh_hash 'unpacked/kits[slash]home.fsh')" = "$home_hash" ]
cmp 'unpacked/data[slash]teams.csv' 'hotfix/data[slash]teams.csv' && echo "data/teams.csv holds the hotfix"

heading "6. A loose BIG archive: create, replace in place, rebuild"
kfs -g 'Adding' -createbig menus.big 'loose/*'
kfs -g 'replacing' -r menus.big mods/menu.bin
echo "before -makeover: $(stat -c %s menus.big) bytes"
kfs -g 'Creating' -makeover menus.big
echo "after -makeover:  $(stat -c %s menus.big) bytes"
kfs -g 'Trying' -depackbig menus.big menus
cmp menus/menu.bin mods/menu.bin && cmp menus/menu.txt loose/menu.txt && echo "both files extract intact"

heading "7. Compress and decompress single files"
mkdir files
cp 'source/data[slash]players.csv' files/players.csv
cp loose/menu.bin files/noise.bin
sha256sum files/* > checksums
kfs -g 'ompressing' -compress 'files/*'
sizes files
kfs -g 'ompressing' -decompress 'files\*'
sha256sum -c checksums

# The progress window follows a script run, when there is a desktop to show it
# on; without one the demo ends here. A config.xml beside the script asks for
# the window (a switch would count as a second argument and stop the script).
if [ -n "${DISPLAY:-}" ]; then
  heading "Progress window: a script of 20000 lines, window asked for by config.xml"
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
echo
echo "Demo finished."
