# scipy.signal.sosfilt in float64 of every (coefficient set, input) pair.
# Usage: sosfilt_reference.py coefs.f64 inputs.f32 rows out.f64
#   coefs: 20 float64 per channel (4 sections of b0 b1 b2 a1 a2, a0 = 1);
#   inputs: one float32 signal of `rows` samples per channel;
#   out: the float64 outputs, channel after channel.
import sys

import numpy as np
from scipy.signal import sosfilt

cpath, ipath, rows, opath = sys.argv[1:5]
c = np.fromfile(cpath, dtype=np.float64).reshape(-1, 4, 5)
x = np.fromfile(ipath, dtype=np.float32).astype(np.float64).reshape(-1, int(rows))
out = []
for k in range(c.shape[0]):
    sos = np.hstack([c[k][:, 0:3], np.ones((4, 1)), c[k][:, 3:5]])
    out.append(sosfilt(sos, x[k]))
np.array(out, dtype=np.float64).tofile(opath)
