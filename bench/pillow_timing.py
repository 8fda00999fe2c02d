"""What the comparisons against Pillow share: timing a Python call, and
reading our Google Benchmark report. compare_pillow.sh and
compare_live_frames.sh run their Python with bench/ on PYTHONPATH."""
import json
import time


def best_ms(fn, seconds=0.2, runs=7):
    """CPU milliseconds per call of fn, best of `runs` runs of enough calls
    for `seconds` of CPU each."""
    n = 1
    while True:
        t0 = time.process_time()
        for _ in range(n):
            fn()
        spent = time.process_time() - t0
        if spent >= seconds or n >= 1 << 20:
            break
        n *= 2
    best = spent / n
    for _ in range(runs - 1):
        t0 = time.process_time()
        for _ in range(n):
            fn()
        best = min(best, (time.process_time() - t0) / n)
    return best * 1000


def our_best_ms(report_file):
    """Benchmark name -> its best CPU milliseconds per iteration over the
    repetitions in a --benchmark_format=json report."""
    with open(report_file) as f:
        report = json.load(f)
    ours = {}
    for b in report["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b["run_name"] if "run_name" in b else b["name"]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        ours[name] = min(ours.get(name, float("inf")), b["cpu_time"] * scale)
    return ours
