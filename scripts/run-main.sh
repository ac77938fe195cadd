#!/usr/bin/env bash
# Builds the orvo program (only what it needs: no tests, no benchmarks) and
# runs the research pipeline script, or the scripts given. The build's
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
exec "$dir/orvo" examples/pipeline.orvo
