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
