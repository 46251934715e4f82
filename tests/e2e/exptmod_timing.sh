#!/usr/bin/env bash
# The fixed-window exponentiation of the private RSA operation does the same
# work whatever its exponent and base: under callgrind, one exponentiation
# with a light and a heavy exponent of equal length, and with two bases,
# executes the same number of instructions.
# Usage: exptmod_timing.sh <deravud binary> <build dir>
set -u
build=$2
tool=$build/exptmod_once
command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/packages.txt)"; exit 1; }
[ -x "$tool" ] || { echo "missing $tool"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out.$1.$2" \
    "$tool" "$1" "$2" >/dev/null 2>"$work/log.$1.$2" || { cat "$work/log.$1.$2"; echo "run $1 $2 failed"; exit 1; }
  # Instructions inside bigint_exptmod_fixed and what it calls.
  callgrind_annotate --inclusive=yes "$work/out.$1.$2" 2>/dev/null |
    grep -m1 'bigint_exptmod_fixed' | awk '{gsub(",", "", $1); print $1}'
}

light1=$(count light 1)
heavy1=$(count heavy 1)
light2=$(count light 2)
heavy2=$(count heavy 2)
echo "instructions: light/base1 $light1 heavy/base1 $heavy1 light/base2 $light2 heavy/base2 $heavy2"
fail=0
[ -n "$light1" ] && [ -n "$heavy1" ] || { echo "no count read"; exit 1; }
# One Montgomery product of this size takes some 30,000 instructions: a
# difference of a few instructions (the bit count of the operands' top
# digits, the reduction of the base into the modulus before any secret is
# touched) is allowed, a skipped or added product is not.
within() {
  local d=$(( $1 > $2 ? $1 - $2 : $2 - $1 ))
  [ "$d" -le "$3" ]
}
within "$light1" "$heavy1" 100 || { echo "FAIL: the exponent's weight changes the work"; fail=1; }
within "$light2" "$heavy2" 100 || { echo "FAIL: the exponent's weight changes the work (base 2)"; fail=1; }
within "$light1" "$light2" 2000 || { echo "FAIL: the base changes the work"; fail=1; }
[ $fail = 0 ] && echo "ok"
exit $fail
