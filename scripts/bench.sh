#!/usr/bin/env bash
# One command for the figures: installs what is missing, builds the Release benchmarks (build/bench),
# runs every benchmark program the build lists (bench/CMakeLists.txt writes benchmarks.txt), prints one
# line per figure, "NAME value unit", and writes the same table into docs/benchmarks.md between its
# marker comments. Progress, the machine's load and failures go to stderr.
#
#   scripts/bench.sh [--baseline REV] [--only REGEX] [--no-docs] [--no-build]
#
#   --baseline REV  also builds REV's sources with this tree's bench/ laid over them (a program that
#                   does not compile there falls back to REV's own source of it; one REV has no source
#                   of gets no REV column; both are named on stderr and under the docs table), runs each
#                   program at REV and here one right after the other, and prints
#                   "NAME at-REV now unit now/REV" for every figure ("-" where a side has none).
#                   REV's tree (build/bench-baseline/src, a git worktree) and its build
#                   (build/bench-baseline/src/build/bench) are kept: a second run at the same REV with
#                   the same bench/ rebuilds nothing.
#   --only REGEX    builds and runs only the programs whose name matches (extended regex); docs are
#                   left alone.
#   --no-docs       prints the figures without touching docs/benchmarks.md.
#   --no-build      runs what build/bench already holds (a program not built there is reported).
#
# Environment: KAVRO_BENCH_JOBS (build jobs, default 2), KAVRO_BENCH_TIMEOUT (seconds per program,
# default 900), KAVRO_BENCH_DISPLAY (X display for the programs that need one; default the first free
# one from :90), KAVRO_BENCH_PORT (loopback port of MemoryBench's relay, built into the benchmark
# build's program as its API address; the server listens on the next port; default 18680). Programs of
# platform "xcb" run under that Xvfb (with a compositor), "offscreen" ones on Qt's offscreen platform.
#
# A program that exits with an error or times out is reported (stderr and the docs table) and the
# script ends with status 1 after running the others. Lines other than "NAME value unit" are ignored.
# The load average before and after, and how long the whole run took, end the output.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

baseline=""
only=""
write_docs=1
build_first=1
while [ $# -gt 0 ]; do
  case $1 in
    --baseline) baseline=${2:?--baseline needs a revision}; shift 2 ;;
    --only) only=${2:?--only needs a pattern}; write_docs=0; shift 2 ;;
    --no-docs) write_docs=0; shift ;;
    --no-build) build_first=0; shift ;;
    -h|--help) sed -n '2,/^set -uo/{/^#/p}' "$0"; exit 0 ;;
    *) echo "bench: unknown argument $1" >&2; exit 2 ;;
  esac
done

run_started=$SECONDS
jobs=${KAVRO_BENCH_JOBS:-2}
limit=${KAVRO_BENCH_TIMEOUT:-900}
port=${KAVRO_BENCH_PORT:-18680}
say() { echo "bench: $*" >&2; }

./scripts/install-deps.sh || exit 1
# Beyond the project's packages: the X DAMAGE client library that StartupBench watches paints with.
bench_packages=(libxcb-damage0-dev)
missing=()
for p in "${bench_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  say "installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 ||
    { $SUDO apt-get update -qq && $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      --no-install-recommends "${missing[@]}" >&2; } || exit 1
fi

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# "4 min 05 s" for a number of seconds.
took() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

