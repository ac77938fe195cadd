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


def correlation(x1, x2, nodc=True, norm=True, delay=None, env=False):
    """c(tau) = sum_n x1[n + tau] x2[n], tau = -(M - 1) .. M - 1, the ranges
    zero-padded to the longer M; optionally mean-free, normalised, shifted by
    a whole-sample delay and turned into its envelope."""
    x1 = np.asarray(x1, dtype=np.float32).astype(np.float64)
    x2 = np.asarray(x2, dtype=np.float32).astype(np.float64)
    if nodc:
        x1, x2 = x1 - x1.mean(), x2 - x2.mean()
    M = max(len(x1), len(x2))
    a, b = np.zeros(M), np.zeros(M)
    a[:len(x1)], b[:len(x2)] = x1, x2
    c = np.correlate(a, b, 'full')
    if norm:
        c = c / np.sqrt(np.sum(x1 * x1) * np.sum(x2 * x2))
    if delay is not None and not np.isnan(delay):
        d = int(np.trunc(delay))
        shifted = np.zeros_like(c)
        if abs(d) < len(c):
            if d >= 0:
                shifted[:len(c) - d] = c[d:]
            else:
                shifted[-d:] = c[:len(c) + d]
        c = shifted
    if env:
        import scipy.signal
        c = np.abs(scipy.signal.hilbert(c, dft_size_for(len(c))))[:len(c)]
    return c


def dft_size_for(n):
    return min(s for s in dft_sizes(16, 2 ** 30) if s >= n)


def refined_extremum(c, x0, dx, lo, hi, points=100, maximum=True):
    """The extreme row in the window, refined by scipy's natural cubic
    spline through the seven rows around it."""
    import scipy.interpolate
    c = np.asarray(c, dtype=np.float64)
    n = len(c)
    a, b = min(lo, hi), max(lo, hi)
    g = int(np.floor((a - x0) / dx)) if a > x0 else 0
    h = int(np.floor((b - x0) / dx)) if b < x0 + n * dx else n
    g, h = max(0, min(g, n)), max(0, min(h, n))
    if g >= h:
        return np.nan, np.nan
    k = g + int(np.argmax(c[g:h]) if maximum else np.argmin(c[g:h]))
    if n < 7:
        return x0 + k * dx, c[k]
    centre = min(max(k, 3), n - 4)
    rows = np.arange(centre - 3, centre + 4)
    xs = (x0 + rows * dx).astype(np.float32).astype(np.float64)
    s = scipy.interpolate.CubicSpline(xs, c[rows], bc_type='natural')
    xq = np.linspace(xs[1], xs[5], points)
    yq = s(xq)
    q = int(np.argmax(yq) if maximum else np.argmin(yq))
    return xq[q], yq[q]


def scale_shift(x, n, scale=None, shift=None):
    """x zero-padded to n, bins 1 .. n/2 - 1 times scale[k] e^(i shift[k]),
    DC and Nyquist times scale[0], back to len(x) samples."""
    x = np.asarray(x, dtype=np.float32).astype(np.float64)
    X = np.fft.rfft(x, n)
    half = n // 2
    g = np.ones(half) if scale is None else np.asarray(scale, dtype=np.float64)
    s = np.zeros(half) if shift is None else np.asarray(shift, dtype=np.float64)
    X[1:half] *= g[1:] * np.exp(1j * s[1:])
    X[0] *= g[0]
    X[half] *= g[0]
    return np.fft.irfft(X, n)[:len(x)]


def spline_curve(freqs, values, n, fs, neutral):
    """scipy's natural cubic spline through the knots, with neutral knots at 0
    and fs/2 where the table does not reach them, at k fs / (n - 2)."""
    import scipy.interpolate
    f, v = list(map(float, freqs)), list(map(float, values))
    if f[0] > 0:
        f, v = [0.0] + f, [neutral] + v
    if f[-1] < fs / 2:
        f, v = f + [fs / 2], v + [neutral]
    f = np.array(f, dtype=np.float32).astype(np.float64)
    k = np.arange(n // 2)
    xq = (k * fs / (n - 2)).astype(np.float32).astype(np.float64)
    return scipy.interpolate.CubicSpline(f, v, bc_type='natural')(xq)


def linear_curve(freqs, values, n, fs, neutral):
    """Straight lines between the knots placed on bins round(f / (fs / (n - 2))),
    neutral ends added where the table does not reach 0 or fs/2."""
    half = n // 2
    pos = [round_half_away(f / (fs / (n - 2))) for f in freqs]
    val = list(values)
    if freqs[0] != 0:
        pos, val = [0.0] + pos, [neutral] + val
    if freqs[-1] != fs / 2:
        pos, val = pos + [half - 1.0], val + [neutral]
    return np.interp(np.arange(half), pos, val)
