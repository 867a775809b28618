#!/usr/bin/env bash
# Installs what is missing, builds a release build, starts the local reference server and the app.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ -x "$build/server/kavro-server" ]; then
  "$build/server/kavro-server" --listen 127.0.0.1:8787 &
  pids+=($!)
  echo "run.sh: kavro-server listening on http://127.0.0.1:8787 (SMS codes are printed here)"
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display found; starting the app under Xvfb on :95 (take screenshots with: DISPLAY=:95 import -window root shot.png)"
  ./scripts/xvfb.sh start :95
  export DISPLAY=:95
fi
"$build/src/main/kavro-teleprompter"
