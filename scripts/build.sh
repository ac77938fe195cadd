#!/usr/bin/env bash
# Configures and builds into build/ (or the folder in ORVO_BUILD_DIR), with any
# extra CMake arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/deps.sh"
dir="${ORVO_BUILD_DIR:-build}"
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
