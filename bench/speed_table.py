#!/usr/bin/python3
"""The speed table: each Orvo figure beside its numpy/scipy peer and the
machine's limits, all measured in the same run, in interleaved rounds (Orvo,
peer, limit, Orvo, peer, limit, ...) so that a machine whose load changes
treats both sides alike. Medians over the rounds.

  bank command, 1 thread and all      scipy sosfilt per channel, 1 thread / a pool
  bank engine, 1 thread and all       one core's FMA limit; all cores' memory writes
  bank command on a 1 s signal        the same on one thread (never slower)
  Orvo_StatsRows per value            numpy per-set mean and std; one core's division limit (ns; goal <= 1)
  w = sin(2*pi*1000*x), 10 M points   numpy, 1 thread
  bank + Orvo_StatsRows script        the same numpy/scipy script, 1 thread / a pool

Usage: bench/speed_table.py [--rounds N] [BUILD_DIR]   (default 3 rounds, build/)
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import time

from bench_common import median


def gbench(binary, pattern, env=None, min_time="0.5"):
    """Runs the benchmarks matching pattern once; name -> result record."""
    out = subprocess.run([binary, "--benchmark_format=json", f"--benchmark_filter={pattern}",
                          f"--benchmark_min_time={min_time}"],
                         check=True, capture_output=True, text=True,
                         env=dict(os.environ, **(env or {}))).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"] if not b.get("error_occurred")}


def seconds_per_iteration(b):
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b["real_time"] * unit


def main():
    args = sys.argv[1:]
    rounds = 3
    if args[:1] == ["--rounds"]:
        rounds = int(args[1])
        args = args[2:]
    build = args[0] if args else os.environ.get("ORVO_BUILD_DIR", "build")
    fb, mach, hostb = (os.path.join(build, n) for n in ("bench_filterbank", "bench_machine", "bench_host"))
    setsb = os.path.join(build, "bench_stats_sets")
    for b in (fb, mach, hostb):
        if not os.path.exists(b):
            sys.exit(f"{b} not found: build the benchmarks first (cmake --build {build})")
    import numpy as np
    from scipy.signal import sosfilt

    cores = os.cpu_count() or 1
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:
        pass
    rows, channels, ears = 480000, 64, 2
    work = rows * channels * ears
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "coefs.f64")
        subprocess.run([fb, f"--write-coefs={path}"], check=True, capture_output=True)
        c = np.fromfile(path, dtype=np.float64).reshape(channels, 4, 5)
    sos = [np.hstack([c[k][:, 0:3], np.ones((4, 1)), c[k][:, 3:5]]) for k in range(channels)]
    x = np.random.default_rng(1).standard_normal((ears, rows)).astype(np.float32).astype(np.float64)
    jobs = [(k, e) for e in range(ears) for k in range(channels)]

    def bank_and_stats(pool):
        # The peer script's work: every channel-ear filtered, then the mean and
        # standard deviation of each output column.
        def one(job):
            y = sosfilt(sos[job[0]], x[job[1]]).astype(np.float32)
            return float(y.mean()), float(y.std(ddof=1)), y.size
        return list(pool.map(one, jobs)) if pool else [one(j) for j in jobs]

    def timed(fn):
        t0 = time.perf_counter()
        fn()
        return time.perf_counter() - t0

    xs = np.arange(10_000_000, dtype=np.float64) / 48000.0
    # The StatsRows peer: mean and sample standard deviation of 128 sets of
    # 480000 float32 values each, in double, as numpy lays such sets out.
    sets = np.random.default_rng(2).standard_normal((128, 480000)).astype(np.float32)
    got = {k: [] for k in ("scipy1", "scipyN", "numpy_sin", "py_bs1", "py_bsN", "numpy_stats")}
    orvo = []
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=cores)
    for r in range(rounds):
        print(f"round {r + 1} of {rounds}", file=sys.stderr)
        orvo.append(gbench(fb, "BM_BankOperation|BM_BankKernel/path:0|BM_MachineFmaLimit"))
        got["scipy1"].append(work / timed(lambda: [sosfilt(sos[k], x[e]) for k, e in jobs]))
        got["scipyN"].append(work / timed(lambda: list(pool.map(lambda j: sosfilt(sos[j[0]], x[j[1]]), jobs))))
        orvo.append(gbench(mach, "BM_"))
        got["py_bs1"].append(timed(lambda: bank_and_stats(None)))
        got["py_bsN"].append(timed(lambda: bank_and_stats(pool)))
        orvo.append(gbench(hostb, "BM_WaveAssignment", env={"OMP_NUM_THREADS": "1"}))
        got["numpy_sin"].append(timed(lambda: np.sin(2 * np.pi * 1000 * xs).astype(np.float32)))
        if os.path.exists(setsb):
            orvo.append(gbench(setsb, "BM_DivisionLimit"))
        got["numpy_stats"].append(timed(lambda: (sets.mean(axis=1, dtype=np.float64),
                                                 sets.std(axis=1, ddof=1, dtype=np.float64))))
    pool.shutdown()

    def orvo_value(name, key):
        vals = []
        for res in orvo:
            if name in res:
                b = res[name]
                vals.append(b.get(key) if key != "seconds" else seconds_per_iteration(b))
        return median(vals)

    def first_name(prefix, threads):
        for res in orvo:
            for n in res:
                if n.startswith(prefix) and f"threads:{threads}/" in n:
                    return n
        return None

    allt = cores
    fma = orvo_value("BM_MachineFmaLimit/real_time", "channel_samples_limit")
    mem = orvo_value(first_name("BM_MemoryWriteLimit", allt) or "", "items_per_second")
    scipy1, scipyN = median(got["scipy1"]), median(got["scipyN"])
    rate = lambda prefix, t: orvo_value(first_name(prefix, t) or "", "items_per_second")
    cmd1, cmdN = rate("BM_BankOperation/path:0", 1), rate("BM_BankOperation/path:0", allt)
    eng1, engN = rate("BM_BankKernel/path:0", 1), rate("BM_BankKernel/path:0", allt)
    short1, shortN = (orvo_value(first_name("BM_BankShort", t) or "", "seconds") for t in (1, allt))
    stats1 = orvo_value(first_name("BM_StatsRows", 1) or "", "seconds")
    stats_ns = stats1 / (480000 * 128) * 1e9 if stats1 else None
    numpy_stats_ns = median(got["numpy_stats"]) / (480000 * 128) * 1e9
    division_ns = orvo_value("BM_DivisionLimit", "ns_per_value")
    assign = orvo_value("BM_WaveAssignment/real_time", "seconds")
    bs1, bsN = (orvo_value(first_name("BM_BankAndStats", t) or "", "seconds") for t in (1, allt))

    def g(v):
        return f"{v / 1e9:.2f} G" if v else "n/a"

    def pct(v, lim):
        return f"{100 * v / lim:.0f} %" if v and lim else ""

    def ratio(a, b):
        return f"{a / b:.1f}x" if a and b else "n/a"

    table = [
        ("bank command, 1 thread (ch-samples/s)", g(cmd1), g(scipy1), ratio(cmd1, scipy1), g(fma), pct(cmd1, fma)),
        ("bank engine, 1 thread", g(eng1), "", "", g(fma), pct(eng1, fma)),
        (f"bank command, {allt} threads", g(cmdN), g(scipyN), ratio(cmdN, scipyN), g(mem), pct(cmdN, mem)),
        (f"bank engine, {allt} threads", g(engN), "", "", g(mem), pct(engN, mem)),
        (f"1 s signal, {allt} threads vs 1 (s)", f"{shortN:.4f}" if shortN else "n/a",
         f"{short1:.4f}" if short1 else "n/a", ratio(short1, shortN), "", ""),
        ("Orvo_StatsRows, ns per value (goal 1.00)", f"{stats_ns:.2f}" if stats_ns else "n/a",
         f"{numpy_stats_ns:.2f}", ratio(numpy_stats_ns, stats_ns), f"{division_ns:.2f}" if division_ns else "",
         pct(division_ns, stats_ns)),
        ("w = sin(2*pi*1000*x), 10 M, 1 thread (s)", f"{assign:.4f}" if assign else "n/a",
         f"{median(got['numpy_sin']):.4f}", ratio(median(got["numpy_sin"]), assign), "", ""),
        ("bank + StatsRows script, 1 thread (s)", f"{bs1:.3f}" if bs1 else "n/a",
         f"{median(got['py_bs1']):.3f}", ratio(median(got["py_bs1"]), bs1), "", ""),
        (f"bank + StatsRows script, {allt} threads (s)", f"{bsN:.3f}" if bsN else "n/a",
         f"{median(got['py_bsN']):.3f}", ratio(median(got["py_bsN"]), bsN), "", ""),
    ]
    # The goal of each row, judged against the peer and the limits measured
    # in this run.
    def goal(text, *checks):
        if any(c is None for c in checks):
            return text + ": n/a"
        return text + (": met" if all(checks) else ": not met")

    def at_least(a, b):
        return None if not a or not b else a >= b

    sin_peer, bs1_peer, bsN_peer = median(got["numpy_sin"]), median(got["py_bs1"]), median(got["py_bsN"])
    goals = [
        goal(">= 1.75 G, 13x, 76 %", at_least(cmd1, 1.75e9), at_least(cmd1, 13 * scipy1),
             at_least(cmd1, 0.76 * fma if fma else None)),
        goal(">= 80 %", at_least(eng1, 0.80 * fma if fma else None)),
        goal(">= 10 G, 12x, 75 %", at_least(cmdN, 10e9), at_least(cmdN, 12 * scipyN),
             at_least(cmdN, 0.75 * mem if mem else None)),
        goal(">= 75 %", at_least(engN, 0.75 * mem if mem else None)),
        goal("never slower", at_least(short1, shortN)),
        goal("<= 1 ns", None if not stats1 else stats1 / (480000 * 128) * 1e9 <= 1.0),
        goal(">= 4x", at_least(sin_peer, 4 * assign if assign else None)),
        goal(">= 8x", at_least(bs1_peer, 8 * bs1 if bs1 else None)),
        goal(">= 8x", at_least(bsN_peer, 8 * bsN if bsN else None)),
    ]
    table = [row + (gl,) for row, gl in zip(table, goals)]
    print(f"{rounds} interleaved rounds, medians; {cores} CPUs allowed; "
          f"FMA limit {g(fma)} ch-samples/s on one core, memory writes {g(mem)} float samples/s on all")
    head = ("what", "Orvo", "peer", "ratio", "limit", "of the limit", "goal")
    widths = (44, 12, 12, 8, 10, 12, 24)
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)))
    for row in table:
        print("  ".join(str(v).ljust(w) for v, w in zip(row, widths)))


if __name__ == "__main__":
    main()
