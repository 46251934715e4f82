#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
# Every C++ file as clang-format writes it.
bash "$root/scripts/check-format.sh"
bash "$root/scripts/build.sh"
# String and lock stress tests under AddressSanitizer and ThreadSanitizer.
bash "$root/scripts/sanitize-stress.sh"
# The whole suite last, so that its summary closes the output.
cd "${BUILD_DIR:-$root/build}"
ctest --output-on-failure -j "$(nproc)" --timeout 600
