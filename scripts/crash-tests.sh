#!/usr/bin/env bash
# crash-tests.sh [COUNT] [DISPLAY] — the kill tests, COUNT rounds each (default 20):
#   TestServerKill    kavro-server killed with SIGKILL during concurrent updates, restarted: integrity
#                     ok and every acknowledged update present;
#   TestJournalCrash  the program killed with SIGKILL one second after typing (server up, and server
#                     stopped while typing), started again: the typed text reaches the server.
# Uses the test build (build/test, or $KAVRO_BUILD_DIR) and a private Xvfb on DISPLAY (default :97).
# The program's API address (KAVRO_API_PROD_BASE_URL) must be a loopback http address whose port is free.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-20}
display=${2:-:97}
build=${KAVRO_BUILD_DIR:-build/test}

cmake --build "$build" --target TestServerKill TestJournalCrash -j2 >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export KAVRO_CRASH_ROUNDS=$count
export QT_QPA_FONTDIR=/usr/share/fonts/truetype

status=0
QT_QPA_PLATFORM=offscreen "$build/tests/server/TestServerKill" 2>&1 | grep -E 'kills survived|FAIL|PASS|Totals' || status=1

scripts/xvfb.sh start "$display"
trap 'scripts/xvfb.sh stop "$display"' EXIT
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/tests/notes/TestJournalCrash" 2>&1 \
  | grep -E 'survived|FAIL|PASS|Totals' || status=1
exit $status
