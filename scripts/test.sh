#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" packages-run.txt packages.txt
# Every C++ file as clang-format writes it.
bash "$root/scripts/check-format.sh"
# No include and no library link runs up or sideways in the layers of
# src/README.md, and the libraries link without cycles.
python3 "$root/scripts/check-layers.py" "$root"
# The hook tables of src/README.md match the hooks that cross upward in the
# code, and none of those defaults to null.
python3 "$root/scripts/check-hooks.py" "$root"
# No format string of str::format uses a conversion it lacks (64-bit
# values, precisions, pointers).
python3 "$root/scripts/check-format-strings.py" "$root"
bash "$root/scripts/build.sh" -DBUILD_TESTING=ON
# The whole tree built with clang as well (compiled only), beside the
# sanitizer stage.
clang_log=$(mktemp)
bash "$root/scripts/clang-build.sh" >"$clang_log" 2>&1 &
clang_pid=$!
# String and lock stress tests under AddressSanitizer and ThreadSanitizer.
bash "$root/scripts/sanitize-stress.sh"
clang_rc=0
wait "$clang_pid" || clang_rc=$?
cat "$clang_log"
rm -f "$clang_log"
[ "$clang_rc" -eq 0 ]
# The checks that read the wall clock, at the hours and dates that break
# them (a few minutes); a failure is reported after the suite.
any_hour_rc=0
bash "$root/scripts/any-hour.sh" "${BUILD_DIR:-$root/build}" || any_hour_rc=$?
# The whole suite last, so that its summary closes the output.
cd "${BUILD_DIR:-$root/build}"
suite_rc=0
# Half the cores: each end-to-end script runs a server, its peers and
# captures, so one job per core overloads the machine and turns timing
# checks into failures that a quiet run never shows.
jobs=$(($(nproc) / 2))
[ "$jobs" -ge 4 ] || jobs=4
ctest --output-on-failure -j "$jobs" --timeout 600 || suite_rc=$?
[ "$any_hour_rc" -eq 0 ] || echo "scripts/any-hour.sh failed (see above)"
[ "$any_hour_rc" -eq 0 ] && [ "$suite_rc" -eq 0 ]
