#!/usr/bin/env bash
# xvfb.sh start|stop DISPLAY — a private X server with a compositor (translucent windows are black
# without one) for the tests and screenshots that need a real X server.
set -u
cmd=${1:?start|stop}
display=${2:-:97}
num=${display#:}
pidfile=/tmp/kavro-xvfb-$num.pid
case $cmd in
  start)
    if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then exit 0; fi
    rm -f "/tmp/.X$num-lock" "/tmp/.X11-unix/X$num"
    # setsid + closed descriptors: the server must not hold the caller's (ctest's) pipes open.
    setsid Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    echo $! > "$pidfile"
    for _ in $(seq 1 100); do
      DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $display" >&2; exit 1; }
    DISPLAY=$display setsid xcompmgr </dev/null >/dev/null 2>&1 &
    echo $! > "$pidfile.xcompmgr"
    ;;
  stop)
    for f in "$pidfile.xcompmgr" "$pidfile"; do
      [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null
      rm -f "$f"
    done
    ;;
esac
exit 0
