#!/usr/bin/env bash
# The console under a lesson's load, inside a private network namespace and
# a private Xvfb (it re-runs itself under scripts/netns-run scripts/with-xvfb):
#  1. the deskmora binary watching 40 simulated computers at the default
#     2 s refresh: CPU of one core over 60 s and resident memory, from /proc
#     (goals: at most 4 % and 120 MB); LOAD_STILL=N makes the first N
#     screens still (the simulator's --still-screens: the same bytes on
#     every refresh), 0 by default: every screen changes;
#  2. bench_monitoring_drain with 250 simulated computers: every card
#     present, how late the UI thread answers a 10 ms timer (goal: never
#     past 150 ms); LARGE_COUNT=0 leaves it out.
# LOAD_BASELINE=DIR measures the console built in DIR (another commit's
# build dir) in the same run against the same simulated room, turn about
# with this one (LOAD_ROUNDS turns each, 1 by default), and prints the
# ratio of their CPU; LOAD_CPUS=LIST (taskset's, e.g. 2,3) pins both
# consoles to the same cores. LOAD_FLOOR=1 then runs bench_protocol_floor
# against the same room on the same cores: the CPU of the protocol's own
# floor (a connection, a signed request and a checked picture per computer
# every 2 s, a verified discovery round every 4 s), to set beside the
# console's.
#   bench/monitoring_load.sh      LOAD_COUNT, LOAD_SECONDS, LOAD_WARMUP, LOAD_STILL, LARGE_COUNT override the sizes
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DESKMORA_BUILD_DIR:-$root/build}
# shellcheck source=bench/lesson.sh
source "$root/bench/lesson.sh"
lesson_enter bench_monitoring_drain bench_protocol_floor -- "$0" "$@"
count=${LOAD_COUNT:-40}
seconds=${LOAD_SECONDS:-60}
warmup=${LOAD_WARMUP:-15}
large=${LARGE_COUNT:-250}
still=${LOAD_STILL:-0}

lesson_start load

# What the console shows, read from its own widgets over Tk's send.
cards_with_pictures() {
  # Bounded: a send to a console that is not serving its events would wait for ever.
  timeout 10 wish8.6 <<'TCL' 2>/dev/null || echo "?"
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
pin=()
[ -n "${LOAD_CPUS:-}" ] && pin=(taskset -c "$LOAD_CPUS")

# measure BINARY LABEL: one console watching the room; prints its figures
# and leaves its CPU percentage in $cpu.
measure() {
  # Only with this does the console keep Tk's send, by which cards_with_pictures reads it.
  DESKMORA_TEST_ALLOW_SEND=1 "${pin[@]}" "$1" 2>"$work/console.err" &
  console_pid=$!
  # The warm-up counts from the first picture shown: on a busy machine the
  # start alone can take longer than the warm-up.
  for _ in $(seq 60); do
    [ "$(cards_with_pictures)" != 0 ] && break
    sleep 1
  done
  sleep "$warmup"
  local before after t0 t1 shown_at_start shown_at_end rss_kb hwm_kb threads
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
  cpu=$(awk -v b="$before" -v a="$after" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%.3f", (a - b) / hz / (t1 - t0) * 100 }')
  awk -v label="$2" -v cpu="$cpu" -v t0="$t0" -v t1="$t1" -v n="$count" -v s0="$shown_at_start" \
      -v st="$still" -v s1="$shown_at_end" -v rss="$rss_kb" -v hwm="$hwm_kb" -v th="$threads" 'BEGIN {
    printf "[%s] %d computers, refresh 2 s: cards with a picture %s at the start, %s at the end\n", label, n, s0, s1
    printf "[%s] console CPU over %.1f s, %d of %d screens still: %.2f %% of one core (goal <= 4 %%): %s\n", label, t1 - t0, st < n ? st : n, n, cpu, cpu <= 4 ? "met" : "NOT met"
    printf "[%s] console resident memory: %.1f MB now, %.1f MB at most, %d threads (goal <= 120 MB): %s\n", label, rss / 1024, hwm / 1024, th, hwm / 1024 <= 120 ? "met" : "NOT met"
  }'
}

rounds=${LOAD_ROUNDS:-1}
[ -n "${LOAD_BASELINE:-}" ] || rounds=1
# Long enough for every turn, each with up to a minute's wait for its first picture.
"$build/deskmora-agent-sim" --key-hash "$hash" --count "$count" --ready-file "$work/ready.json" \
  --still-screens "$still" --run-seconds $(( (seconds + warmup + 90) * rounds * 2 + seconds + warmup + 60 )) &
sim_pid=$!
lesson_wait_ready monitoring_load

ours_total=0
base_total=0
for round in $(seq "$rounds"); do
  measure "$build/deskmora" "this build, turn $round"
  ours_total=$(awk -v a="$ours_total" -v b="$cpu" 'BEGIN { print a + b }')
  if [ -n "${LOAD_BASELINE:-}" ]; then
    measure "$LOAD_BASELINE/deskmora" "baseline, turn $round"
    base_total=$(awk -v a="$base_total" -v b="$cpu" 'BEGIN { print a + b }')
  fi
done
if [ "${LOAD_FLOOR:-0}" = 1 ]; then
  "${pin[@]}" "$build/bench_protocol_floor" "$work/ready.json" "$hash" "$seconds" "$warmup"
fi
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
if [ -n "${LOAD_BASELINE:-}" ]; then
  awk -v o="$ours_total" -v b="$base_total" -v r="$rounds" -v st="$still" -v n="$count" 'BEGIN {
    printf "%d of %d still: this build %.2f %%, baseline %.2f %% (mean of %d turns each): ratio %.2f\n", st < n ? st : n, n, o / r, b / r, r, o / b
  }'
fi

if [ "$large" -gt 0 ]; then
  "$build/bench_monitoring_drain" --count "$large" --seconds 40 --warmup 10
fi
