#!/usr/bin/env bash
# Builds orvo and runs the research pipeline script in build/pipeline/ (where
# it writes its sound file, HDF5 results and pictures), or the scripts given.
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/build.sh" >/dev/null
if (($#)); then exec build/orvo "$@"; fi
mkdir -p build/pipeline
cd build/pipeline
../orvo ../../examples/pipeline.orvo
echo "the pipeline's files are in $(pwd)"
