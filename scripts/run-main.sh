#!/usr/bin/env bash
# Builds orvo and runs the research pipeline script, or the scripts given.
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/build.sh" >/dev/null
if (($#)); then exec build/orvo "$@"; fi
exec build/orvo examples/pipeline.orvo
