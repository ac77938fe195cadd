#!/usr/bin/python3
"""Orvo's Hilbert envelope against scipy's hilbert on the same work.

64 columns of 480000 samples (10 s at 48 kHz, a filter-bank ear): scipy
takes |hilbert(x)| column by column on one thread; Orvo's figure is
BM_HilbertEnvelope/1 of bench_cues, run in the same session. Medians of
five runs each.

Usage: bench/hilbert_vs_scipy.py [BUILD_DIR]     (default: $ORVO_BUILD_DIR or build)
"""
import json
import os
import subprocess
import sys
import time

from bench_common import median


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("ORVO_BUILD_DIR", "build")
    bench = os.path.join(build, "bench_cues")
    if not os.path.exists(bench):
        sys.exit(f"{bench} not found: build the bench_cues target first")
    import numpy as np
    from scipy.signal import hilbert

    rng = np.random.default_rng(1)
    x = rng.standard_normal((64, 480000)).astype(np.float32)
    times = []
    for _ in range(5):
        t0 = time.perf_counter()
        for c in range(64):
            np.abs(hilbert(x[c]))
        times.append(time.perf_counter() - t0)
    scipy_s = median(times)

    out = subprocess.run([bench, "--benchmark_filter=BM_Hilbert.*/1/", "--benchmark_repetitions=5",
                          "--benchmark_format=json"], env=dict(os.environ, OMP_NUM_THREADS="1"),
                         check=True, capture_output=True, text=True).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["name"].split("/")[0], []).append(b["real_time"] / 1000)
    samples = 64 * 480000
    print(f"scipy hilbert, one thread: {scipy_s * 1000:8.1f} ms  {samples / scipy_s / 1e6:7.1f} M samples/s")
    env_s = median(runs["BM_HilbertEnvelope"])
    print(f"Orvo_HilbertEnvelope, one thread: {env_s * 1000:8.1f} ms  {scipy_s / env_s:.2f}x scipy")
    cues_s = median(runs["BM_HilbertCarrierCues"])
    print(f"Orvo_HilbertCarrierCues (both ears), one thread: {cues_s * 1000:8.1f} ms  "
          f"{2 * scipy_s / cues_s:.2f}x scipy on both ears")


if __name__ == "__main__":
    main()
