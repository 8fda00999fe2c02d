#!/usr/bin/env bash
# A live view's frames against Pillow (Debian's python3-pil) in one run, on
# the same JPEG bytes and target sizes, best of seven runs each side:
#   - CPU per frame on the worker: a 1600 x 900 q65 frame into 1100 x 619
#     (balanced preset, initial window) and a 1920 x 1080 q82 frame into
#     1560 x 878 (sharp preset, 1600 px window). Ours is decode_jpeg_rgba
#     (planes, Lanczos per plane, RGBA), beside the RGB path it replaced;
#     Pillow's is Image.open().convert("RGB").resize(LANCZOS). Goal: ours at
#     most a third of Pillow's.
#   - UI-thread time per frame shown (under a private Xvfb): the photo put of
#     the worker's picture, with the label's redraw, beside a console doing
#     decode, resize and put on the UI thread. Goals: at most a tenth of that,
#     and at most 4 ms at 1560 x 878.
#   bench/compare_live_frames.sh [BUILD_DIR]    (default $DESKMORA_BUILD_DIR or build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${DESKMORA_BUILD_DIR:-$root/build}}
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
bench_build bench_live_frames

"$build/bench_live_frames" --write-jpegs "$tmp/jpegs"
bench_run_ours bench_live_frames '^BM_(LiveFrameRgba|LiveFrameRgb|ChangedRows|PhotoPutRgba|PhotoPutRgb|PhotoPutTypedLine|AllOnUiThread)/'

PYTHONPATH="$root/bench" "$python" - "$tmp/ours.json" "$tmp/jpegs" <<'PY'
import io, os, sys
from PIL import Image
from pillow_timing import best_ms, our_best_ms

ours_file, jpegs = sys.argv[1], sys.argv[2]
frames = []
with open(os.path.join(jpegs, "frames.txt")) as f:
    for line in f:
        name, file, w, h = line.split()
        frames.append((name, open(os.path.join(jpegs, file), "rb").read(), int(w), int(h)))

ours = our_best_ms(ours_file)

print("CPU ms per live frame on the worker, best of 7")
print(f"  {'':<44} {'ours':>8} {'before':>8} {'Pillow':>8}   ours/Pillow (goal <= 0.33)")
for i, (name, data, w, h) in enumerate(frames):
    with Image.open(io.BytesIO(data)) as probe:
        sw, sh = probe.size
    pillow = best_ms(lambda: Image.open(io.BytesIO(data)).convert("RGB").resize((w, h), Image.LANCZOS))
    mine, before = ours[f"BM_LiveFrameRgba/{i}"], ours[f"BM_LiveFrameRgb/{i}"]
    what = f"{sw}x{sh} {name} ({len(data)} bytes) into {w}x{h}"
    print(f"  {what:<44} {mine:8.2f} {before:8.2f} {pillow:8.2f}   {mine / pillow:5.2f}  (before {before / pillow:4.2f})")
if "BM_PhotoPutRgba/0/1" in ours:
    print("UI-thread CPU ms per frame shown, best of 7 (photo put; with the label's redraw)")
    print("  every row changed (a new page, scrolling):")
    print(f"  {'':<30} {'RGBA put':>9} {'+redraw':>8} {'RGB put':>8} {'all on UI':>10}   ratio (goal <= 0.10)")
    for i, (name, data, w, h) in enumerate(frames):
        put, drawn = ours[f"BM_PhotoPutRgba/{i}/0"], ours[f"BM_PhotoPutRgba/{i}/1"]
        rgb = ours[f"BM_PhotoPutRgb/{i}/0"]
        everything = ours[f"BM_AllOnUiThread/{i}/1"]
        print(f"  {name + ' ' + str(w) + 'x' + str(h):<30} {put:9.2f} {drawn:8.2f} {rgb:8.2f} {everything:10.2f}   {drawn / everything:5.2f}")
    print("  a line of typing changed (only the changed rows put; finding them costs the worker the second figure):")
    for i, (name, data, w, h) in enumerate(frames):
        put, drawn = ours[f"BM_PhotoPutTypedLine/{i}/0"], ours[f"BM_PhotoPutTypedLine/{i}/1"]
        everything = ours[f"BM_AllOnUiThread/{i}/1"]
        print(f"  {name + ' ' + str(w) + 'x' + str(h):<30} {put:9.2f} {drawn:8.2f}   worker {ours[f'BM_ChangedRows/{i}']:5.2f}   {drawn / everything:5.2f}")
else:
    print("UI-thread part not measured: no Xvfb here")
PY
