#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/build.sh" "$@"
cd "${ORVO_BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)"
