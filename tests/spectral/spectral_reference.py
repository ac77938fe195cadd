"""Independent references for the spectral-operation tests (numpy/scipy)."""
import numpy as np


def show(values):
    """Prints numbers one per line, full precision, NaN as nan."""
    for v in np.ravel(np.asarray(values, dtype=np.float64)):
        print(repr(float(v)))


def dft_sizes(lo, hi):
    """The sizes f * 2^n (f in 1, 3, 5, 15; n = 4..25) with lo <= s <= hi, ascending."""
    sizes = sorted(f * 2 ** n for n in range(4, 26) for f in (1, 3, 5, 15))
    return [s for s in sizes if lo <= s <= hi]


def round_half_away(x):
    return np.sign(x) * np.floor(np.abs(x) + 0.5)


def octave_smooth(v, b, x0, dx):
    """Band means taken literally, point by point: point i at f = x0 + i dx
    averages the points from round((max(0, f/c) - x0)/dx) to
    round((min(x0 + n dx, c f) - x0)/dx), both kept inside the column; an
    empty band takes the point below its lower end."""
    v = np.asarray(v, dtype=np.float64)
    n = len(v)
    c = 10 ** (3.0103 / (10 * b))
    out = np.empty(n)
    for i in range(n):
        f = x0 + i * dx
        k = int(min(max(round_half_away((max(0.0, f / c) - x0) / dx), 0), n - 1))
        j = int(min(max(round_half_away((min(x0 + n * dx, c * f) - x0) / dx), -1), n - 1))
        out[i] = v[k:j + 1].mean() if j >= k else v[max(k - 1, 0)]
    return out


def hann(n):
    return 0.5 * (1 - np.cos(2 * np.pi * np.arange(n) / n))


def spectrum_window(rows, ramp_ms, dx):
    """None, the Hann window scaled to a mean square of 1 (ramp_ms 0), or
    half-Hann ramps of round(ramp_ms / 1000 / dx) points."""
    if ramp_ms is None or ramp_ms < 0:
        return np.ones(rows)
    m = int(np.floor(ramp_ms * 0.001 / dx + 0.5))
    if ramp_ms == 0 or 2 * m > rows:
        w = hann(rows)
        return w / np.sqrt(np.mean(w * w))
    w = np.ones(rows)
    r = 0.5 * (1 - np.cos(np.pi * np.arange(m) / m))
    w[:m] = r
    w[rows - m:] = r[::-1]
    return w


def half_spectrum(x, n):
    """|X[k]| / n and arg X[k] for k < n/2 of x zero-padded to n, point 0
    holding the DC and Nyquist terms together."""
    X = np.fft.rfft(np.asarray(x, dtype=np.float64), n)
    mag = np.abs(X[:n // 2]) / n
    phase = np.angle(X[:n // 2])
    mag[0] = np.hypot(X[0].real, X[n // 2].real) / n
    phase[0] = np.arctan2(X[n // 2].real, X[0].real)
    return mag, phase


def reduce_blocks(v, points):
    v = np.array(v, dtype=np.float64)
    half = len(v)
    for k in range(half):
        if not np.isfinite(v[k]) or abs(v[k]) < 2.0 ** -126:
            v[k] = v[k - 1] if k > 0 else 0.0
    f = int(round_half_away(half / points))
    return np.array([v[j * f:min(j * f + f, half)].mean() if j * f < half else np.nan for j in range(points)])


def dft_spectrum(x, n, points, window, db_ref=None, b=None, dx=1.0):
    """One column of the single-DFT spectrum: magnitudes and phases."""
    x = np.asarray(x, dtype=np.float32).astype(np.float64) * window
    mag, phase = half_spectrum(x, n)
    if db_ref:
        mag = 20 * np.log10(mag / db_ref)
    if points < n // 2:
        mag, phase = reduce_blocks(mag, points), reduce_blocks(phase, points)
    if b:
        delta = 1 / ((2 * points - 2) * dx)
        mag, phase = octave_smooth(mag, b, 0, delta), octave_smooth(phase, b, 0, delta)
    return mag, phase


def frame_spectrum(x, pnts, hop, db_ref=None, b=None, dx=1.0):
    """Means over Hann frames of |X| / pnts and of the phase."""
    x = np.asarray(x, dtype=np.float64)
    starts = [0] + list(range(hop, len(x) - pnts, hop))
    w = hann(pnts)
    delta = 1 / ((pnts - 2) * dx)
    mags, phases = [], []
    for s in starts:
        m, p = half_spectrum(x[s:s + pnts] * w, pnts)
        if b:
            m, p = octave_smooth(m, b, 0, delta), octave_smooth(p, b, 0, delta)
        mags.append(m)
        phases.append(p)
    mag, phase = np.mean(mags, axis=0), np.mean(phases, axis=0)
    if db_ref:
        mag = 20 * np.log10(mag / db_ref)
    return mag, phase


def convolve_columns(a, rows_a, b, rows_b, columns):
    """Full linear convolution of each column pair, in 2 max(rows) rows."""
    a = np.asarray(a, dtype=np.float32).astype(np.float64).reshape(columns, rows_a)
    b = np.asarray(b, dtype=np.float32).astype(np.float64).reshape(columns, rows_b)
    out = np.zeros((columns, 2 * max(rows_a, rows_b)))
    for j in range(columns):
        c = np.convolve(a[j], b[j])
        out[j, :len(c)] = c
    return out
