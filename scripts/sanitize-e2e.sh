#!/usr/bin/env bash
# The server itself under AddressSanitizer and UndefinedBehaviorSanitizer
# through the end-to-end scripts of the call road, voicemail and the web:
# builds deravud into build-asan/ (the other programs and fixtures come
# from the normal build, BUILD_DIR or build/), runs each script with the
# sanitized server and collects what the sanitizers report. Not part of
# the suite (a sanitized build takes long); its last result goes into the
# notes. Exit status: 0 when every script passed and nothing was reported.
# Args: [SCRIPT...] (default: the list below).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
asan=$root/build-asan
scripts=("$@")
[ ${#scripts[@]} -gt 0 ] || scripts=(extension_call outside_calls
  incoming_call transfer call_services voicemail mail web_server web_pages
  web_slow_connections password_guessing)
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DDERAVUD_SANITIZE=address,undefined >/dev/null || exit 1
cmake --build "$asan" -j"${JOBS:-6}" --target deravud >/dev/null || exit 1
reports=$(mktemp -d)
# Reports go to files named by process; the server keeps running after a
# UBSan finding so that one script shows them all. Leaks are reported at
# the end of each server.
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
failed=0
for name in "${scripts[@]}"; do
  script=$root/tests/e2e/$name.sh
  if timeout 900 bash "$script" "$asan/deravud" "$build" >"$reports/$name.out" 2>&1; then
    echo "passed $name"
  else
    echo "FAILED $name (tail of its output:)"
    tail -15 "$reports/$name.out"
    failed=1
  fi
done
found=0
for f in "$reports"/asan.* "$reports"/ubsan.*; do
  [ -e "$f" ] || continue
  found=1
  echo "---- $(basename "$f")"
  head -60 "$f"
done
[ $found -eq 0 ] && echo "no sanitizer report"
echo "outputs and reports kept in $reports"
[ $failed -eq 0 ] && [ $found -eq 0 ]
