#!/usr/bin/env bash
# Builds the orvo program (only what it needs: no tests, no benchmarks) and
# runs the research pipeline script in build/pipeline/ (where it writes its
# sound file, HDF5 results and pictures), or the scripts given. The build's
# progress goes to standard error, so the pipeline's output stays clean.
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/deps.sh" >&2
dir="${ORVO_BUILD_DIR:-build}"
if [ ! -f "$dir/build.ninja" ]; then
  echo "configuring $dir ..." >&2
  cmake -S . -B "$dir" -G Ninja >&2
fi
echo "building orvo ..." >&2
cmake --build "$dir" --target orvo -j "$(nproc)" >&2
if (($#)); then exec "$dir/orvo" "$@"; fi
root="$(pwd)"
bin="$(cd "$dir" && pwd)/orvo"
mkdir -p "$dir/pipeline"
cd "$dir/pipeline"
"$bin" "$root/examples/pipeline.orvo"
echo "the pipeline's files are in $(pwd)"
