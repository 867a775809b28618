#!/usr/bin/env bash
# Builds the fuzz configuration (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer) in
# build/fuzz and runs every fuzz target for SECONDS seconds each (default 60), starting from its seed
# corpus in tests/fuzz/corpus/<target>/. Prints one line per target: "TARGET runs N crashes N".
# KAVRO_FUZZ_TARGETS="A B" limits the run to those targets; each is built just before it runs.
# New inputs found go to build/fuzz/corpus/<target>/; crash inputs to build/fuzz/crashes/<target>/
# (add a crash input to the seed corpus once fixed, so the replay test keeps it fixed).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

missing=()
for tool in clang clang++; do
  command -v "$tool" >/dev/null || missing+=(clang)
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz.sh needs clang (with its libFuzzer runtime): sudo apt-get install clang" >&2
  exit 2
fi

build=build/fuzz
flags="-fsanitize=fuzzer-no-link -gline-tables-only"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS="$flags" -DKAVRO_SANITIZE=ON -DKAVRO_BUILD_TESTS=ON -DKAVRO_BUILD_BENCH=OFF -DKAVRO_FUZZ=ON \
      ${KAVRO_CCACHE:+-DCMAKE_CXX_COMPILER_LAUNCHER=ccache} >/dev/null
read -r -a targets <<<"${KAVRO_FUZZ_TARGETS:-ServerApi Accelerator NoteDocument EditorCommands HtmlPaste SettingsValues ApiReply UpdateManifest Minisign ArchiveExtract NoteFile}"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen QT_QPA_FONTDIR=/usr/share/fonts/truetype
status=0
for target in "${targets[@]}"; do
  if ! cmake --build "$build" -j"${KAVRO_FUZZ_JOBS:-2}" --target "fuzz_$target" >"$build/build-$target.log" 2>&1; then
    echo "$target build failed (see $build/build-$target.log)"
    status=1
    continue
  fi
  work="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$work" "$crashes"
  log="$build/fuzz-$target.log"
  # -fork keeps going after a crash, so one run counts every distinct crash it meets.
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
      -ignore_ooms=1 -timeout=10 -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$crashes/" \
      "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1 || true
  runs=$(grep -o 'exec/s' "$log" >/dev/null && grep -E '^#[0-9]+' "$log" | tail -1 | sed -E 's/^#([0-9]+).*/\1/' || echo 0)
  found=$(find "$crashes" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  echo "$target runs ${runs:-0} crashes $found"
  [ "$found" -eq 0 ] || status=1
done
exit $status
