# The start shared by the scripts that run the real console against simulated
# computers (monitoring_load.sh, console_under_load.sh, soak.sh): sourced
# after `root` and `build` are set.
#   lesson_enter TARGETS... -- "$0" "$@"
#                           outside the private namespace: builds the console,
#                           the simulator and TARGETS, then runs the script
#                           again under scripts/netns-run scripts/with-xvfb;
#                           inside it, returns
#   lesson_start NAME       makes $work, a fresh access key whose hash is
#                           $hash, stored in a private data directory; on exit
#                           the processes in $probe_pid, $console_pid and
#                           $sim_pid are stopped, in that order, and $work goes
#   lesson_wait_ready NAME  waits for the simulator's $work/ready.json
lesson_enter() {
  local targets=(deskmora deskmora-agent-sim)
  while [ "$1" != -- ]; do targets+=("$1"); shift; done
  shift
  [ "${DESKMORA_IN_NETNS:-}" = 1 ] && return 0
  cmake --build "$build" --target "${targets[@]}" >/dev/null
  exec "$root/scripts/netns-run" "$root/scripts/with-xvfb" "$@"
}
sim_pid=""
console_pid=""
probe_pid=""
lesson_cleanup() {
  for pid in "$probe_pid" "$console_pid" "$sim_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
lesson_start() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/deskmora-$1.XXXXXX")
  trap lesson_cleanup EXIT
  hash=$(printf '%s' "$1-$(od -An -tx1 -N6 /dev/urandom | tr -d ' \n')" | sha256sum | cut -d' ' -f1)
  export LOCALAPPDATA="$work/data"
  unset PROGRAMDATA
  mkdir -p "$LOCALAPPDATA"
  "$build/deskmora" --write-teacher-config --access-key-hash "$hash"
}
lesson_wait_ready() {
  for _ in $(seq 400); do [ -s "$work/ready.json" ] && break; sleep 0.05; done
  [ -s "$work/ready.json" ] || { echo "$1: the simulator did not get ready" >&2; exit 1; }
}
