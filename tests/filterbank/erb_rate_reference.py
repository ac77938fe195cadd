# The ERB-rate band of the centre-frequency search, written afresh: the
# lowest frequency is searched downwards and upwards in steps of 1, 0.1,
# 0.01 and 0.001 Hz until the band's bottom crosses the wanted one, and the
# band is truncated to three decimals, highest last.
# Usage: erb_rate_reference.py low high n earQ minBW
import math
import sys


def erb(low, high, n, earQ, minBW):
    w = earQ * minBW
    A = high + w

    def band(H):
        s = (math.log(w + H) - math.log(A)) / n
        return [A * math.exp(j * s) - w for j in range(n)]

    H = low
    for step, down in ((1.0, True), (0.1, False), (0.01, True), (0.001, False)):
        while True:
            H = H - step if down else H + step
            c = band(H)[-1]
            if down and not (c > low and c > 1):
                break
            if not down and not (c < low and c < 100000):
                break
    return [math.trunc(c * 1000) / 1000 for c in band(H)][::-1]


low, high, n, earQ, minBW = sys.argv[1:6]
print(*erb(float(low), float(high), int(n), float(earQ), float(minBW)))
