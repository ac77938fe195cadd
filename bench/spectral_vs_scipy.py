#!/usr/bin/python3
"""Orvo's spectral operations against their numpy/scipy peers on the same work.

Runs bench_spectral (whole commands through the host) and times each peer in
the same session; prints medians of five runs and the ratio Orvo / peer
(below 1: Orvo is faster).

    Orvo_DFTSpectrum, 64 x 480000, all cores  vs scipy.fft.rfft f32 + abs, one worker
    Orvo_DFTSpectrum /F={4096, 2048}, 2 x 480000 vs scipy.signal.stft
    Orvo_OctaveSmooth 3, 8 x 245760             vs band means by numpy prefix sums
    Orvo_DFTScaleShift, 480000 rows             vs scipy rfft * curve + irfft
    Orvo_Correlate, 64 pairs of 48000 (2 layers) vs scipy.signal.correlate (fft), one thread
      with /ENV                                  vs the same plus scipy.signal.hilbert
    Orvo_Convolve, 2 columns 480000 * 4800 and * 480000 vs scipy.signal.fftconvolve

Usage: bench/spectral_vs_scipy.py [BUILD_DIR]     (default: $ORVO_BUILD_DIR or build)
"""
import json
import os
import subprocess
import sys

from bench_common import median, timed


def peers():
    import numpy as np
    import scipy.fft
    import scipy.signal
    rng = np.random.default_rng(1)
    out = {}

    cols = rng.standard_normal((64, 480000)).astype(np.float32)
    out["spectrum"] = timed(lambda: np.abs(scipy.fft.rfft(cols, n=491520, axis=1, workers=1)), 3)

    two = rng.standard_normal((2, 480000)).astype(np.float32)
    out["frames"] = timed(lambda: scipy.signal.stft(two, nperseg=4096, noverlap=2048, window="hann", axis=1))

    spec = rng.standard_normal((8, 245760)).astype(np.float32)

    def smooth():
        n, dx, c = 245760, 0.09765625, 10 ** (3.0103 / 30)
        f = np.arange(n) * dx
        k = np.clip(np.floor(f / c / dx + 0.5), 0, n - 1).astype(np.int64)
        j = np.clip(np.floor(np.minimum(n * dx, c * f) / dx + 0.5), -1, n - 1).astype(np.int64)
        for col in spec:
            s = np.concatenate(([0.0], np.cumsum(col, dtype=np.float64)))
            (s[j + 1] - s[k]) / (j - k + 1)
    out["smooth"] = timed(smooth)

    sig = rng.standard_normal(480000).astype(np.float32)
    g = np.interp(np.arange(245760), np.linspace(0, 245759, 200), 1 + 0.5 * np.sin(np.arange(200) / 10))
    ph = 1e-4 * np.arange(245760)

    def scale_shift():
        X = scipy.fft.rfft(sig, n=491520, workers=1)
        X[:245760] *= g * np.exp(1j * ph)
        scipy.fft.irfft(X, n=491520, workers=1)[:480000]
    out["scaleshift"] = timed(scale_shift)

    left = rng.standard_normal((64, 48000)).astype(np.float32)
    right = rng.standard_normal((64, 48000)).astype(np.float32)
    out["correlate"] = timed(lambda: [scipy.signal.correlate(left[k], right[k], method="fft") for k in range(64)])

    def correlate_env():
        for k in range(64):
            c = scipy.signal.correlate(left[k], right[k], method="fft")
            np.abs(scipy.signal.hilbert(c, scipy.fft.next_fast_len(len(c))))
    out["correlate_env"] = timed(correlate_env)

    a = rng.standard_normal((2, 480000)).astype(np.float32)
    short = rng.standard_normal((2, 4800)).astype(np.float32)
    out["convolve_short"] = timed(lambda: scipy.signal.fftconvolve(a, short, axes=1))
    long_ = rng.standard_normal((2, 480000)).astype(np.float32)
    out["convolve_long"] = timed(lambda: scipy.signal.fftconvolve(a, long_, axes=1))
    return out


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("ORVO_BUILD_DIR", "build")
    bench = os.path.join(build, "bench_spectral")
    if not os.path.exists(bench):
        sys.exit(f"{bench} not found: build the bench_spectral target first")
    text = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=5",
                           "--benchmark_report_aggregates_only=true"],
                          check=True, capture_output=True, text=True).stdout
    orvo = {}
    for b in json.loads(text)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            orvo[b["run_name"]] = b["real_time"] / 1000.0   # ms to s
    peer = peers()
    cores = os.cpu_count() or 1
    rows = [
        (f"Orvo_DFTSpectrum 64 x 480000, {cores} threads", "BM_SpectrumColumns/threads:0/real_time", "spectrum",
         "scipy rfft + abs, 1 worker", 0.25),
        ("Orvo_DFTSpectrum 64 x 480000, 1 thread", "BM_SpectrumColumns/threads:1/real_time", "spectrum",
         "scipy rfft + abs, 1 worker", None),
        ("Orvo_DFTSpectrum /F={4096, 2048} 2 x 480000", "BM_SpectrumFrames/real_time", "frames", "scipy stft", 1.0),
        ("Orvo_OctaveSmooth 3, 8 x 245760", "BM_OctaveSmooth/real_time", "smooth", "numpy prefix sums", 1.0),
        ("Orvo_DFTScaleShift 480000", "BM_ScaleShift/real_time", "scaleshift", "scipy rfft * curve + irfft", 1.5),
        ("Orvo_Correlate 64 pairs x 48000", "BM_Correlate/env:0/real_time", "correlate",
         "scipy correlate (fft), 1 thread", 0.5),
        ("Orvo_Correlate /ENV 64 pairs x 48000", "BM_Correlate/env:1/real_time", "correlate_env",
         "scipy correlate + hilbert", 0.5),
        ("Orvo_Convolve 2 x 480000 * 4800", "BM_Convolve/kernel:4800/real_time", "convolve_short", "scipy fftconvolve", 1.5),
        ("Orvo_Convolve 2 x 480000 * 480000", "BM_Convolve/kernel:480000/real_time", "convolve_long",
         "scipy fftconvolve", 1.0),
    ]
    print(f"{'Orvo':<46} {'ms':>8}   {'peer':<32} {'ms':>8} {'ratio':>7} {'goal':>6}")
    for name, key, pk, pname, goal in rows:
        t, p = orvo.get(key), peer[pk]
        if t is None:
            print(f"{name:<46} {'n/a':>8}   {pname:<32} {1000 * p:8.1f}")
            continue
        g = f"{goal:.2f}" if goal else ""
        print(f"{name:<46} {1000 * t:8.1f}   {pname:<32} {1000 * p:8.1f} {t / p:7.2f} {g:>6}")


if __name__ == "__main__":
    main()
