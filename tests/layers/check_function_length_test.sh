#!/usr/bin/env bash
# The function length check on a small tree: functions of 150 lines pass,
# one of 151 lines is refused with file and line, and braces in comments,
# strings, initializer lists and class bodies do not confuse it.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-function-length.py
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$dir/src/a"

# A function whose body (braces included) spans $2 lines.
body() {
  echo "$1 {"
  for ((k = 2; k < $2; ++k)); do echo "  x += 1;  // }"; done
  echo "}"
}
{
  echo 'namespace {'
  echo 'const char* text = "{{{";'
  echo 'struct s { int v[2] = {1, 2}; };'
  body 'int short_one(int x)' 150
  echo '}  // namespace'
  echo 'class k {'
  echo ' public:'
  echo '  k() : m_{1} {}'
  body '  int inline_one(int x) const' 150
  echo '  int m_;'
  echo '};'
  body 'k::k(int x) : m_{x}, n_(x)' 150
} >"$dir/src/a/ok.cpp"
out=$(python3 "$check" "$dir") || fail "functions of 150 lines refused: $out"

{
  echo '#include "a/ok.h"'
  body 'int long_one(int x)' 151
} >"$dir/src/a/long.cpp"
if out=$(python3 "$check" "$dir"); then fail "function of 151 lines passed"; fi
echo "$out" | grep -q '^src/a/long.cpp:2: function of 151 lines' \
  || fail "no file and line for the long function: $out"
[ "$(echo "$out" | wc -l)" -eq 1 ] || fail "more than the long function: $out"

{
  echo 'class k {'
  body '  void inline_long()' 151
  echo '};'
} >"$dir/src/a/long.cpp"
if out=$(python3 "$check" "$dir"); then fail "long inline member passed"; fi
echo "$out" | grep -q '^src/a/long.cpp:2:' || fail "inline member: $out"
body 'k::k(int x) : m_{x}, n_(x)' 151 >"$dir/src/a/long.cpp"
if out=$(python3 "$check" "$dir"); then fail "long constructor passed"; fi
echo "$out" | grep -q '^src/a/long.cpp:1:' || fail "constructor: $out"
echo "function length check: ok"
