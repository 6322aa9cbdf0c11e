#!/usr/bin/env bash
# Builds the release packages from this checkout and checks them:
#   kivoFS-<version>-windows-x86_64.zip  (MinGW-w64, statically linked)
#   kivofs_<version>_amd64.deb           (checked with lintian)
# Each comes from its own Release build without sanitizers (build/release-linux,
# build/release-windows). Installs what is missing first.
#
#   tools/release.sh [--output DIR] [--windows-build DIR]
#
# --output DIR         where the packages go (default build/packages)
# --windows-build DIR  take the zip from this existing Windows Release build
#                      (test.sh's build/windows) instead of making one
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh

output=build/packages
windows_build=""
while [ $# -gt 0 ]; do
  case $1 in
    --output) output=$2; shift 2 ;;
    --windows-build) windows_build=$2; shift 2 ;;
    *) echo "usage: tools/release.sh [--output DIR] [--windows-build DIR]" >&2; exit 2 ;;
  esac
done
mkdir -p "$output"
output=$(cd "$output" && pwd)

ensure_release_tools

# cpack_into DIR: runs CPack in the build directory DIR and moves its package
# into the output directory.
cpack_into() {
  local packages
  packages="$(cd "$1" && pwd)/packages"
  rm -rf "$packages"
  (cd "$1" && cpack -B "$packages" >/dev/null)
  find "$packages" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' \) -exec mv -f {} "$output" \;
}

echo "== Debian package"
# Debian's hardening flags, as a package built by dpkg-buildpackage gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build/release-linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVOFS_SANITIZE=OFF \
  -DKIVOFS_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
ninja -C build/release-linux -j "$(build_jobs)"
cpack_into build/release-linux
deb=$(ls "$output"/kivofs_*_amd64.deb)
echo "lintian $(basename "$deb")"
lintian --fail-on error "$deb"

echo "== Windows zip"
if [ -z "$windows_build" ]; then
  windows_build=build/release-windows
  configure_windows "$windows_build" -DKIVOFS_BUILD_TESTS=OFF
fi
ninja -C "$windows_build" -j "$(build_jobs)"
cpack_into "$windows_build"

echo "Packages:"
ls -1 "$output"/kivofs_*.deb "$output"/kivoFS-*-windows-x86_64.zip
