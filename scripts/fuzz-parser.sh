#!/usr/bin/env bash
# Builds the command-parser and expression fuzzer (libFuzzer, clang) into
# build-libfuzzer/ and runs it for the seconds given (default 60) from seed 1,
# growing build-libfuzzer/corpus from tests/fuzz/seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
dir=build-libfuzzer
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DORVO_LIBFUZZER=ON -DORVO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target parser_fuzzer
mkdir -p "$dir/corpus"
exec "$dir/parser_fuzzer" -max_total_time="$seconds" -seed=1 -max_len=512 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$dir/corpus" tests/fuzz/seeds
