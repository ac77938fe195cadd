#!/usr/bin/python3
"""Orvo's Hilbert operations against scipy's hilbert on the same work.

64 columns of 480000 samples (10 s at 48 kHz, a filter-bank ear), and a
tenth of them. scipy takes |hilbert(x)| column by column, on one thread and
on a pool of one worker per usable core; Orvo's figures are
BM_HilbertEnvelope and BM_HilbertCarrierCues of bench_cues (one thread and
all threads), the carrier cues set beside scipy on both ears; and one
ear-column's phase and unwrap beside its two transforms. Rounds are
interleaved (scipy, then Orvo, in each) and medians taken, so that a loaded
machine slows both alike. Pin the whole script (taskset -c N) for one core.

Usage: bench/hilbert_vs_scipy.py [BUILD_DIR] [ROUNDS]   (default: $ORVO_BUILD_DIR or build, 5)
"""
import json
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

from bench_common import median

COLUMNS, ROWS = 64, 480000


def scipy_seconds(x, workers):
    from scipy.signal import hilbert

    def column(c):
        return abs(hilbert(x[c]))

    t0 = time.perf_counter()
    if workers == 1:
        for c in range(len(x)):
            column(c)
    else:
        with ThreadPoolExecutor(workers) as pool:
            list(pool.map(column, range(len(x))))
    return time.perf_counter() - t0


def orvo_seconds(bench):
    out = subprocess.run([bench, "--benchmark_filter=BM_Hilbert", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    # BM_X/<threads>/<rows>/real_time, or BM_HilbertColumnY/real_time
    return {tuple(n for n in b["name"].split("/") if n != "real_time"): b["real_time"] / 1000
            for b in json.loads(out)["benchmarks"]}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("ORVO_BUILD_DIR", "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    bench = os.path.join(build, "bench_cues")
    if not os.path.exists(bench):
        sys.exit(f"{bench} not found: build the bench_cues target first")
    import numpy as np

    cores = len(os.sched_getaffinity(0))
    rng = np.random.default_rng(1)
    full = rng.standard_normal((COLUMNS, ROWS)).astype(np.float32)
    inputs = {ROWS: full, ROWS // 10: np.ascontiguousarray(full[:, : ROWS // 10])}
    scipy = {}
    orvo = {}
    for _ in range(rounds):
        for rows, x in inputs.items():
            for workers in sorted({1, cores}):
                scipy.setdefault((rows, workers), []).append(scipy_seconds(x, workers))
        for key, seconds in orvo_seconds(bench).items():
            orvo.setdefault(key, []).append(seconds)
    threads = sorted({int(k[1]) for k in orvo if len(k) == 3})
    print(f"{COLUMNS} columns, medians of {rounds} interleaved rounds, {cores} usable cores")
    for rows in inputs:
        for t in threads:
            peer = median(scipy[(rows, 1 if t == 1 else cores)])
            env = median(orvo[("BM_HilbertEnvelope", str(t), str(rows))])
            cues = median(orvo[("BM_HilbertCarrierCues", str(t), str(rows))])
            label = "one thread" if t == 1 else f"{t} threads (scipy on {cores} workers)"
            print(f"{rows} rows, {label}: scipy {peer * 1000:8.1f} ms  "
                  f"({COLUMNS * rows / peer / 1e6:6.1f} M samples/s)")
            print(f"  Orvo_HilbertEnvelope     {env * 1000:8.1f} ms  {peer / env:5.2f}x scipy")
            print(f"  Orvo_HilbertCarrierCues  {cues * 1000:8.1f} ms  {2 * peer / cues:5.2f}x scipy on both ears")
    for t in threads:
        for name in ("BM_HilbertEnvelope", "BM_HilbertCarrierCues"):
            big = median(orvo[(name, str(t), str(ROWS))])
            small = median(orvo[(name, str(t), str(ROWS // 10))])
            print(f"growth, {name[3:]} on {t} thread(s): 10x the samples, {big / small:5.2f}x the time")
        peer = [median(scipy[(r, 1 if t == 1 else cores)]) for r in (ROWS, ROWS // 10)]
        print(f"growth, scipy hilbert on {1 if t == 1 else cores} worker(s): {peer[0] / peer[1]:5.2f}x the time")
    transform = median(orvo[("BM_HilbertColumnTransform",)])
    phase = median(orvo[("BM_HilbertColumnPhaseUnwrap",)])
    print(f"one ear-column, one thread: transforms {transform * 1000:.2f} ms, phase and unwrap {phase * 1000:.2f} ms "
          f"({phase / transform:.2f} of the transforms)")


if __name__ == "__main__":
    main()
