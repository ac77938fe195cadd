"""Timing helpers shared by the benchmark scripts of this folder."""
import time


def median(values):
    """The median of the values that are not None (None when there are none)."""
    v = sorted(x for x in values if x is not None)
    return v[len(v) // 2] if v else None


def timed(fn, runs=5):
    """Median seconds of fn() over runs calls."""
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return median(times)
