#!/usr/bin/python3
"""Orvo's gammatone filter bank against scipy's sosfilt on the same work.

64 ERB-spaced channels (100 to 8000 Hz, four biquads each), 10 s of two-ear
noise at 48 kHz: 61.4 M channel-samples. scipy filters channel by channel
(one thread, then a thread pool over channels); Orvo's figures come from
bench_filterbank, run in the same session. Medians of five runs each.

Usage: bench/filterbank_vs_scipy.py [BUILD_DIR]     (default: $ORVO_BUILD_DIR or build)
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import time

from bench_common import median


def need_scipy():
    try:
        import scipy.signal  # noqa: F401
    except ImportError:
        print("scipy is missing: installing python3-scipy with apt-get", file=sys.stderr)
        subprocess.run(["apt-get", "install", "-y", "python3-scipy"], check=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("ORVO_BUILD_DIR", "build")
    bench = os.path.join(build, "bench_filterbank")
    if not os.path.exists(bench):
        sys.exit(f"{bench} not found: build the bench_filterbank target first")
    need_scipy()
    import numpy as np
    from scipy.signal import sosfilt

    rows, channels, ears, runs = 480000, 64, 2, 5
    work = rows * channels * ears
    cores = os.cpu_count() or 1

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "coefs.f64")
        subprocess.run([bench, f"--write-coefs={path}"], check=True)
        c = np.fromfile(path, dtype=np.float64).reshape(channels, 4, 5)
    # scipy's second-order sections: b0 b1 b2 a0 a1 a2.
    sos = [np.hstack([c[k][:, 0:3], np.ones((4, 1)), c[k][:, 3:5]]) for k in range(channels)]
    x = np.random.default_rng(1).standard_normal((ears, rows)).astype(np.float32).astype(np.float64)
    jobs = [(k, e) for e in range(ears) for k in range(channels)]

    def one(job):
        k, e = job
        return sosfilt(sos[k], x[e])

    # Each output dropped at once, so its memory is reused like Orvo's
    # engine reuses its arrays; the "kept" run holds all 128 outputs, as a
    # command that makes a new output wave does.
    def drop(job):
        one(job)

    def timed(fn):
        times = []
        for _ in range(runs):
            t0 = time.perf_counter()
            fn()
            times.append(time.perf_counter() - t0)
        return work / median(times)

    scipy1 = timed(lambda: [drop(j) for j in jobs])
    scipyKept = timed(lambda: [one(j) for j in jobs])
    with concurrent.futures.ThreadPoolExecutor(max_workers=cores) as pool:
        scipyN = timed(lambda: list(pool.map(drop, jobs)))

    out = subprocess.run([bench, "--benchmark_format=json", f"--benchmark_repetitions={runs}",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            results[b["run_name"]] = b

    def rate(name):
        b = results.get(name)
        return b.get("items_per_second") if b else None

    fma = results.get("BM_MachineFmaLimit/real_time", {})
    limit = fma.get("channel_samples_limit")
    textbook = fma.get("textbook_limit")
    rows_out = [
        ("scipy sosfilt per channel, 1 thread", scipy1),
        ("scipy sosfilt per channel, 1 thread, all outputs kept", scipyKept),
        (f"scipy sosfilt, thread pool of {cores}", scipyN),
        ("Orvo scalar reference, 1 thread", rate("BM_BankKernel/path:2/threads:1/real_time")),
        ("Orvo portable lanes, 1 thread", rate("BM_BankKernel/path:1/threads:1/real_time")),
        ("Orvo lane kernel (arrays reused), 1 thread", rate("BM_BankKernel/path:0/threads:1/real_time")),
        (f"Orvo lane kernel (arrays reused), {cores} threads",
         rate(f"BM_BankKernel/path:0/threads:{cores}/real_time")),
        ("Orvo_FilterBankBiquad command, 1 thread", rate("BM_BankOperation/path:0/threads:1/real_time")),
        (f"Orvo_FilterBankBiquad command, {cores} threads",
         rate(f"BM_BankOperation/path:0/threads:{cores}/real_time")),
        ("one core's FMA limit, gammatone pair kernel (11 FMAs per 4 channel-samples)", limit),
        ("one core's FMA limit, direct-form cascade (16 FMAs per channel-sample)", textbook),
    ]
    label = results.get("BM_BankKernel/path:0/threads:1/real_time", {}).get("label", "")
    print(f"64 channels x 2 ears x {rows} samples = {work / 1e6:.1f} M channel-samples; lane kernel: {label}")
    print(f"{'what':<78} {'M ch-samples/s':>15} {'x scipy 1 thread':>17}")
    for name, r in rows_out:
        if r is None:
            print(f"{name:<78} {'n/a':>15}")
            continue
        print(f"{name:<78} {r / 1e6:15.0f} {r / scipy1:17.1f}")
    if fma.get("lane_fma_per_second"):
        print(f"measured: {fma['lane_fma_per_second'] / 1e9:.1f} G double lane-FMA/s on one core "
              f"(4 lanes x FMA pipes x clock)")
    command = rate("BM_BankOperation/path:0/threads:1/real_time")
    if command:
        print(f"command (new output wave each call) against scipy keeping its outputs: "
              f"{command / scipyKept:.1f}x on one thread")
    one_core = rate("BM_BankKernel/path:0/threads:1/real_time")
    if one_core and limit:
        print(f"lane kernel on one core: {100 * one_core / limit:.0f} % of the FMA limit")
    if one_core:
        steps = []
        t = 2
        while t < cores:
            steps.append(t)
            t *= 2
        steps.append(cores)
        scaling = []
        for t in steps:
            r = rate(f"BM_BankKernel/path:0/threads:{t}/real_time")
            if r:
                scaling.append(f"{t} threads {r / one_core:.1f}x")
        print("lane kernel scaling over cores: " + ", ".join(scaling))
        # 128 channel-ears in lane groups of 4 make 32 equal jobs: with T
        # threads the slowest thread runs ceil(32 / T) of them.
        print(f"  (32 jobs of 4 channels: at most {32 / -(-32 // cores):.1f}x on {cores} threads)")


if __name__ == "__main__":
    main()
