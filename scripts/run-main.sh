#!/usr/bin/env bash
# Builds orvo and runs the main research script (or the scripts given).
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/build.sh" >/dev/null
if (($#)); then exec build/orvo "$@"; fi
exec build/orvo examples/first.orvo
