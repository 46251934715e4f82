#!/usr/bin/env bash
# Builds the string and lock tests, the stress tests among them (the web
# pages' long-poll waits too), with AddressSanitizer and with ThreadSanitizer
# (only the sources they need, so it stays quick) into build-asan/ and
# build-tsan/, and runs them. The block
# allocator and the global operator new/delete stay in place under both
# sanitizers (free blocks are poisoned for AddressSanitizer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
sources=(src/foundation/str.cpp src/foundation/str_storage.cpp src/foundation/str_text.cpp
         src/foundation/mutex.cpp src/foundation/str_statistics.cpp tests/foundation/str_test.cpp tests/foundation/str_text_test.cpp
         tests/foundation/str_storage_test.cpp tests/foundation/mutex_test.cpp
         tests/foundation/str_stress_test.cpp
         src/foundation/clock.cpp src/foundation/run_locks.cpp src/provisioning/web_waits.cpp
         tests/provisioning/web_waits_stress_test.cpp)
pids=()
for san in address thread; do
  dir="$root/build-${san:0:1}san"
  mkdir -p "$dir/obj"
  # Each file is compiled again only when it or a foundation header is newer.
  for src in "${sources[@]}"; do
    obj="$dir/obj/$(echo "$src" | tr / _).o"
    if [ ! -f "$obj" ] || [ -n "$(find "$src" src/foundation/*.h src/provisioning/web_waits.h -newer "$obj")" ]; then
      g++ -std=c++20 -O1 -g -fsanitize=$san -fno-omit-frame-pointer -Isrc -c "$src" -o "$obj" &
      pids+=($!)
    fi
  done
done
for pid in "${pids[@]}"; do wait "$pid"; done
for san in address thread; do
  dir="$root/build-${san:0:1}san"
  g++ -fsanitize=$san "$dir"/obj/*.o -o "$dir/str_stress" -lgtest -lgtest_main -pthread
  echo "string and lock tests under the ${san} sanitizer"
  DERAVUD_STRESS_ROUNDS=${DERAVUD_STRESS_ROUNDS:-5000} TSAN_OPTIONS="halt_on_error=1" \
      ASAN_OPTIONS="detect_leaks=0" "$dir/str_stress" --gtest_brief=1
  # Rings move to smaller blocks only while one thread runs: once more in a
  # process that never started a thread.
  ASAN_OPTIONS="detect_leaks=0" "$dir/str_stress" --gtest_brief=1 --gtest_filter='StrCompress.*'
done
