#!/usr/bin/env bash
# The format string check on a small tree: the conversions str::format
# knows pass (also in joined literals, after log_missing's first
# arguments, and in comments that name others); each one it lacks is
# refused with file and line.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-format-strings.py
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$dir/src/a"
cat >"$dir/src/a/ok.cpp" <<'CPP'
// str::format("%llu") in a comment is no call.
void f() {
  str a = str::format("%d %05d %u %c %s %S %x %h %H 100%% %3d", 1, 2);
  str b = str::format("joined %s "
                      "and %d", &x, 2);
  log_missing(log_sip, 8, "Hangup: Call %s not found", id);
  printf("%llu %p", v, p);  /* not str::format: left alone */
  str c = str::format(fmt_variable, 1);
  str d = str::format("ends in %");
}
CPP
out=$(python3 "$check" "$dir") || fail "supported conversions refused: $out"

for bad in '%lu' '%llu' '%lld' '%zu' '%jd' '%p' '%.2d' '%-5d' '%+d' '%*d' '%f' '%i' '%X' '%ld'; do
  printf 'void g() {\n  str t = str::format(\n      "x" "value %s", v);\n}\n' "$bad" >"$dir/src/a/bad.cpp"
  if out=$(python3 "$check" "$dir"); then fail "$bad passed"; fi
  echo "$out" | grep -q '^src/a/bad.cpp:2: "%' || fail "no file and line for $bad: $out"
done
printf 'void h() { log_errno(0, 1, "read %%llu", a, b); }\n' >"$dir/src/a/bad.cpp"
if out=$(python3 "$check" "$dir"); then fail "log_errno with %llu passed"; fi
echo "format string check: ok"
