#!/usr/bin/env bash
# The console binary against one simulated classroom of the caller's making,
# inside a private network namespace and a private Xvfb (it re-runs itself
# under scripts/netns-run scripts/with-xvfb): every SAMPLE seconds, its
# resident memory and threads from /proc, and what its window says (the
# summary line's online count and the cards showing a picture, read over
# Tk's send, which the console keeps only with DESKMORA_TEST_ALLOW_SEND=1).
#   bench/console_under_load.sh [simulator options...]
#   e.g.  --count 250 --screen-bytes 8270000   (250 computers of 8.27 MB pictures)
#         --count 20 --trickle 12              (a host trickling its screens)
#   RUN_SECONDS (60), SAMPLE (5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DESKMORA_BUILD_DIR:-$root/build}
# shellcheck source=bench/lesson.sh
source "$root/bench/lesson.sh"
lesson_enter -- "$0" "$@"
run_seconds=${RUN_SECONDS:-60}
sample=${SAMPLE:-5}

lesson_start under-load
"$build/deskmora-agent-sim" --key-hash "$hash" --ready-file "$work/ready.json" --run-seconds $((run_seconds + 30)) "$@" \
  2>"$work/sim.err" &
sim_pid=$!
lesson_wait_ready console_under_load
DESKMORA_TEST_ALLOW_SEND=1 "$build/deskmora" 2>"$work/console.err" &
console_pid=$!

# The summary line's text and the cards with a picture.
window_state() {
  wish8.6 <<'TCL' 2>/dev/null || echo "? ?"
wm withdraw .
proc texts {app w} {
  set out {}
  if {![catch {send $app [list $w cget -text]} t] && [string match "ออนไลน์*" $t]} { lappend out $t }
  foreach c [send $app [list winfo children $w]] { set out [concat $out [texts $app $c]] }
  return $out
}
set online "?"; set pictures "?"
foreach app [winfo interps] {
  if {![string match deskmora* $app]} continue
  set t [lindex [texts $app .] 0]
  if {[regexp {ออนไลน์ ([0-9]+)} $t -> n]} { set online $n }
  set pictures [send $app {
    set n 0
    foreach c [winfo children .cards.view.content] {
      # The waiting text stands over an empty image; a screen picture alone.
      if {[winfo exists $c.picture] && [$c.picture cget -image] ne ""
          && [$c.picture cget -compound] eq "none"} { incr n }
    }
    set n
  }]
}
puts "$online $pictures"
exit
TCL
}

echo "t_s rss_mb threads online pictures"
start=$(date +%s)
hwm=0
while :; do
  elapsed=$(($(date +%s) - start))
  [ "$elapsed" -gt "$run_seconds" ] && break
  kill -0 "$console_pid" 2>/dev/null || { echo "console_under_load: the console died" >&2; exit 1; }
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$console_pid/status")
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$console_pid/status")
  echo "$elapsed $((rss / 1024)) $threads $(window_state)"
  sleep "$sample"
done
hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$console_pid/status")
echo "resident memory at most $((hwm / 1024)) MB"
