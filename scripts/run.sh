#!/usr/bin/env bash
# Installs what is missing, builds and runs the server in the foreground.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
mkdir -p "$root/run"
exec "${BUILD_DIR:-$root/build}/deravud" --no-daemon --dir "$root/run" "$@"
