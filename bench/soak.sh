#!/usr/bin/env bash
# A soak of the console binary against a hostile, changing classroom, inside
# a private network namespace and a private Xvfb (it re-runs itself under
# scripts/netns-run scripts/with-xvfb):
#  - 250 simulated computers; every 40 s ten of them go away (through the
#    simulator's control FIFO) and the ten of the period before come back;
#  - hostile agents among them (a screen that stalls, trickles over 4 s, is
#    9 MiB, is a PNG, or is refused with a message or plain text);
#  - the trickle: one host holding the key with 12 devices whose screens
#    come one byte every 2 s; the flood: one host answering every discovery
#    request for 3,000 devices.
# Every SAMPLE seconds it reads the console's resident memory, threads and
# open files from /proc; every second it times a round trip through the
# console's event loop (Tk's send, which the console keeps only with
# DESKMORA_TEST_ALLOW_SEND=1); before each change of the away group it
# counts the cards (the ten away for 37 s must be gone), and at the end,
# everyone back, every computer must have its one card.
#   bench/soak.sh      DURATION (s, 600), SAMPLE (s, 10), WARMUP (s, 60)
# Prints one line per sample and the figures at the end; exits 1 when a
# card was lost or left over or the console died.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DESKMORA_BUILD_DIR:-$root/build}
# shellcheck source=bench/lesson.sh
source "$root/bench/lesson.sh"
lesson_enter -- "$0" "$@"
duration=${DURATION:-600}
sample=${SAMPLE:-10}
warmup=${WARMUP:-60}
count=250
trickle=12
flood=3000
# What the console keeps of the flood: its bound of devices per address.
flood_kept=64
# A card goes 25 s after its computer's last answer, found by the round
# after that (every 4 s): a group away for 37 s must be gone.
period=40
group=10

lesson_start soak

fifo="$work/control"
"$build/deskmora-agent-sim" --key-hash "$hash" --count "$count" --control "$fifo" --ready-file "$work/ready.json" \
  --trickle "$trickle" --flood "$flood" --run-seconds $((duration + 120)) 2>"$work/sim.err" &
sim_pid=$!
lesson_wait_ready soak
control() { printf '%s\n' "$1" >"$fifo"; }
# The hostile agents: the last twelve, two of each kind.
kinds=(stall slow-body oversize-screen png-screen error-message error-plain)
for i in "${!kinds[@]}"; do
  first=$((count - 11 + 2 * i))
  control "misbehave $first-$((first + 1)) ${kinds[$i]}"
done

DESKMORA_TEST_ALLOW_SEND=1 "$build/deskmora" 2>"$work/console.err" &
console_pid=$!

# The probe: one wish that times a round trip through the console's event
# loop every second and, when asked by a line on its input, counts cards.
mkfifo "$work/probe.in"
cat >"$work/probe.tcl" <<'TCL'
wm withdraw .
set app ""
proc find_app {} {
  global app
  foreach a [winfo interps] { if {[string match deskmora* $a]} { set app $a } }
}
proc tick {} {
  global app
  if {$app eq ""} { find_app }
  if {$app ne ""} {
    set t0 [clock microseconds]
    if {[catch {send $app {list}}]} {
      puts "rtt fail"
    } else {
      puts "rtt [expr {([clock microseconds] - $t0) / 1000.0}]"
    }
  }
  after 1000 tick
}
proc count {} {
  global app
  if {$app eq "" || [catch {send $app {
      set n 0
      foreach c [winfo children .cards.view.content] { if {[winfo exists $c.picture]} { incr n } }
      set n
    }} n]} { set n "?" }
  puts "cards $n"
}
fileevent stdin readable {
  if {[gets stdin line] < 0} { exit }
  if {$line eq "count"} { count }
}
fconfigure stdout -buffering line
tick
TCL
wish8.6 "$work/probe.tcl" <"$work/probe.in" >"$work/probe.out" 2>/dev/null &
probe_pid=$!
exec 7>"$work/probe.in"
count_cards() {
  local before
  before=$(grep -c '^cards ' "$work/probe.out" || true)
  printf 'count\n' >&7
  for _ in $(seq 100); do
    [ "$(grep -c '^cards ' "$work/probe.out" || true)" -gt "$before" ] && break
    sleep 0.05
  done
  { grep '^cards ' "$work/probe.out" || echo 'cards ?'; } | tail -n1 | cut -d' ' -f2
}

status() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$console_pid/status"; }
fds() { ls "/proc/$console_pid/fd" | wc -l; }

honest=$((count + trickle + flood_kept))
start=$(date +%s)
next_sample=$start
next_change=$((start + period))
away=""
period_index=0
faults=0
echo "t_s rss_mb threads fds"
: >"$work/samples"
while :; do
  now=$(date +%s)
  elapsed=$((now - start))
  kill -0 "$console_pid" 2>/dev/null || { echo "soak: the console died" >&2; faults=$((faults + 1)); break; }
  [ "$elapsed" -ge "$duration" ] && break
  if [ "$now" -ge $((next_change - 3)) ] && [ -n "$away" ] && [ ! -e "$work/counted.$period_index" ]; then
    # Ten away for 37 s: their cards must be gone, every other one there.
    cards=$(count_cards)
    touch "$work/counted.$period_index"
    expected=$((honest - group))
    if [ "$cards" != "$expected" ]; then
      echo "soak: $cards cards at ${elapsed} s with $group away, expected $expected" >&2
      faults=$((faults + 1))
    fi
  fi
  if [ "$now" -ge "$next_change" ]; then
    [ -n "$away" ] && control "back $away"
    # Groups among the honest computers, 1-10, 11-20, ... (not the hostile ones).
    first=$(((period_index * group) % (count - 20) + 1))
    away="$first-$((first + group - 1))"
    control "away $away"
    period_index=$((period_index + 1))
    next_change=$((next_change + period))
  fi
  if [ "$now" -ge "$next_sample" ]; then
    line="$elapsed $(awk -v kb="$(status VmRSS | tr -dc 0-9)" 'BEGIN { printf "%.1f", kb / 1024 }') $(status Threads) $(fds)"
    echo "$line" >>"$work/samples"
    echo "$line"
    next_sample=$((next_sample + sample))
  fi
  sleep 0.5
done

# Everyone back; a minute is more than the 25 s after which a card goes and
# the 4 s in which discovery brings one back.
[ -n "$away" ] && control "back $away"
sleep 15
final_cards=$(count_cards)
if [ "$final_cards" != "$honest" ]; then
  echo "soak: $final_cards cards at the end, expected $honest" >&2
  faults=$((faults + 1))
fi
fails=$(grep -c '^rtt fail' "$work/probe.out" || true)
grep '^rtt [0-9]' "$work/probe.out" | cut -d' ' -f2 | sort -n >"$work/rtt.sorted"
awk -v warm="$warmup" -v sample="$sample" '
  { t[NR] = $1; rss[NR] = $2; th[NR] = $3; fd[NR] = $4 }
  END {
    n = 0; lo = 1e9; hi = 0
    for (i = 1; i <= NR; i++) if (t[i] >= warm) { n++; if (rss[i] < lo) lo = rss[i]; if (rss[i] > hi) hi = rss[i]; last = i; if (!first) first = i }
    if (n == 0) { print "no samples after the warm-up"; exit }
    printf "after %d s of warm-up: RSS %.1f MB first, %.1f MB last, %.1f..%.1f MB; threads %d..%d; fds %d..%d\n",
      warm, rss[first], rss[last], lo, hi, th[first], th[last], fd[first], fd[last]
  }' "$work/samples"
awk -v fails="$fails" '{ v[NR] = $1 } END {
  if (NR == 0) { print "UI round trip: no probe answered"; exit }
  p = v[int(0.99 * (NR - 1)) + 1]
  printf "UI round trip: %d probes answered, %d failed; median %.1f ms, p99 %.1f ms, max %.1f ms (goal p99 <= 150 ms): %s\n",
    NR, fails, v[int(0.5 * (NR - 1)) + 1], p, v[NR], p <= 150 ? "met" : "NOT met"
}' "$work/rtt.sorted"
echo "cards: $final_cards at the end of $honest ($count computers, $trickle trickling, $flood_kept of the flood's $flood); faults: $faults"
grep -c "answers skipped" "$work/console.err" | xargs echo "console log lines about skipped answers:"
[ "$faults" -eq 0 ]
