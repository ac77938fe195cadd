#!/usr/bin/python3
"""Orvo's signal operations against their numpy/scipy peers on the same work.

Runs bench_signals (whole commands through the host) and times each peer in
the same session; prints medians of five runs and the ratio Orvo / peer
(below 1: Orvo is faster). 10 s at 48 kHz (480000 samples, DFT size 491520).

    Orvo_SignalGaussian, time path     vs numpy standard_normal f32 + normalising
    Orvo_SignalGaussian /DFT={1}       vs normal f32 + scipy rfft + irfft
    Orvo_SignalBinaural /IND/ITD/ILD   vs 3 x (normal + rfft), the modifiers, 2 x irfft
      with a 1000-point spline ILD     vs the same call without the table
    Orvo_SignalSweep, exponential      vs numpy sin(exp) in float32
    Orvo_SignalAM, 2 x 480000          vs numpy envelope times the signal
    Orvo_MLS 18 / Orvo_GolayCodes 20   vs scipy max_len_seq(18) / numpy doubling

Usage: bench/signals_vs_numpy.py [BUILD_DIR]     (default: $ORVO_BUILD_DIR or build)
"""
import json
import os
import subprocess
import sys

from bench_common import median, timed


def peers():
    import numpy as np
    import scipy.fft
    from scipy.signal import max_len_seq
    rng = np.random.default_rng(1)
    g, N, fs = 480000, 491520, 48000.0
    out = {}

    def noise():
        x = rng.standard_normal(g, dtype=np.float32)
        (x - x.mean()) / x.std() * np.float32(0.0632)
    out["gauss_time"] = timed(noise)

    def noise_dft():
        X = scipy.fft.rfft(rng.standard_normal(N, dtype=np.float32) * np.float32(0.0632))
        X[0] = 0
        scipy.fft.irfft(X, n=N)[:g]
    out["gauss_dft"] = timed(noise_dft)

    f = np.arange(N // 2 + 1) * fs / N

    def binaural():
        L, I1, I2 = (scipy.fft.rfft(rng.standard_normal(N, dtype=np.float32) * np.float32(0.0632)) for _ in range(3))
        R = L.copy()
        u = 0.5
        mL = u * np.abs(I1) + (1 - u) * np.abs(L); mR = u * np.abs(I2) + (1 - u) * np.abs(R)
        pL = (u * np.angle(I1) + (1 - u) * np.angle(L)) * 2; pR = (u * np.angle(I2) + (1 - u) * np.angle(R)) * 2
        phi = np.pi * f * 0.5e-3
        q = 10 ** (6 / 40)
        Lx = (mL / q) * np.exp(1j * (pL - phi)); Rx = (mR * q) * np.exp(1j * (pR + phi))
        Lx[0] = 0; Rx[0] = 0
        scipy.fft.irfft(Lx, n=N)[:g]; scipy.fft.irfft(Rx, n=N)[:g]
    out["binaural"] = timed(binaural, 3)

    t = (np.arange(g) / fs).astype(np.float32)
    rate = np.float32(np.log(1000.0) / 10)
    out["sweep"] = timed(lambda: np.sin(np.float32(2 * np.pi * 20) / rate * (np.exp(t * rate) - 1)))

    w = np.ones((2, g), dtype=np.float32)

    def am():
        e = np.float32(1 / 3) * np.sin(np.float32(2 * np.pi * 50) * t) + np.float32(1)
        w[0] *= e; w[1] *= e
    out["am"] = timed(am)

    out["mls"] = timed(lambda: max_len_seq(18))

    def golay():
        a, b = np.array([1, 1], dtype=np.float32), np.array([1, -1], dtype=np.float32)
        while len(a) < 2 ** 20:
            a, b = np.concatenate((a, b)), np.concatenate((a, -b))
    out["golay"] = timed(golay)
    return out


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("ORVO_BUILD_DIR", "build")
    bench = os.path.join(build, "bench_signals")
    if not os.path.exists(bench):
        sys.exit(f"{bench} not found: build the bench_signals target first")
    text = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=5",
                           "--benchmark_report_aggregates_only=true"],
                          check=True, capture_output=True, text=True).stdout
    orvo = {}
    for b in json.loads(text)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            orvo[b["run_name"]] = b["real_time"] / 1000.0   # ms to s
    peer = peers()
    rows = [
        ("Orvo_SignalGaussian, time path", "BM_GaussianTime/real_time", "gauss_time", "numpy normal + normalise", 2.0),
        ("Orvo_SignalGaussian /DFT={1}", "BM_GaussianDFT/real_time", "gauss_dft", "normal + scipy rfft + irfft", 1.5),
        ("Orvo_SignalBinaural /IND/ITD/ILD", "BM_Binaural/real_time", "binaural", "numpy/scipy equivalent", 1.0),
        ("Orvo_SignalSweep exponential", "BM_Sweep/real_time", "sweep", "numpy sin(exp) f32", 2.0),
        ("Orvo_SignalAM 2 x 480000", "BM_AM/real_time", "am", "numpy envelope", 1.0),
        ("Orvo_MLS 18", "BM_MLS/real_time", "mls", "scipy max_len_seq(18)", 1.0),
        ("Orvo_GolayCodes 20", "BM_Golay/real_time", "golay", "numpy doubling", 1.0),
    ]
    print(f"{'Orvo':<40} {'ms':>8}   {'peer':<30} {'ms':>8} {'ratio':>7} {'goal':>6}")
    for name, key, pk, pname, goal in rows:
        t, p = orvo.get(key), peer[pk]
        if t is None:
            print(f"{name:<40} {'n/a':>8}   {pname:<30} {1000 * p:8.1f}")
            continue
        print(f"{name:<40} {1000 * t:8.1f}   {pname:<30} {1000 * p:8.1f} {t / p:7.2f} {goal:6.2f}")
    a, b = orvo.get("BM_BinauralSpline/real_time"), orvo.get("BM_Binaural/real_time")
    if a and b:
        print(f"{'  with a 1000-point spline ILD table':<40} {1000 * a:8.1f}   {'the call without it':<30} "
              f"{1000 * b:8.1f} {a / b:7.2f} {1.2:6.2f}")


if __name__ == "__main__":
    main()
