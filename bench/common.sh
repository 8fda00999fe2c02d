# Shared start of the comparison scripts: sourced after `root` and `build`
# are set. Makes $tmp (removed on exit), configures the build dir when it
# has none, and builds the benchmark target named in $1.
python=/usr/bin/python3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bench_build() {
  if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$tmp/build.log" 2>&1 ||
      { cat "$tmp/build.log" >&2; exit 1; }
  fi
  cmake --build "$build" --target "$1" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; exit 1; }
}
# Runs the Google Benchmark program $1 with the filter $2, best-of-seven
# style (seven repetitions), under a private Xvfb when one can be started
# (the photo benchmarks need a display), into $tmp/ours.json.
bench_run_ours() {
  local run=()
  if command -v Xvfb >/dev/null 2>&1; then
    run=("$root/scripts/with-xvfb")
  fi
  "${run[@]}" "$build/$1" --benchmark_filter="$2" --benchmark_repetitions=7 --benchmark_min_time=0.2 \
    --benchmark_format=json >"$tmp/ours.json" 2>"$tmp/ours.err" || { cat "$tmp/ours.err" >&2; exit 1; }
}
