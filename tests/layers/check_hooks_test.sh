#!/usr/bin/env bash
# The hook check on a small tree: hooks filled from above and listed with
# their header and owners pass; an unlisted hook, a null default (a pointer,
# a struct member, an array element), a fill by an owner the row does not
# name, a listed name no header declares and a row with the wrong header are
# each refused with file and line, and so are a fill that the library's
# register function does not reach, a set_hooks() that is not the list of
# the register functions in the layers' order, and a test of a hook for
# null. A local of the same name in a file that does not see the header,
# and a read of a hook, are no fills.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-hooks.py
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
refused() {  # refused NAME PATTERN: the check fails and prints PATTERN
  if out=$(python3 "$check" "$dir"); then fail "$1 passed"; fi
  echo "$out" | grep -q -- "$2" || fail "$1: no '$2' in: $out"
}
passes() {
  out=$(python3 "$check" "$dir") || fail "$1 refused: $out"
}

mkdir -p "$dir/src/low" "$dir/src/high" "$dir/src/side" "$dir/src/process"
cat >"$dir/src/README.md.head" <<'MAP'
| Layer | Folders | What |
|---|---|---|
| 1 | `low` | below |
| 2a | `high` | above |
| 2b | `side` | above too |
| 3 | `process` | wiring |

| Hook (declared in) | Default | Set to (owner) |
|---|---|---|
| `low_hook` (low/hooks.h) | nothing | `high_handler` (high) |
| `low_entries` (low/hooks.h) | 0, empty | `high_count` (high), `high_name` (high, through process) |
| `low_routes` entries, through `set_low_route` (low/hooks.h) | nothing | `high_route` (high) |
MAP
cp "$dir/src/README.md.head" "$dir/src/README.md"
cat >"$dir/src/low/hooks.h" <<'H'
#pragma once
using low_callback = void (*)(int value);
extern void (*low_hook)(int value);
struct low_table {
  int (*count)();
  const char* (*name)();
};
extern low_table low_entries;
struct low_route {
  const char* name;
  low_callback handler;
};
extern low_route low_routes[2];
// Keeps the handler of a route.
void set_low_route(int index, low_callback handler);
// Calls the callback once, now: takes no slot.
void low_visit(low_callback visit);
H
cat >"$dir/src/low/hooks.cpp" <<'CPP'
#include "low/hooks.h"
namespace {
void nothing(int) {}
int no_count() { return 0; }
const char* no_name() { return ""; }
}  // namespace
void (*low_hook)(int value) = nothing;
low_table default_low_table() {
  low_table t;
  t.count = no_count;
  t.name = no_name;
  return t;
}
low_table low_entries = default_low_table();
low_route low_routes[2] = {
    {"first", nothing},
    {"second", nothing},
};
void set_low_route(int index, low_callback handler) {
  low_routes[index].handler = handler ? handler : nothing;
}
void low_visit(low_callback visit) { visit(1); }
CPP
cp "$dir/src/low/hooks.cpp" "$dir/src/low/hooks.good"
printf '#pragma once\nconst char* high_name();\n' >"$dir/src/high/names.h"
# A filler of the library above: it writes the members of what it is handed.
printf '#pragma once\n#include "low/hooks.h"\nvoid high_fill(low_table& t);\n' \
  >"$dir/src/high/fill.h"
cat >"$dir/src/high/fill.cpp" <<'CPP'
#include "high/names.h"
#include "low/hooks.h"
namespace {
void high_handler(int) {}
int high_count() { return 1; }
void high_route(int) {}
}  // namespace
void fill_high() {
  low_hook = high_handler;
  low_entries.count = high_count;
  set_low_route(0, high_route);
  low_visit(high_handler);
  if (low_entries.count() > 1) low_hook(2);
}
void high_fill(low_table& t) { t.count = high_count; }
void register_high() { fill_high(); }
CPP
cat >"$dir/src/process/wiring.cpp" <<'CPP'
#include "high/fill.h"
#include "high/names.h"
#include "low/hooks.h"
void wire() {
  low_entries.name = high_name;
  high_fill(low_entries);
}
void register_process() { wire(); }
CPP
cat >"$dir/src/process/hooks.cpp" <<'CPP'
void set_hooks() {
  register_high();
  register_process();
}
CPP
cp "$dir/src/process/hooks.cpp" "$dir/src/process/hooks.good"
# A local of a hook's name where the header is not seen.
printf 'int count(int low_hook) {\n  low_hook = 2;\n  return low_hook;\n}\n' \
  >"$dir/src/side/local.cpp"
passes "clean tree"
list=$(python3 "$check" --list "$dir")
for want in '^low_hook (pointer, low/hooks.h):' \
  '^  src/high/fill.cpp:9 fill_high -> high$' \
  '^  src/process/wiring.cpp:5 wire -> high$' \
  '^  src/process/wiring.cpp:6 wire -> high$' \
  '^set_low_route (register, low/hooks.h):'; do
  echo "$list" | grep -q -- "$want" || fail "list: no '$want' in: $list"
done
echo "$list" | grep -q 'low_visit\|high_fill \|side/local' &&
  fail "no fill listed: $list"

