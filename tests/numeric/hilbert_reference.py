# Hilbert envelope and transform of signals read from a file, with numpy's
# FFT, in the form the envelope kernels take: the signal zero-padded to N,
# the spectrum doubled over bins 1 .. N/2-1, bin 0 holding 2 X[0] + 2i X[N/2]
# (DC and Nyquist packed as the real DFT gives them), the rest zero; the
# transform is -Im(y)/N of the unscaled inverse y.
# Usage: hilbert_reference.py <values file> <N>; prints the envelope, then
# the transform, of the first n samples, n the number of values given.
import sys

import numpy as np

x = np.loadtxt(sys.argv[1], dtype=np.float64).ravel()
N = int(sys.argv[2])
X = np.fft.fft(np.concatenate([x, np.zeros(N - len(x))]))
Z = np.zeros(N, dtype=complex)
Z[1 : N // 2] = 2 * X[1 : N // 2]
Z[0] = 2 * X[0].real + 2j * X[N // 2].real
h = -(N * np.fft.ifft(Z)).imag[: len(x)] / N
print(" ".join(repr(float(v)) for v in np.sqrt(x * x + h * h)))
print(" ".join(repr(float(v)) for v in h))
