#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVRO_SANITIZE=ON -DKAVRO_BUILD_TESTS=ON \
      -DKAVRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

# strict_string_checks stays off: libxkbcommon-x11 calls strndup on buffers without a terminator, which
# that check reports although the read is bounded.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
ctest --test-dir "$build" --output-on-failure --timeout 600 -j2 || status=$?

if [ -x scripts/test-win32.sh ]; then
  ./scripts/test-win32.sh || status=$?
fi
exit $status
