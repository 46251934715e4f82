#!/usr/bin/env bash
# Builds the whole tree (server, tests, tools, benchmarks) with clang into
# build-clang/ (or $CLANG_BUILD_DIR), without optimisation or debug
# information: it only shows that clang takes every file as g++ does. Nothing
# of it is run. Skipped when clang is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${CLANG_BUILD_DIR:-$root/build-clang}
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: clang build skipped"
  exit 0
fi
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" >/dev/null
if ! cmake --build "$dir" -j "$(nproc)" >"$dir/build.log" 2>&1; then
  grep -E "error|FAILED" "$dir/build.log" | head -40
  echo "clang build failed: $dir/build.log"
  exit 1
fi
echo "clang build of the whole tree: ok"