# configure_and_build source-dir build-dir: configures a Release tree and builds the benchmark programs
# the run needs (with what they start: the program, the server). Keeps going past a program that does
# not compile, so that the others still run.
configure_and_build() {
  local from=$SECONDS targets=()
  mkdir -p "$2"
  # The program talks to MemoryBench's own kavro-server on the bench port.
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVRO_SANITIZE=OFF -DKAVRO_BUILD_TESTS=OFF \
        -DKAVRO_BUILD_BENCH=ON -DKAVRO_BUILD_SERVER=ON "${launcher[@]}" \
        -DKAVRO_API_PROD_BASE_URL="http://127.0.0.1:$port" >"$2.configure.log" 2>&1 ||
    { say "configuring $1 failed (see $2.configure.log)"; return 1; }
  while IFS=$'\t' read -r name _; do
    [ -n "$name" ] && { [ -z "$only" ] || [[ $name =~ $only ]]; } || continue
    case " ${skip_targets[*]} " in *" $name "*) continue ;; esac
    targets+=("$name")
  done <"$2/bench/benchmarks.txt"
  [ ${#targets[@]} -gt 0 ] || { say "no benchmark program of $1 matches"; return 0; }
  cmake --build "$2" -j"$jobs" --target "${targets[@]}" -- -k 0 >"$2.build.log" 2>&1 ||
    say "some targets of $1 did not build (see $2.build.log)"
  say "$2 built in $(took $((SECONDS - from)))"
  return 0
}

skip_targets=() # programs not to build: known not to compile at REV with this bench/
mkdir -p build
build=build/bench
if [ "$build_first" = 1 ] || [ ! -f "$build/bench/benchmarks.txt" ]; then
  say "building the Release benchmarks in $build"
  configure_and_build . "$build" || exit 1
fi

# --baseline: REV's sources in a worktree that is kept between runs (moved to REV when it stands
# elsewhere), with this tree's bench/ laid over them, built in the same place relative to its sources
# as build/bench is here (<tree>/build/bench). ccache (base_dir) compares paths relative to the build
# folder, so that layout lets REV's objects come from any earlier Release build of REV made in a tree's
# build/bench, and ninja rebuilds nothing when REV and this bench/ are the ones of the last run.
base_build=""
base_label=""
base_fallback=()
base_missing=()
if [ -n "$baseline" ]; then
  rev=$(git rev-parse --verify "$baseline^{commit}") || { say "no such revision: $baseline"; exit 2; }
  base_label=$(git rev-parse --short "$rev")
  [ "$baseline" = "$base_label" ] || [ "$baseline" = "$rev" ] || base_label="$baseline ($base_label)"
  base_root=build/bench-baseline
  base_src=$base_root/src
  base_build=$base_src/build/bench
  mkdir -p "$base_root"
  if [ -e "$base_src/.git" ] && git -C "$base_src" rev-parse --verify -q HEAD >/dev/null; then
    if [ "$(git -C "$base_src" rev-parse HEAD)" != "$rev" ]; then
      git -C "$base_src" checkout -q -f --detach "$rev" || { say "cannot check out $baseline"; exit 1; }
    fi
  else
    rm -rf "$base_src"
    git worktree prune
    git worktree add -q --detach "$base_src" "$rev" || { say "cannot check out $baseline"; exit 1; }
  fi
  # The overlay, file by file and only where the content differs, so that ninja sees what changed. A
  # program that fell back to REV's own source keeps it while neither REV nor this bench/ changed.
  overlay_id="$rev $(cat bench/* | sha1sum | cut -d' ' -f1)"
  # $base_root/fallbacks: that overlay, then "fallback NAME" and "missing NAME" lines of the last run.
  kept=()
  if [ -f "$base_root/fallbacks" ] && [ "$(head -n 1 "$base_root/fallbacks")" = "$overlay_id" ]; then
    mapfile -t kept < <(sed -n 's/^fallback //p' "$base_root/fallbacks")
    mapfile -t skip_targets < <(sed -n 's/^missing //p' "$base_root/fallbacks")
  fi
  for f in bench/*; do
    case " ${kept[*]} " in *" $(basename "$f" .cpp) "*) continue ;; esac
    cmp -s "$f" "$base_src/$f" || cp "$f" "$base_src/$f"
  done
  # Files an earlier overlay brought that this tree no longer has.
  git -C "$base_src" ls-files --others --exclude-standard -- bench | while read -r f; do
    [ -e "$f" ] || rm -f "$base_src/$f"
  done
  say "building $baseline ($rev) with this tree's benchmarks in $base_build"
  configure_and_build "$base_src" "$base_build" || exit 1
  # Programs that did not compile against REV: REV's own source of the program, where it has one.
  while IFS=$'\t' read -r name _ path; do
    [ -z "$name" ] && continue
    { [ -z "$only" ] || [[ $name =~ $only ]]; } || continue
    # Built means built from the sources now in place: a binary left by an earlier build of another
    # source of the program does not count (ninja still has work to do for it).
    if [ -x "$path" ] && cmake --build "$base_build" --target "$name" -- -n 2>/dev/null |
      grep -q '^ninja: no work to do'; then
      case " ${kept[*]} " in *" $name "*) base_fallback+=("$name") ;; esac
      continue
    fi
    if git cat-file -e "$rev:bench/$name.cpp" 2>/dev/null; then
      git -C "$base_src" checkout "$rev" -- "bench/$name.cpp"
      if cmake --build "$base_build" --target "$name" -j"$jobs" >>"$base_build.build.log" 2>&1; then
        base_fallback+=("$name")
        continue
      fi
    fi
    base_missing+=("$name")
  done <"$base_build/bench/benchmarks.txt"
  {
    echo "$overlay_id"
    for name in "${base_fallback[@]}"; do echo "fallback $name"; done
    for name in "${base_missing[@]}"; do echo "missing $name"; done
  } >"$base_root/fallbacks"
  for name in "${base_fallback[@]}"; do
    say "$name: this tree's source does not compile at $baseline; $baseline's own $name is used"
  done
  for name in "${base_missing[@]}"; do
    say "$name: does not compile at $baseline, which has no source of its own for it: no $baseline column"
  done
fi

# An X server of our own for the programs that need one.
display=${KAVRO_BENCH_DISPLAY:-}
if [ -z "$display" ]; then
  # Free: no server's socket or lock, and no other run's pid file (scripts/xvfb.sh would adopt that
  # server, and this run would stop it at its end).
  for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/kavro-xvfb-$n.pid" ]; then
      display=":$n"
      break
    fi
  done
fi
xvfb_started=0
stop_xvfb() { [ "$xvfb_started" = 1 ] && "$root/scripts/xvfb.sh" stop "$display"; }
trap stop_xvfb EXIT
trap 'exit 130' INT TERM
if grep -q $'\txcb\t' "$build/bench/benchmarks.txt" 2>/dev/null; then
  "$root/scripts/xvfb.sh" start "$display" && xvfb_started=1 || say "Xvfb did not start on $display"
fi
xserver_pid=$(cat "/tmp/kavro-xvfb-${display#:}.pid" 2>/dev/null || true)

logs=build/bench-logs
rm -rf "$logs"
mkdir -p "$logs"
failed=()

# run-one label name platform path: runs a program, stores its figures in $logs/label.name.figures.
run_one() {
  local label=$1 name=$2 platform=$3 path=$4 status=0
  local out="$logs/$label.$name"
  if [ ! -x "$path" ]; then
    say "$name ($label): not built"
    failed+=("$name@$label (not built)")
    return
  fi
  say "running $name ($label)"
  case $platform in
    xcb) env DISPLAY="$display" QT_QPA_PLATFORM=xcb KAVRO_BENCH_XSERVER_PID="$xserver_pid" \
           timeout "$limit" "$path" >"$out.out" 2>"$out.err" || status=$? ;;
    offscreen) env QT_QPA_PLATFORM=offscreen timeout "$limit" "$path" >"$out.out" 2>"$out.err" || status=$? ;;
    *) timeout "$limit" "$path" >"$out.out" 2>"$out.err" || status=$? ;;
  esac
  grep -E '^[a-z][a-z0-9_]* -?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)? [^ ]+$' "$out.out" >"$out.figures" || true
  if [ $status -ne 0 ]; then
    local why="exit $status"
    [ $status -eq 124 ] && why="timed out after ${limit} s"
    say "$name ($label) FAILED: $why; last lines:"
    tail -n 5 "$out.err" >&2
    failed+=("$name@$label ($why)")
  fi
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
programs=()
while IFS=$'\t' read -r name platform path; do
  [ -z "$name" ] && continue
  if [ -n "$only" ] && ! [[ $name =~ $only ]]; then continue; fi
  programs+=("$name")
  if [ -n "$base_build" ]; then
    case " ${base_missing[*]} " in
      *" $name "*) ;;
      *) base_path=$(awk -F'\t' -v n="$name" '$1 == n { print $3 }' "$base_build/bench/benchmarks.txt")
         run_one base "$name" "$platform" "${base_path:-/nonexistent}" ;;
    esac
  fi
  run_one now "$name" "$platform" "$path"
done <"$build/bench/benchmarks.txt"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# Figures in program order, first one of a name wins.
collect() { # label -> "name value unit" lines
  local seen=" " name value unit
  for p in "${programs[@]}"; do
    [ -f "$logs/$1.$p.figures" ] || continue
    while read -r name value unit; do
      case $seen in *" $name "*) say "figure $name printed twice; the first is kept"; continue ;; esac
      seen="$seen$name "
      echo "$name $value $unit"
    done <"$logs/$1.$p.figures"
  done
}
collect now >"$logs/now.table"
[ -n "$base_build" ] && collect base >"$logs/base.table"

# The issue's goals, shown next to the figures.
declare -A goal=(
  [keystroke_to_prompter_p99_100k]="≤ 16.7 ms"
  [keystroke_to_prompter_p50_100k]="≤ 5 ms; ≤ 3× the 1k figure"
  [keystroke_writer_p50_100k]="≤ 2 ms"
  [notes_list_layout_1000]="≤ 3× notes_list_layout_50"
  [playback_tick_error_p99]="≤ 1 ms"
  [playback_cpu_percent]="≤ 2 %"
  [playback_pace_error_percent]="≤ 0.5 %"
)

# One row a figure: "name at-REV now unit ratio" ("-" where a side has no figure), in the programs'
# order; figures only REV printed come last. (FILENAME, not NR == FNR: REV may have printed nothing.)
if [ -n "$base_build" ]; then
  awk 'FILENAME == ARGV[1] { base[$1] = $2; unit[$1] = $3; order[++n] = $1; next }
       { b = ($1 in base) ? base[$1] : "-"; r = (b != "-" && b + 0 != 0) ? sprintf("%.2f", $2 / b) : "-"
         print $1, b, $2, $3, r; done[$1] = 1 }
       END { for (i = 1; i <= n; i++) if (!(order[i] in done)) print order[i], base[order[i]], "-", unit[order[i]], "-" }' \
    "$logs/base.table" "$logs/now.table" >"$logs/both.table"
  say "$(printf '%-40s %12s %12s %-8s %8s' NAME "at-$base_label" now unit "now/REV")"
  while read -r name b n unit r; do
    printf '%-40s %12s %12s %-8s %8s\n' "$name" "$b" "$n" "$unit" "$r"
  done <"$logs/both.table"
else
  cat "$logs/now.table"
fi
elapsed=$((SECONDS - run_started))
say "load average before: $load_before, after: $load_after ($(nproc) cores); the whole run took $(took $elapsed)"

if [ "$write_docs" = 1 ]; then
  docs=docs/benchmarks.md
  head=$(git rev-parse --short HEAD)
  dirty=""; git diff --quiet HEAD -- src server bench 2>/dev/null || dirty=" + local changes"
  goal_of() { printf '%s' "${goal[$1]:-}"; }
  {
    echo "<!-- bench:begin (written by scripts/bench.sh; edit outside these markers) -->"
    echo "Measured $started at \`$head\`$dirty, Release, $(nproc) cores; load average $load_before before," \
         "$load_after after; the run took $(took $elapsed) (builds included)."
    echo
    if [ -n "$base_build" ]; then
      echo "| Figure | at \`$base_label\` | now | Unit | now / \`$base_label\` | Goal |"
      echo "|---|---|---|---|---|---|"
      while read -r name b n unit r; do
        [ "$b" = - ] && b="–"
        [ "$n" = - ] && n="–"
        [ "$r" = - ] && r="–"
        echo "| \`$name\` | $b | $n | $unit | $r | $(goal_of "$name") |"
      done <"$logs/both.table"
      for f in "${failed[@]}"; do echo "| **failed:** $f | | | | | |"; done
    else
      echo "| Figure | Value | Unit | Goal |"
      echo "|---|---|---|---|"
      while read -r name value unit; do
        echo "| \`$name\` | $value | $unit | $(goal_of "$name") |"
      done <"$logs/now.table"
      for f in "${failed[@]}"; do echo "| **failed:** $f | | | |"; done
    fi
    if [ ${#base_fallback[@]} -gt 0 ]; then
      echo
      echo "At \`$base_label\`, ${base_fallback[*]} ran from \`$base_label\`'s own source (this tree's does not compile there)."
    fi
    if [ ${#base_missing[@]} -gt 0 ]; then
      echo
      echo "Not at \`$base_label\` (does not compile there, no source of its own): ${base_missing[*]}."
    fi
    echo "<!-- bench:end -->"
  } >"$logs/table.md"
  if grep -q '^<!-- bench:begin' "$docs" && grep -q '^<!-- bench:end' "$docs"; then
    awk -v table="$logs/table.md" '
      /^<!-- bench:begin/ { while ((getline line < table) > 0) print line; skip = 1; next }
      /^<!-- bench:end/ { skip = 0; next }
      !skip { print }' "$docs" >"$docs.new" && mv "$docs.new" "$docs"
  else
    { echo; echo "## Figures from scripts/bench.sh"; echo; cat "$logs/table.md"; } >>"$docs"
  fi
  say "table written to $docs"
fi

if [ ${#failed[@]} -gt 0 ]; then
  say "FAILED: ${failed[*]}"
  exit 1
fi
exit 0
