#!/usr/bin/env bash
# Installs what building and running the server needs, builds the server alone
# (no tests, tools or benchmarks) and runs it in the foreground.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" packages-run.txt
DERAVUD_TARGET=deravud bash "$root/scripts/build.sh" -DBUILD_TESTING=OFF
mkdir -p "$root/run"
exec "${BUILD_DIR:-$root/build}/deravud" --no-daemon --dir "$root/run" "$@"
