#!/usr/bin/env bash
# Builds kivoFS and runs every test: the Linux build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build (MinGW-w64) under Wine, the
# release packages, and the fuzz targets for a short time. Installs what is
# missing first.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh

FUZZ_SECONDS=${KIVOFS_FUZZ_SECONDS:-20}
ensure_test_tools
ensure_pugixml_source

echo "== Linux build (sanitizers)"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVOFS_SANITIZE=ON >/dev/null
ninja -C build/linux -j "$(build_jobs)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/linux --output-on-failure

echo "== Windows build (MinGW-w64, run under Wine)"
WINE=$(wine_runner)
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DKIVOFS_PUGIXML_SOURCE="$PUGIXML_SOURCE" -DCMAKE_CROSSCOMPILING_EMULATOR="$WINE" >/dev/null
ninja -C build/windows -j "$(build_jobs)"
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all
ctest --test-dir build/windows --output-on-failure
unset WINEPREFIX

echo "== Packaging (Debian package, cmake --install, Windows zip under Wine)"
tests/packaging/run.sh build/windows

if [ -x fuzz/run_fuzz.sh ]; then
  echo "== Fuzz targets (${FUZZ_SECONDS}s each)"
  fuzz/run_fuzz.sh build/fuzz "$FUZZ_SECONDS"
fi
echo "All tests passed."
