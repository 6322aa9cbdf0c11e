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

echo "== Linux build (sanitizers)"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVOFS_SANITIZE=ON >/dev/null
ninja -C build/linux -j "$(build_jobs)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/linux --output-on-failure

echo "== ThreadSanitizer build (the unit tests that run threads)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVOFS_TSAN=ON >/dev/null
ninja -C build/tsan -j "$(build_jobs)" kivofs_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build/tsan/bin/kivofs_tests \
  --gtest_filter="$(grep -v '^#' tests/thread_tests.txt | paste -sd:)"

echo "== Windows build (MinGW-w64, run under Wine)"
WINE=$(wine_runner)
configure_windows build/windows -DCMAKE_CROSSCOMPILING_EMULATOR="$WINE"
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
