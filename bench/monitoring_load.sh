#!/usr/bin/env bash
# The console under a lesson's load, inside a private network namespace and
# a private Xvfb (it re-runs itself under scripts/netns-run scripts/with-xvfb):
#  1. the deskmora binary watching 40 simulated computers at the default
#     2 s refresh: CPU of one core over 60 s and resident memory, from /proc
#     (goals: at most 4 % and 120 MB); LOAD_STILL=N makes the first N
#     screens still (the simulator's --still-screens: the same bytes on
#     every refresh), 0 by default: every screen changes;
#  2. bench_monitoring_drain with 250 simulated computers: every card
#     present, the gaps between drains of the UI event queue (goal: 150 ms);
#     LARGE_COUNT=0 leaves it out.
#   bench/monitoring_load.sh      LOAD_COUNT, LOAD_SECONDS, LOAD_WARMUP, LOAD_STILL, LARGE_COUNT override the sizes
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DESKMORA_BUILD_DIR:-$root/build}
# shellcheck source=bench/lesson.sh
source "$root/bench/lesson.sh"
lesson_enter bench_monitoring_drain -- "$0" "$@"
count=${LOAD_COUNT:-40}
seconds=${LOAD_SECONDS:-60}
warmup=${LOAD_WARMUP:-15}
large=${LARGE_COUNT:-250}
still=${LOAD_STILL:-0}

lesson_start load

"$build/deskmora-agent-sim" --key-hash "$hash" --count "$count" --ready-file "$work/ready.json" \
  --still-screens "$still" --run-seconds $((seconds + warmup + 60)) &
sim_pid=$!
lesson_wait_ready monitoring_load

# Only with this does the console keep Tk's send, by which cards_with_pictures reads it.
DESKMORA_TEST_ALLOW_SEND=1 "$build/deskmora" 2>"$work/console.err" &
console_pid=$!
sleep "$warmup"

# What the console shows, read from its own widgets over Tk's send.
cards_with_pictures() {
  wish8.6 <<'TCL' 2>/dev/null || echo "?"
wm withdraw .
set n 0
foreach app [winfo interps] {
  if {[string match deskmora* $app]} {
    set n [send $app {
      set n 0
      foreach c [winfo children .cards.view.content] {
        # The waiting text stands over an empty image; a screen picture alone.
        if {[winfo exists $c.picture] && [$c.picture cget -image] ne ""
            && [$c.picture cget -compound] eq "none"} { incr n }
      }
      set n
    }]
  }
}
puts $n
exit
TCL
}

ticks() { awk '{ print $14 + $15 }' "/proc/$console_pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
t0=$(date +%s.%N)
shown_at_start=$(cards_with_pictures)
sleep "$seconds"
after=$(ticks)
t1=$(date +%s.%N)
shown_at_end=$(cards_with_pictures)
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$console_pid/status")
hwm_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$console_pid/status")
threads=$(awk '/^Threads:/ { print $2 }' "/proc/$console_pid/status")
kill "$console_pid" 2>/dev/null || true
wait "$console_pid" 2>/dev/null || true
console_pid=""
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

awk -v b="$before" -v a="$after" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v n="$count" -v s0="$shown_at_start" \
    -v st="$still" -v s1="$shown_at_end" -v rss="$rss_kb" -v hwm="$hwm_kb" -v th="$threads" 'BEGIN {
  cpu = (a - b) / hz / (t1 - t0) * 100
  printf "%d computers, refresh 2 s: cards with a picture %s at the start, %s at the end\n", n, s0, s1
  printf "console CPU over %.1f s, %d of %d screens still: %.2f %% of one core (goal <= 4 %%): %s\n", t1 - t0, st < n ? st : n, n, cpu, cpu <= 4 ? "met" : "NOT met"
  printf "console resident memory: %.1f MB now, %.1f MB at most, %d threads (goal <= 120 MB): %s\n", rss / 1024, hwm / 1024, th, hwm / 1024 <= 120 ? "met" : "NOT met"
}'

if [ "$large" -gt 0 ]; then
  "$build/bench_monitoring_drain" --count "$large" --seconds 40 --warmup 10
fi
