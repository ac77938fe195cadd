# Writes a small SimpleFreeFieldHRIR SOFA file (netCDF4) whose responses are
# known: measurement m holds, in the left ear, an impulse of height
# 1 + m/100 at sample m + 1 and, in the right ear, one of height -(1 + m/100)
# at sample m + 2.
#   make_sofa.py FILE [CONVENTION] [ELEVATIONS]
# ELEVATIONS: comma-separated degrees of the rings (azimuth every 15
# degrees on each); default 0.
import sys
import numpy as np
from netCDF4 import Dataset

path = sys.argv[1]
convention = sys.argv[2] if len(sys.argv) > 2 else "SimpleFreeFieldHRIR"
rings = [float(e) for e in sys.argv[3].split(",")] if len(sys.argv) > 3 else [0.0]
positions = [(az, el, 1.2) for el in rings for az in np.arange(0, 360, 15.0)]
M, R, N = len(positions), 2, 64 + len(positions)

f = Dataset(path, "w", format="NETCDF4")
for k, v in dict(Conventions="SOFA", Version="1.0", SOFAConventions=convention,
                 SOFAConventionsVersion="1.0", APIName="test", APIVersion="1.0",
                 AuthorContact="none", Organization="none", License="none",
                 DataType="FIR", RoomType="free field", Title="test responses",
                 DateCreated="2026-01-01 00:00:00", DateModified="2026-01-01 00:00:00",
                 ListenerShortName="test").items():
    f.setncattr(k, v)
for name, size in dict(I=1, C=3, R=R, E=1, N=N, M=M, S=1).items():
    f.createDimension(name, size)

def var(name, dims, values, **attrs):
    v = f.createVariable(name, "f8", dims)
    v[:] = values
    for k, a in attrs.items():
        v.setncattr(k, a)

var("ListenerPosition", ("I", "C"), [[0, 0, 0]], Type="cartesian", Units="metre")
var("ListenerUp", ("I", "C"), [[0, 0, 1]], Type="cartesian", Units="metre")
var("ListenerView", ("I", "C"), [[1, 0, 0]], Type="cartesian", Units="metre")
var("ReceiverPosition", ("R", "C", "I"), [[[0], [0.09], [0]], [[0], [-0.09], [0]]], Type="cartesian", Units="metre")
var("SourcePosition", ("M", "C"), positions, Type="spherical", Units="degree, degree, metre")
var("EmitterPosition", ("E", "C", "I"), [[[0], [0], [0]]], Type="cartesian", Units="metre")
ir = np.zeros((M, R, N))
for m in range(M):
    ir[m, 0, m + 1] = 1 + m / 100
    ir[m, 1, m + 2] = -(1 + m / 100)
var("Data.IR", ("M", "R", "N"), ir)
var("Data.SamplingRate", ("I",), [48000.0], Units="hertz")
var("Data.Delay", ("I", "R"), [[0, 0]])
f.close()