# A planted hook that a library above fills, in no row.
printf 'extern void (*low_other)();\n' >>"$dir/src/low/hooks.h"
printf 'void (*low_other)() = [] {};\n' >>"$dir/src/low/hooks.cpp"
printf 'void other() {}\nvoid fill_other() { low_other = other; }\n' \
  >"$dir/src/high/other.cpp"
printf '#include "low/hooks.h"\n' | cat - "$dir/src/high/other.cpp" >"$dir/x"
mv "$dir/x" "$dir/src/high/other.cpp"
refused "unlisted hook" '^src/low/hooks.h:18: `low_other` crosses upward (filled at src/high/other.cpp:3) and is in no hook table'
# Listed, it passes; in a row with the wrong header it is refused.
echo '| `low_other` (low/hooks.h) | nothing | `other` (high, `fill_other`) |' >>"$dir/src/README.md"
passes "listed hook"
sed -i 's|`low_other` (low/hooks.h)|`low_other` (low/other.h)|' "$dir/src/README.md"
refused "wrong header" '`low_other` is listed in low/other.h but declared in low/hooks.h'
cp "$dir/src/README.md.head" "$dir/src/README.md"
rm "$dir/src/high/other.cpp"

# Planted null defaults: the pointer, a member the maker leaves out, an
# array element's handler.
sed 's/= nothing;/= nullptr;/' "$dir/src/low/hooks.good" >"$dir/src/low/hooks.cpp"
refused "null pointer" '^src/low/hooks.cpp:7: `low_hook` defaults to null'
sed '/t.name = no_name;/d' "$dir/src/low/hooks.good" >"$dir/src/low/hooks.cpp"
refused "null member" '^src/low/hooks.cpp:13: `low_entries.name` defaults to null'
echo "$out" | grep -q 'low_entries.count' && fail "given member refused: $out"
sed 's/{"second", nothing}/{"second", nullptr}/' "$dir/src/low/hooks.good" \
  >"$dir/src/low/hooks.cpp"
refused "null element" '^src/low/hooks.cpp:15: `low_routes\[1\].handler` defaults to null'
sed 's/^void (\*low_hook)(int value) = nothing;/void (*low_hook)(int value);/' \
  "$dir/src/low/hooks.good" >"$dir/src/low/hooks.cpp"
refused "no value" '^src/low/hooks.cpp:7: `low_hook` defaults to null'
cp "$dir/src/low/hooks.good" "$dir/src/low/hooks.cpp"

# A fill by a library the row does not name.
printf '#include "low/hooks.h"\nvoid side_fill() { low_hook = [](int) {}; }\n' \
  >"$dir/src/side/fill.cpp"
refused "unnamed owner" '^src/side/fill.cpp:2: `low_hook` filled by side, not named as an owner in src/README.md:10'
rm "$dir/src/side/fill.cpp"

# A row naming what no header declares as a hook.
echo '| `gone_hook` (low/hooks.h) | nothing | `x` (high) |' >>"$dir/src/README.md"
refused "stale row" '^src/README.md:13: `gone_hook` is listed but no header declares it as a hook'
cp "$dir/src/README.md.head" "$dir/src/README.md"

# A fill outside the register function, unless its row names the function.
printf '#include "low/hooks.h"\nvoid late() { low_hook = [](int) {}; }\n' \
  >"$dir/src/high/late.cpp"
refused "fill not registered" '^src/high/late.cpp:2: `low_hook` filled in late, which register_high() does not reach'
sed -i 's/`high_handler` (high)/`high_handler` (high, later: `late`)/' \
  "$dir/src/README.md"
passes "named late fill"
cp "$dir/src/README.md.head" "$dir/src/README.md"
rm "$dir/src/high/late.cpp"

# set_hooks: a register function left out, out of order, or another
# statement; a register function outside its library's folder.
sed -i '/register_high();/d' "$dir/src/process/hooks.cpp"
refused "register left out" '^src/process/hooks.cpp:1: set_hooks() does not call register_high()'
printf 'void set_hooks() {\n  register_process();\n  register_high();\n}\n' \
  >"$dir/src/process/hooks.cpp"
refused "register order" 'set_hooks() calls register_process, register_high; the layers.* order is register_high, register_process'
sed 's/register_process();/register_process();\n  low_hook = nullptr;/' \
  "$dir/src/process/hooks.good" >"$dir/src/process/hooks.cpp"
refused "other statement" 'set_hooks() runs `low_hook = nullptr`; it only calls the register functions'
cp "$dir/src/process/hooks.good" "$dir/src/process/hooks.cpp"
printf 'void register_side() {}\n' >"$dir/src/high/stray.cpp"
refused "register elsewhere" '^src/high/stray.cpp:1: register_side() is defined outside src/side/'
rm "$dir/src/high/stray.cpp"

# A caller that tests a hook or a hook struct's member for null.
printf '#include "low/hooks.h"\nvoid call() {\n  if (low_hook) low_hook(1);\n}\n' \
  >"$dir/src/high/call.cpp"
refused "null test" '^src/high/call.cpp:3: `low_hook` tested for null'
printf '#include "low/hooks.h"\nint n() {\n  return low_entries.name != nullptr;\n}\n' \
  >"$dir/src/high/call.cpp"
refused "null member test" '^src/high/call.cpp:3: `low_entries` tested for null'
rm "$dir/src/high/call.cpp"
passes "restored tree"
echo "hook check fixture: ok"
