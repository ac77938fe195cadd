# Independent numpy re-computations for the cue tests.
import numpy as np


def differentiate(x):
    """Central differences inside, one-sided at the ends, 0 where a sample used is not finite."""
    x = np.asarray(x, dtype=np.float32)
    d = np.zeros_like(x)
    if len(x) < 2:
        return d
    with np.errstate(invalid="ignore"):
        d[1:-1] = ((x[1:-1] - x[:-2]) + (x[2:] - x[1:-1])) * np.float32(0.5)
        d[0] = x[1] - x[0]
        d[-1] = x[-1] - x[-2]
    ok = np.isfinite(x)
    bad = np.zeros(len(x), dtype=bool)
    bad[1:-1] = ~(ok[:-2] & ok[1:-1] & ok[2:])
    bad[0] = ~(ok[0] & ok[1])
    bad[-1] = ~(ok[-1] & ok[-2])
    d[bad] = 0
    return d


def extremum_envelope(x, fs, absolute=True, start_x=0.0):
    """Times and Pa levels at the extrema of x: sign changes of the difference,
    refined linearly, the level from the parabola through the three samples
    around i, one sample before the refined position."""
    x = np.asarray(x, dtype=np.float64)
    d = differentiate(x).astype(np.float64)
    i = np.arange(1, len(x) - 1)
    a, b = d[i], d[i + 1]
    hit = ((a > 0) & (b < 0)) | ((a < 0) & (b > 0))
    i, a, b = i[hit], a[hit], b[hit]
    f = a / (a - b)
    u = f - 1.0
    v = 0.5 * ((u * u - u) * x[i - 1] + 2 * (1 - u * u) * x[i] + (u * u + u) * x[i + 1])
    if absolute:
        v = np.abs(v)
    T = 1.0 / np.round(fs)
    return (i + f) * T + start_x, v


def envelope_weights(v, t, f, S):
    """The running logistic weights of a series without rescaling: the memory
    weight e^s with s growing by 1 - rate / (rate + last weight)."""
    n = len(v)
    out = [float("nan")] * n
    finite_t = [x for x in t if np.isfinite(x)]
    rate = np.float32(n) / (np.float32(finite_t[-1] - finite_t[0]) * np.float32(f)) * np.float32(S)
    s, alpha, omega = 0.0, 0.0, 0.5
    W = Q = mu = 0.0
    c = 0
    for i in range(n):
        if 0 < alpha <= 1:
            s += 1 - alpha
        w = np.exp(s)
        if np.isfinite(v[i]):
            W2 = W + w
            delta = v[i] - mu
            mu += w * delta / W2
            Q += W * w * delta * delta / W2
            W = W2
            c += 1
            if Q > 0:
                sigma = np.sqrt(Q / W * c / (c - 1))
                omega = 1.0 / (1.0 + np.exp(-(v[i] - mu) / sigma))
                out[i] = omega
        elif Q > 0:
            out[i] = omega
        alpha = float(rate) / (float(rate) + omega)
    return out
