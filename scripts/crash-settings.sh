#!/usr/bin/env bash
# Long run of the settings crash test: a writer process killed with SIGKILL COUNT times in a row
# (default 2000), the store checked after every kill. Uses the test build (build/test, configured as
# ./test.sh does) unless KAVRO_BUILD_DIR names another build folder with tests enabled.
#   scripts/crash-settings.sh [COUNT] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-2000}"
build="${KAVRO_BUILD_DIR:-build/test}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVRO_SANITIZE=ON -DKAVRO_BUILD_TESTS=ON \
        -DKAVRO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target TestSettingsCrash kavro-settings-writer -j2
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export KAVRO_SETTINGS_KILLS="$count"
if [ -n "${2:-}" ]; then
  export KAVRO_SETTINGS_SEED="$2"
fi
QT_QPA_PLATFORM=offscreen "$build/tests/host/TestSettingsCrash" -maxwarnings 0
