#!/usr/bin/env bash
# Runs the study over many sound files on one machine with GNU parallel, one
# orvo process per file, and writes OUTDIR/<name>.h5 for each.
#
#   examples/batch/run-parallel.sh OUTDIR FILE...
#
# JOBS processes run at once (default: one per core) and each is held to
# THREADS threads (default 1) through OMP_NUM_THREADS, so that the runs
# together never ask for more cores than there are. ORVO names the program
# (default build/orvo). A failed file prints its error line; the others go
# on; the exit status is the number of failed files (at most 101).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
orvo="${ORVO:-$here/../../build/orvo}"
if (($# < 2)); then
    echo "usage: $0 OUTDIR FILE..." >&2
    exit 2
fi
out="$1"
shift
mkdir -p "$out"
jobs="${JOBS:-$(nproc)}"
threads="${THREADS:-1}"
export OMP_NUM_THREADS="$threads"
# The command line itself: {} is the input file, {/.} its name without
# folder and extension; -q keeps every word as it is (spaces in paths).
exec parallel --will-cite -q --halt never -j "$jobs" \
    "$orvo" --set "in={}" --set "out=$out/{/.}.h5" "$here/study.orvo" ::: "$@"
