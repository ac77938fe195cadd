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
