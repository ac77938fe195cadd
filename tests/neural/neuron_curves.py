"""Tuning curves of the model neurons written from their closed forms, in
numpy: the references the neuron-operation tests compare against."""
import numpy as np

# Log-normal factor h and the fit of the curve offset u to the half-maximum label.
LOGNORMAL = {
    15: (1.5, 0.07021743, 0.297878, 1.8521245, 0.8289298, 3.6446726),
    20: (2.0, 0.08265192, 0.3426592, 1.2863276, 0.7301474, 2.9653456),
    25: (2.5, 0.09008513, 0.36816484, 1.0346717, 0.6849052, 2.6413603),
}


def lognormal_half_width(h):
    return 0.5 * (1 - np.exp(-np.sqrt(np.log(2)) / h))


def lognormal_full_width(h):
    r = np.sqrt(np.log(2)) / h
    return 0.5 * (np.exp(r) - np.exp(-r))


def cosine_half_width(p):
    return np.arccos(2 * 0.5 ** (1 / p) - 1) / (2 * np.pi)


def raised_cosine(x, label, p, extra):
    a = cosine_half_width(p)
    d = x - label
    v = ((1 + np.cos(2 * np.pi * (d - a))) / 2) ** p
    return v if extra else np.where((d > -0.5) & (d < 0.5), v, 0.0)


def lognormal(x, label, code, extra):
    h, g, c, d, e, F = LOGNORMAL[code]
    m = label - 0.12929294
    u = 1 / (d * np.exp(m / g) + e + F * np.exp(m / c))

    def one(z):
        arg = 2 * (z + u)
        with np.errstate(divide="ignore", invalid="ignore"):
            v = np.exp(-(h * np.log(np.where(arg > 0, arg, np.nan))) ** 2)
        return np.nan_to_num(v, nan=0.0)

    v = one(x)
    if extra:
        v = v + one(x - 1) + one(x + 1) + one(x + 2)
    return v


def sigmoid(x, label, w, ceiling, k):
    s = 1 / (np.exp((label - x) / w) + 1)
    t = s / k ** 2 - (1 - k) if k > 0 else s
    return np.clip(t * ceiling, 0, ceiling)


def show(values):
    print(" ".join(repr(float(v)) for v in np.ravel(values, order="F")))


def axis(start, step, count):
    """Bin values as the operations form them: start, then step added in single precision."""
    x = np.empty(count, dtype=np.float32)
    v = np.float32(start)
    for k in range(count):
        x[k] = v
        v = np.float32(v + np.float32(step))
    return x.astype(np.float64)
