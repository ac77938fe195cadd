# Reference values for the phase and decibel kernels, in float64 from the
# float32 inputs read from a file of pairs (a0 b0 a1 b1 ...).
# Usage: phase_reference.py <values file> atan2|db
#   atan2: arctan2(-b, a) for every pair (a = x, b = h)
#   db:    20 log10 of the float32 quotient a / b
import sys

import numpy as np

v = np.loadtxt(sys.argv[1], dtype=np.float64).ravel().astype(np.float32)
a, b = v[0::2], v[1::2]
if sys.argv[2] == "atan2":
    r = np.arctan2(-b.astype(np.float64), a.astype(np.float64))
else:
    with np.errstate(all="ignore"):
        r = 20 * np.log10((a / b).astype(np.float64))
print(" ".join(repr(float(x)) for x in r))
