#!/usr/bin/env bash
# Times lan_protocol's hot paths against the same three operations written in
# Python (json + hmac + hashlib + secrets, Debian's /usr/bin/python3), in one
# run on this machine, and prints the times and the ratios (Python / ours).
# The Python side is a timing reference only: its canonical text is
# json.dumps(sort_keys=True, separators=(",", ":"), ensure_ascii=False,
# allow_nan=True), which agrees with ours on these payloads. Both sides report
# the best of seven runs, which other load on the machine disturbs least.
#   bench/compare_python.sh [BUILD_DIR]    (default $DESKMORA_BUILD_DIR or build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${DESKMORA_BUILD_DIR:-$root/build}}
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
bench_build bench_lan_protocol
"$build/bench_lan_protocol" \
  --benchmark_filter='^BM_(ReadVerifyDiscoveryReply|SignedDiscoveryRequest|HttpAuthHeadersPost)$' \
  --benchmark_repetitions=7 \
  --benchmark_format=json >"$tmp/ours.json" 2>"$tmp/ours.err" || { cat "$tmp/ours.err" >&2; exit 1; }

"$python" - "$tmp/ours.json" <<'PY'
import hashlib, hmac, json, secrets, sys, time, timeit

HASH = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
WHITE = ("\t\n\x0b\x0c\r\x1c\x1d\x1e\x1f \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005"
         "\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000")
WINDOW = 60

def access_key_bytes(h):
    t = h.strip(WHITE).lower()
    if len(t) == 64 and all(c in "0123456789abcdef" for c in t):
        return bytes.fromhex(t)
    return hashlib.sha256(t.encode()).digest()

def canonical_payload(p):
    rest = {k: v for k, v in p.items() if k != "signature"}
    return json.dumps(rest, sort_keys=True, separators=(",", ":"), ensure_ascii=False,
                      allow_nan=True).encode()

def sign_payload(p, h):
    return hmac.new(access_key_bytes(h), canonical_payload(p), hashlib.sha256).hexdigest()

def signed_payload(kind, h, values):
    p = {"kind": kind, "timestamp": int(time.time()), "nonce": secrets.token_hex(16)}
    p.update(values)
    p["signature"] = sign_payload(p, h)
    return p

def read_integer(v):
    if isinstance(v, bool):
        return int(v)
    if isinstance(v, int):
        return v
    if isinstance(v, float):
        return int(v) if v == v and v not in (float("inf"), float("-inf")) else None
    if isinstance(v, str):
        try:
            return int(v.strip(WHITE))
        except ValueError:
            return None
    return None

def shape_text(v):
    if v is None or v is False or v == 0 or v == "" or v == [] or v == {}:
        return ""
    if isinstance(v, str):
        return v
    if isinstance(v, int) and not isinstance(v, bool):
        return str(v)
    if isinstance(v, float) and v == v and abs(v) != float("inf"):
        return repr(v)
    return None

def verify_payload(p, h, expected_kind="", now=None):
    if expected_kind and (not isinstance(p.get("kind"), str) or p["kind"] != expected_kind):
        return False
    ts = read_integer(p.get("timestamp", 0))
    if ts is None:
        return False
    current = int(time.time()) if now is None else int(now)
    if abs(current - ts) > WINDOW:
        return False
    nonce, sig = shape_text(p.get("nonce")), shape_text(p.get("signature"))
    if nonce is None or sig is None or len(nonce) < 16 or len(sig) != 64:
        return False
    try:
        expected = sign_payload(p, h)
    except UnicodeEncodeError:
        return False
    return hmac.compare_digest(sig.encode(), expected.encode())

def http_signature(method, target, timestamp, nonce, body, h):
    text = "\n".join([method.upper(), target, timestamp, nonce, hashlib.sha256(body).hexdigest()])
    return hmac.new(access_key_bytes(h), text.encode(), hashlib.sha256).hexdigest()

def http_auth_headers(method, target, body, h):
    timestamp = str(int(time.time()))
    nonce = secrets.token_hex(16)
    return {"X-Quorvane-Timestamp": timestamp, "X-Quorvane-Nonce": nonce,
            "X-Quorvane-Signature": http_signature(method, target, timestamp, nonce, body, h)}

# The same payloads as bench/lan_protocol_bench.cpp.
device = {
    "device_id": "LAB2-PC07", "computer_name": "เครื่อง-07", "school_name": "โรงเรียนบ้านหนองบัว",
    "room_name": "ห้องคอมพิวเตอร์ ๒", "student_name": "ด.ญ. สมหญิง ใจงาม", "logged_in": True,
    "app_version": "3.3.3", "control_port": 47832, "monitor_count": 2,
    "capabilities": ["screen", "remote_assistance"], "remote_control_active": False,
}
reply = signed_payload("device", HASH, {"request_nonce": "0123456789abcdef0123456789abcdef", "device": device})
reply_bytes = json.dumps(reply, separators=(",", ":"), ensure_ascii=False).encode()
reply_now = reply["timestamp"]
body = ('{"command":"lock","message":"กรุณาปิดหน้าต่างเกมและตั้งใจฟังครูอธิบายก่อนนะคะ",'
        '"duration_seconds":300}').encode()

def read_verify():
    p = json.loads(reply_bytes)
    ok = isinstance(p, dict) and verify_payload(p, HASH, "device", reply_now)
    assert ok
    return ok

def signed_request():
    return json.dumps(signed_payload("discover", HASH, {"console": "QuorvaneDeskmora"}),
                      separators=(",", ":"), ensure_ascii=False).encode()

def post_headers():
    return http_auth_headers("POST", "/api/command", body, HASH)

def python_ns(fn):
    timer = timeit.Timer(fn)
    number, _ = timer.autorange()
    number = max(number, 1000)
    runs = timer.repeat(repeat=7, number=number)
    return min(runs) / number * 1e9

with open(sys.argv[1]) as f:
    ours_json = json.load(f)
scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
ours = {}
for b in ours_json["benchmarks"]:
    if b.get("run_type") == "iteration":
        t = b["real_time"] * scale[b["time_unit"]]
        ours[b["run_name"]] = min(t, ours.get(b["run_name"], t))

rows = [
    ("read + verify_payload, discovery reply (%d B)" % len(reply_bytes), "BM_ReadVerifyDiscoveryReply", read_verify),
    ("signed_payload discover, compact text", "BM_SignedDiscoveryRequest", signed_request),
    ("http_auth_headers, POST (%d B body)" % len(body), "BM_HttpAuthHeadersPost", post_headers),
]
print("%-48s %12s %12s %10s" % ("operation (best of 7 runs, per call)", "ours us", "python us", "py/ours"))
ratios = {}
for label, name, fn in rows:
    py = python_ns(fn)
    mine = ours[name]
    ratios[name] = py / mine
    print("%-48s %12.2f %12.2f %9.1fx" % (label, mine / 1e3, py / 1e3, py / mine))
goal = ratios["BM_ReadVerifyDiscoveryReply"]
print("goal: read + verify at least 5x faster than Python: %s (%.1fx)" % ("met" if goal >= 5 else "NOT MET", goal))
PY
