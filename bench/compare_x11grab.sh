#!/usr/bin/env bash
# The X11 agent's capture + Lanczos + JPEG of a 1920 x 1080 desktop into a
# 640 px q50 thumbnail and a 1600 px q65 live frame, against ffmpeg's
# x11grab + scale (lanczos) + mjpeg on the same Xvfb in the same run (CPU
# per frame of each process; the X server's share is in neither). Goal:
# half of ffmpeg's CPU or less. Needs Debian's ffmpeg.
#   bench/compare_x11grab.sh [BUILD_DIR]    (default $DESKMORA_BUILD_DIR or build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${DESKMORA_BUILD_DIR:-$root/build}}
command -v ffmpeg >/dev/null || { echo "compare_x11grab: needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
cmake --build "$build" --target bench_agent_capture >/dev/null
fd_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$fd_file"' EXIT
for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.05; done
DISPLAY=:$(cat "$fd_file") "$build/bench_agent_capture" --ffmpeg 150 --input-latency 1000 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true
