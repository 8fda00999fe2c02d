#!/usr/bin/env bash
# Start-up time of the console: from process start to the main window being
# mapped on the display, over several runs; prints each run and the median.
# Goal: a median of at most 0.3 s.
#   bench/startup_time.sh [build-dir] [runs]    (default: build, 9 runs)
# Without a DISPLAY it runs itself under scripts/with-xvfb. The console starts
# with an empty data directory (no access key), so it discovers nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-9}
case $build in /*) ;; *) build=$PWD/$build ;; esac
if [ -z "${DISPLAY:-}" ]; then
  exec "$root/scripts/with-xvfb" "$0" "$build" "$runs"
fi
program=$build/deskmora
[ -x "$program" ] || { echo "startup_time: $program not built" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "startup_time: needs xdotool" >&2; exit 1; }

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export LOCALAPPDATA=$data
unset PROGRAMDATA

times=()
for run in $(seq "$runs"); do
  start=$(date +%s%N)
  "$program" >/dev/null 2>&1 &
  pid=$!
  # Poll rather than `search --sync`, which sleeps half a second between tries.
  mapped=""
  for _ in $(seq 3000); do
    if xdotool search --onlyvisible --pid "$pid" --name '^Quorvane Deskmora' >/dev/null 2>&1; then
      mapped=$(date +%s%N)
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$mapped" ] || { echo "startup_time: run $run: the window never appeared" >&2; exit 1; }
  ms=$(( (mapped - start) / 1000000 ))
  times+=("$ms")
  echo "run $run: ${ms} ms"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "median start-up to mapped window: ${median} ms (goal <= 300 ms, $runs runs)"
