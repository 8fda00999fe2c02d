#!/usr/bin/env bash
# Times the console's picture work against Pillow (Debian's python3-pil) in
# one run, on the same JPEG bytes and target sizes, and prints CPU times per
# picture and the ratios (ours / Pillow):
#   - an arriving 640 x 360 q50 thumbnail into a 212 x 119 card: ours is
#     decode (1/2 DCT) + Lanczos fit + compose; Pillow's is decode + LANCZOS
#     resize, and the same plus compose (Image.new + paste), as a console
#     written with Pillow would do it;
#   - a 1600 x 900 q65 live-view frame kept in proportion inside 1100 x 640;
#   - the UI thread's part per thumbnail: Tk_PhotoPutBlock of the composed
#     card picture into a photo shown in a label, without and with the
#     label's redraw (under a private Xvfb when one can be started).
# Both sides report the best of seven runs, which other load on the machine
# disturbs least.
#   bench/compare_pillow.sh [BUILD_DIR]    (default $DESKMORA_BUILD_DIR or build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${DESKMORA_BUILD_DIR:-$root/build}}
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
bench_build bench_imaging

"$build/bench_imaging" --write-jpegs "$tmp/jpegs"
bench_run_ours bench_imaging '^BM_(ArrivingThumbnail/212/119|ArrivingThumbnailFullDecode|LiveFrame|PhotoShowCard/.*|PhotoShowLive/.*)$'

PYTHONPATH="$root/bench" "$python" - "$tmp/ours.json" "$tmp/jpegs" <<'PY'
import io, os, sys
from PIL import Image
from pillow_timing import best_ms, our_best_ms

ours_file, jpegs = sys.argv[1], sys.argv[2]
with open(os.path.join(jpegs, "sizes.txt")) as f:
    cw, ch, bw, bh = map(int, f.readline().split())
    lw, lh = map(int, f.readline().split())
thumb = open(os.path.join(jpegs, "thumbnail.jpg"), "rb").read()
live = open(os.path.join(jpegs, "live.jpg"), "rb").read()
BACKGROUND = "#08131f"

def decode(data):
    return Image.open(io.BytesIO(data)).convert("RGB")

def card_resize():
    return decode(thumb).resize((cw, ch), Image.LANCZOS)

def card_compose():
    shown = decode(thumb).resize((cw, ch), Image.LANCZOS)
    canvas = Image.new("RGB", (bw, bh), BACKGROUND)
    canvas.paste(shown, ((bw - cw) // 2, (bh - ch) // 2))
    return canvas

def live_frame():
    return decode(live).resize((lw, lh), Image.LANCZOS)

ours = our_best_ms(ours_file)

pillow_decode = best_ms(lambda: decode(thumb))
pillow_resize = best_ms(card_resize)
pillow_compose = best_ms(card_compose)
pillow_live = best_ms(live_frame)

def row(what, mine, theirs):
    print(f"  {what:<50} {mine:8.3f} {theirs:8.3f}   {mine / theirs:5.2f}")

print(f"CPU ms per picture, best of 7 (JPEGs of {len(thumb)} and {len(live)} bytes)")
print(f"  {'':<50} {'ours':>8} {'Pillow':>8}   ours/Pillow")
card = ours["BM_ArrivingThumbnail/212/119"]
print(f"  thumbnail 640x360 q50 into a {bw}x{bh} card (shown {cw}x{ch}):")
row("ours vs Pillow decode + LANCZOS", card, pillow_resize)
row("ours vs Pillow decode + LANCZOS + compose", card, pillow_compose)
row("ours without DCT scaling, vs the same", ours["BM_ArrivingThumbnailFullDecode"], pillow_compose)
print(f"  live frame 1600x900 q65 kept in proportion in 1100x640 ({lw}x{lh}):")
row("ours vs Pillow decode + LANCZOS", ours["BM_LiveFrame"], pillow_live)
print(f"  (Pillow's decode of the thumbnail alone: {pillow_decode:.3f} ms)")
if "BM_PhotoShowCard/1/0" in ours:
    print("UI thread CPU ms per picture (goal for a thumbnail: 0.3 ms at most)")
    print(f"  {'Tk_PhotoPutBlock, ' + str(bw) + 'x' + str(bh) + ' card picture':<50} {ours['BM_PhotoShowCard/1/0']:8.3f}")
    print(f"  {'  with the label redraw (update idletasks)':<50} {ours['BM_PhotoShowCard/2/1']:8.3f}")
    print(f"  {'Tk_PhotoPutBlock, ' + str(lw) + 'x' + str(lh) + ' live frame':<50} {ours['BM_PhotoShowLive/3/0']:8.3f}")
    print(f"  {'  with the label redraw':<50} {ours['BM_PhotoShowLive/4/1']:8.3f}")
else:
    print("UI thread part not measured: no Xvfb here")
PY
