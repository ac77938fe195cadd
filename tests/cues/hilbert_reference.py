# The Hilbert envelope the cue operations compute, from scipy: the analytic
# signal's magnitude with the Nyquist bin's term in the imaginary part, as
# the packed real transform carries it beside bin 0.
import numpy as np
from scipy.signal import hilbert


def envelope(x, N):
    x = np.zeros(N) + np.pad(np.asarray(x, dtype=np.float64), (0, N - len(x)))
    X = np.fft.fft(x)
    h = np.imag(hilbert(x)) + 2 * np.real(X[N // 2]) / N
    return np.sqrt(x * x + h * h)
