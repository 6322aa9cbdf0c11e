#!/usr/bin/env bash
# Packaging test. Builds the release packages with tools/release.sh (the zip
# from an existing Windows Release build), then:
# - the Debian package: installs it, runs the installed programs (version,
#   a create/add/list/extract round trip, the manual page, the progress
#   library under Xvfb) and removes it again; skipped when a kivofs package
#   is installed already (it is left alone) or without root rights;
# - cmake --install into a temporary prefix: the installed kivoFS finds its
#   progress library;
# - the manual page: no groff warnings, every operation of --help in it;
# - the zip: unpacked into a fresh directory, statically linked, version
#   resources, the same round trip under Wine with kfspbar.dll found beside
#   the executable.
# Leaves the machine as it was.
#
#   tests/packaging/run.sh [Windows build dir, default build/windows]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/setup.sh

windows_build=${1:-build/windows}
work=$(mktemp -d)
packages=$work/packages
deb_installed=0

cleanup() {
  [ "$deb_installed" = 0 ] || run_dpkg -r kivofs || true
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg ARGS..., tried again for a minute while another package tool holds
# dpkg's lock.
run_dpkg() {
  local try
  for try in $(seq 1 12); do
    as_root dpkg "$@" >/dev/null 2>"$work/dpkg.err" && return 0
    grep -qi 'lock' "$work/dpkg.err" || break
    sleep 5
  done
  cat "$work/dpkg.err" >&2
  return 1
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# round_trip DIR SEP KIVOFS...: a new file system from two files, one more
# file added compressed, the list, and two files extracted and decompressed
# back to their bytes. SEP is the path separator the command lines use.
round_trip() {
  local dir=$1 sep=$2
  shift 2
  mkdir -p "$dir/src" "$dir/more"
  (
    cd "$dir"
    seq 1 4000 >src/numbers.txt
    head -c 3000 /dev/zero | tr '\0' 'k' >src/letters.bin
    seq 1 2 3001 >more/odd.txt
    "$@" -createfs game "src${sep}*" >/dev/null
    "$@" -a game "more${sep}odd.txt" -c >/dev/null
    "$@" -l game list.txt >/dev/null
    for name in numbers.txt letters.bin odd.txt; do
      grep -q " ; $name ; " list.txt || fail "$name is not in the list: $(cat list.txt)"
    done
    "$@" -e game odd.txt odd.out >/dev/null
    "$@" -e game letters.bin letters.out >/dev/null
    "$@" -decompress odd.out >/dev/null
    "$@" -decompress letters.out >/dev/null
    cmp odd.out more/odd.txt && cmp letters.out src/letters.bin
  ) || fail "round trip with $*"
}

# expect_progress_library LIBRARY KIVOFS...: a run with -showprogress loads
# LIBRARY (a path).
expect_progress_library() {
  local library=$1
  shift
  (cd "$work/roundtrip-build" && LD_DEBUG=files "$@" -fix game -showprogress >/dev/null 2>"$work/ld.txt") ||
    fail "-showprogress run of $*"
  local loaded
  loaded=$(sed -n 's/.*calling init: \(.*libkfspbar\.so\)$/\1/p' "$work/ld.txt" | head -n 1)
  [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$library")" ] ||
    fail "$* loaded '$loaded', not $library"
}

echo "== Release packages"
tools/release.sh --output "$packages" --windows-build "$windows_build"
deb=$(ls "$packages"/kivofs_*_amd64.deb)
zip=$(ls "$packages"/kivoFS-*-windows-x86_64.zip)
version=$(basename "$deb" | sed 's/^kivofs_\(.*\)_amd64\.deb$/\1/')
[ "$(basename "$zip")" = "kivoFS-$version-windows-x86_64.zip" ] || fail "zip and deb versions differ"

echo "== Build tree and manual page"
linux_build=$PWD/build/release-linux
round_trip "$work/roundtrip-build" / "$linux_build/bin/kivoFS"
page=$linux_build/packaging/kivoFS.1
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warnings in the manual page: $warnings"
manual=$(MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
# Every operation and switch that --help names is in the manual page.
for option in $(cd "$work" && "$linux_build/bin/kivoFS" --help | grep -oE '(^|[[:space:]])--?[a-z]+' | sort -u); do
  grep -qw -- "$option" <<<"$manual" || fail "the manual page does not mention $option"
done

echo "== cmake --install"
prefix=$work/prefix
cmake --install "$linux_build" --prefix "$prefix" >/dev/null
for file in bin/kivoFS bin/kivoFSw share/man/man1/kivoFS.1.gz share/doc/kivofs/README.md \
  share/doc/kivofs/LICENSE share/doc/kivofs/examples/mypatch.txt; do
  [ -f "$prefix/$file" ] || fail "cmake --install did not install $file"
done
installed_library=$(find "$prefix" -name libkfspbar.so)
[ -n "$installed_library" ] || fail "cmake --install did not install the progress library"
expect_progress_library "$installed_library" env -u DISPLAY "$prefix/bin/kivoFS"

echo "== Debian package"
# Packaging tests of other checkouts on this machine wait for this one.
exec 9>"${TMPDIR:-/tmp}/kivofs-packaging-test.lock"
flock 9
if dpkg-query -W -f='${Status}' kivofs 2>/dev/null | grep -q "install ok installed"; then
  echo "SKIPPED: a kivofs package is installed on this machine; it is left alone"
elif [ "$(id -u)" != 0 ] && ! sudo -n true 2>/dev/null; then
  echo "SKIPPED: installing the package needs root rights"
else
  deb_installed=1
  run_dpkg -i "$deb" || fail "dpkg -i $deb"
  banner=$(cd "$work" && /usr/bin/kivoFS --version | tr -d '\r')
  [[ $banner == "kivoFS v.$version "* ]] || fail "kivoFS --version gives '$banner'"
  round_trip "$work/roundtrip-deb" / /usr/bin/kivoFS
  [ "$(man -w kivoFS)" = /usr/share/man/man1/kivoFS.1.gz ] || fail "man -w kivoFS: $(man -w kivoFS)"
  library=$(dpkg -L kivofs | grep '/libkfspbar\.so$')
  expect_progress_library "$library" xvfb-run -a /usr/bin/kivoFS
  run_dpkg -r kivofs || fail "dpkg -r kivofs"
  deb_installed=0
  ! dpkg-query -W -f='${Status}' kivofs 2>/dev/null | grep -q "ok installed" || fail "kivofs still installed"
  for path in /usr/bin/kivoFS /usr/bin/kivoFSw "$library" /usr/share/doc/kivofs \
    /usr/share/man/man1/kivoFS.1.gz; do
    [ ! -e "$path" ] || fail "$path is left after dpkg -r"
  done
fi
flock -u 9

echo "== Windows zip"
cmake -E make_directory "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
unpacked=$work/unzipped/kivoFS-$version-windows-x86_64
for file in kivoFS.exe kivoFSw.exe kfspbar.dll README.txt LICENSE.txt CHANGELOG.txt mypatch.txt; do
  [ -f "$unpacked/$file" ] || fail "$file is not in the zip"
done
for file in kivoFS.exe kivoFSw.exe kfspbar.dll; do
  # Statically linked: nothing but system libraries is imported.
  imports=$(x86_64-w64-mingw32-objdump -p "$unpacked/$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if grep -qiE 'libstdc|libgcc|libwinpthread|pugixml' <<<"$imports"; then
    fail "$file needs runtime libraries: $imports"
  fi
  # The version resource: strings of the resource are UTF-16.
  strings -el "$unpacked/$file" | grep -A1 -x ProductVersion | grep -qx "$version .*" ||
    fail "$file has no version resource of version $version"
done

WINE=$(wine_runner)
export WINEPREFIX=$PWD/$windows_build/wineprefix WINEDEBUG=-all
round_trip "$work/roundtrip-wine" '\' "$WINE" "$unpacked/kivoFS.exe"
(cd "$work/roundtrip-wine" &&
  WINEDEBUG=+loaddll xvfb-run -a "$WINE" "$unpacked/kivoFS.exe" -fix game -showprogress \
    >/dev/null 2>"$work/loaddll.txt") || fail "-showprogress run under Wine"
grep -qi 'Loaded L".*kivoFS-'"$version"'-windows-x86_64\\\\kfspbar.dll" at .*native' "$work/loaddll.txt" ||
  fail "kivoFS.exe did not load the kfspbar.dll beside it"
echo "Packaging test passed."
