#!/usr/bin/python3
"""Loading and saving sound files and HDF5 trees: orvo against Python's
soundfile and h5py in the same run, and against the disk.

    /usr/bin/python3 bench/files_vs_python.py [build/orvo] [--gb 1]

Sound: a 10-minute two-channel 48 kHz signal, as 32-bit float and 16-bit
WAV. HDF5: a tree of 1 GB of 32-bit float waves (eight folders of one
1-D wave and one two-column wave). Each figure is the median of 3 runs.
orvo's time for a command is the time of a process running it less that
of the same process without it (the setup it needs: start-up, making or
loading the data). orvo saves a new file without syncing it, like the
peers; one that replaces a file is synced before the rename over the
target, so both are timed, against the peers without and with fsync. The
disk's own rate is dd's with fdatasync.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import h5py
import numpy as np
import soundfile as sf

args = [a for a in sys.argv[1:] if not a.startswith("--")]
orvo = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build", "orvo"))
gb = float(sys.argv[sys.argv.index("--gb") + 1]) if "--gb" in sys.argv else 1.0
work = tempfile.mkdtemp(prefix="orvo-bench-", dir=os.environ.get("BENCH_DIR", "/tmp"))
REPEATS = 3


def median_time(fn):
    times = []
    for _ in range(REPEATS):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def run_orvo(text):
    subprocess.run([orvo, "-c", text], check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, OMP_NUM_THREADS="1"))


def orvo_time(setup, command, remove=None):
    def run():
        if remove and os.path.exists(remove):
            os.remove(remove)
        run_orvo(setup + "\n" + command)
    return max(median_time(run) - median_time(lambda: run_orvo(setup)), 1e-9)


def fsync_file(path):
    fd = os.open(path, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)


def report(what, mb, ours, peer, peer_name):
    print(f"{what:38s} {mb:7.0f} MB  orvo {ours * 1e3:8.1f} ms ({mb / ours:6.0f} MB/s)  "
          f"{peer_name} {peer * 1e3:8.1f} ms ({mb / peer:6.0f} MB/s)  ratio {peer / ours:5.2f}x")


# ---- the disk ----------------------------------------------------------------
dd = os.path.join(work, "dd.bin")
t0 = time.perf_counter()
subprocess.run(["dd", "if=/dev/zero", f"of={dd}", "bs=1M", "count=1024", "conv=fdatasync"], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
disk = 1024 / (time.perf_counter() - t0)
os.remove(dd)
print(f"disk: {disk:.0f} MB/s written with fdatasync (dd, 1 GB)")

# ---- sound files ---------------------------------------------------------------
fs, seconds = 48000, 600
rng = np.random.default_rng(1)
signal = (0.3 * rng.standard_normal((fs * seconds, 2))).astype(np.float32)
mb = signal.nbytes / 1e6
for subtype, flag in (("FLOAT", ""), ("PCM_16", "/B=16")):
    src = os.path.join(work, f"src_{subtype}.wav")
    sf.write(src, signal, fs, subtype=subtype)
    peer_load = median_time(lambda: sf.read(src, dtype="float32"))
    ours_load = orvo_time("", f'LoadSound "{src}", sig')
    report(f"load 10 min stereo WAV {subtype}", mb, ours_load, peer_load, "soundfile")
    dst = os.path.join(work, f"dst_{subtype}.wav")
    data, _ = sf.read(src, dtype="float32")
    peer_save = median_time(lambda: sf.write(dst, data, fs, subtype=subtype))
    peer_save_sync = median_time(lambda: (sf.write(dst, data, fs, subtype=subtype), fsync_file(dst)))
    ours_new = orvo_time(f'LoadSound "{src}", sig', f'SaveSound/O{flag} sig, "{dst}"', remove=dst)
    ours_replace = orvo_time(f'LoadSound "{src}", sig', f'SaveSound/O{flag} sig, "{dst}"')
    report(f"save 10 min stereo WAV {subtype} (new)", mb, ours_new, peer_save, "soundfile")
    report(f"save 10 min stereo WAV {subtype} (replacing)", mb, ours_replace, peer_save_sync, "soundfile+fsync")
del signal

# ---- HDF5 trees -------------------------------------------------------------------
folders = 8
rows = int(gb * 1e9 / 4 / folders / 3)        # per folder: rows (1-D) + 2 x rows (two columns)
make = "\n".join(f"NewDataFolder/O root:f{k}\nMake/O/N={rows} root:f{k}:mono = p * 1e-6 + {k}\n"
                 f"Make/O/N=({rows}, 2) root:f{k}:stereo = p * 1e-6 - q" for k in range(folders))
tree = os.path.join(work, "orvo_tree.h5")
ours_save = orvo_time(make, f'SaveHDF5/O root:, "{tree}"', remove=tree)
ours_replace = orvo_time(make, f'SaveHDF5/O root:, "{tree}"')
ours_load = orvo_time("", f'LoadHDF5 "{tree}", root:')
mb = os.path.getsize(tree) / 1e6
arrays = {f"f{k}": (np.arange(rows, dtype=np.float32) * np.float32(1e-6) + k,
                    np.stack([np.arange(rows, dtype=np.float32) * np.float32(1e-6) - q for q in range(2)], 1))
          for k in range(folders)}
peer = os.path.join(work, "h5py_tree.h5")


def h5py_save(sync=False):
    with h5py.File(peer, "w") as f:
        for name, (mono, stereo) in arrays.items():
            g = f.create_group(name)
            g["mono"] = mono
            g["stereo"] = stereo
    if sync:
        fsync_file(peer)


def h5py_load():
    with h5py.File(peer, "r") as f:
        return {name: (f[name]["mono"][()], f[name]["stereo"][()]) for name in f}


peer_save = median_time(h5py_save)
peer_save_sync = median_time(lambda: h5py_save(True))
peer_load = median_time(h5py_load)
report("save HDF5 tree (new)", mb, ours_save, peer_save, "h5py")
report("save HDF5 tree (replacing)", mb, ours_replace, peer_save_sync, "h5py+fsync")
report("load HDF5 tree", mb, ours_load, peer_load, "h5py")
print(f"orvo's synced HDF5 save (replacing) reaches {mb / ours_replace / disk:.2f} of the disk's synced rate")
subprocess.run(["rm", "-rf", work])
