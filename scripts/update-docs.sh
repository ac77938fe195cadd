#!/usr/bin/env bash
# Rewrites docs/operations.md from the plug-in's help table and templates.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${ORVO_BUILD_DIR:-build}"
cmake --build "$dir" --target orvo >/dev/null
"$dir/orvo" --operations-markdown > docs/operations.md
