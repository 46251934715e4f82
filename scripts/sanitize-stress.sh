#!/usr/bin/env bash
# Builds the string and lock stress tests with AddressSanitizer and with
# ThreadSanitizer (only the sources they need, so it stays quick) into
# build-asan/ and build-tsan/, and runs them. The block allocator and the
# global operator new/delete stay in place under both sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sources=(src/foundation/str.cpp src/foundation/str_storage.cpp src/foundation/str_text.cpp
         src/foundation/mutex.cpp tests/foundation/str_stress_test.cpp)
for san in address thread; do
  dir="$root/build-${san:0:1}san"
  mkdir -p "$dir"
  # Rebuilt only when a source or a foundation header is newer.
  if [ ! -x "$dir/str_stress" ] || [ -n "$(cd "$root" && find "${sources[@]}" src/foundation/*.h -newer "$dir/str_stress")" ]; then
  (cd "$root" && g++ -std=c++20 -O1 -g -fsanitize=$san -fno-omit-frame-pointer -Isrc \
      "${sources[@]}" -o "$dir/str_stress" -lgtest -lgtest_main -pthread)
  fi
  echo "stress under ${san} sanitizer"
  DERAVUD_STRESS_ROUNDS=${DERAVUD_STRESS_ROUNDS:-5000} TSAN_OPTIONS="halt_on_error=1" \
      ASAN_OPTIONS="detect_leaks=0" "$dir/str_stress" --gtest_brief=1
done
