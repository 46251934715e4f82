#!/usr/bin/env bash
# The layer check on a small tree: a downward include passes; an upward
# include, a same-layer include cycle, an include without its folder, an
# include of an unlisted folder, an angle-bracket include of the tree's own
# header, an include path with "..", an upward DEPS entry, a DEPS cycle and a
# target_link_libraries or add_dependencies line that links sideways, up or
# to itself are each refused with file and line; a knot row lets its own
# folders pass.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.py
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
refused() {  # refused NAME PATTERN: the check fails and prints PATTERN
  if out=$(python3 "$check" "$dir"); then fail "$1 passed"; fi
  echo "$out" | grep -q "$2" || fail "$1: no '$2' in: $out"
}

mkdir -p "$dir/src/low" "$dir/src/mid" "$dir/src/side" "$dir/src/high/sub" \
  "$dir/src/high/own" "$dir/src/knot_a" "$dir/src/knot_b"
cat >"$dir/src/README.md" <<'MAP'
| Layer | Folders | Uses |
|---|---|---|
| 1 | `low` | nothing |
| 2a | `mid`, `side`, `high/own` | low |
| 2b | `high` | low, mid, high/own |
| 3* | `knot_a`, `knot_b` | everything below, each other |
MAP
printf '#pragma once\n' >"$dir/src/low/a.h"
printf '#pragma once\n#include "low/a.h"\n' >"$dir/src/mid/m.h"
printf '#pragma once\n' >"$dir/src/side/s.h"
printf '#pragma once\n#include "low/a.h"\n#include "mid/m.h"\n' >"$dir/src/high/b.h"
printf '#include "high/b.h"\n#include "high/own/d.h"\n' >"$dir/src/high/sub/c.cpp"
printf '#include "low/a.h"\n#include "d.h"\n' >"$dir/src/high/own/d.cpp"
printf '#pragma once\n' >"$dir/src/high/own/d.h"
printf '#pragma once\n#include "knot_b/y.h"\n' >"$dir/src/knot_a/x.h"
printf '#pragma once\n#include "knot_a/x.h"\n#include "high/b.h"\n' >"$dir/src/knot_b/y.h"
cat >"$dir/CMakeLists.txt" <<'CMAKE'
deravud_library(low)
deravud_library(mid DEPS low)
deravud_library(side DEPS low)
deravud_library(high/own DEPS low)
deravud_library(high DEPS low mid high_own)
deravud_library(knot_a DEPS high knot_b)
deravud_library(knot_b DEPS knot_a)
CMAKE
out=$(python3 "$check" "$dir") || fail "clean tree refused: $out"
comps=$(python3 "$check" --components "$dir")
[ "$comps" = "2 libraries: knot_a knot_b" ] || fail "components: $comps"

# An upward include on line 3.
printf '#include <vector>\n\n#include "high/b.h"\n' >"$dir/src/low/a.cpp"
refused "upward include" '^src/low/a.cpp:3: include of "high/b.h": low (layer 1) may not use high (layer 2b)'
echo "$out" | grep -q 'high/sub' && fail "subfolder include refused: $out"
rm "$dir/src/low/a.cpp"

# A cycle inside one sub-layer: both of its includes are refused.
printf '#pragma once\n#include "side/s.h"\n' >"$dir/src/mid/m2.h"
printf '#pragma once\n#include "low/a.h"\n#include "mid/m2.h"\n' >"$dir/src/side/s.h"
refused "same-layer cycle" '^src/mid/m2.h:2: include of "side/s.h": mid (layer 2a) may not use side (layer 2a)'
echo "$out" | grep -q '^src/side/s.h:3: include of "mid/m2.h"' \
  || fail "other half of the cycle passed: $out"
comps=$(python3 "$check" --components "$dir")
echo "$comps" | grep -qx "2 libraries: mid side" || fail "cycle not shown: $comps"
rm "$dir/src/mid/m2.h"
printf '#pragma once\n' >"$dir/src/side/s.h"

# An include without its folder of another folder's header.
printf '#include "a.h"\n' >"$dir/src/mid/n.cpp"
refused "include without folder" '^src/mid/n.cpp:1: "a.h" without its folder'
rm "$dir/src/mid/n.cpp"

# An include of a folder outside the map, and a file in such a folder.
mkdir -p "$dir/src/stray"
printf '#pragma once\n' >"$dir/src/stray/e.h"
printf '#include "low/a.h"\n#include "stray/e.h"\n' >"$dir/src/high/f.cpp"
refused "unlisted folder" '^src/high/f.cpp:2: "stray/e.h" lies in no folder'
echo "$out" | grep -q '^src/stray/e.h:1: folder not in the layer map' \
  || fail "unlisted folder not named: $out"
rm -r "$dir/src/stray" "$dir/src/high/f.cpp"

# The tree's own header in angle brackets, on line 2; a system header in
# angle brackets passes.
printf '#include <vector>\n#include <high/b.h>\n' >"$dir/src/low/g.cpp"
refused "angle include" '^src/low/g.cpp:2: <high/b.h> is a header of src/'
rm "$dir/src/low/g.cpp"
printf '#include <string.h>\n#include <low/a.h>\n' >"$dir/src/high/g.cpp"
refused "downward angle include" '^src/high/g.cpp:2: <low/a.h> is a header of src/'
rm "$dir/src/high/g.cpp"

# A path that climbs, in either form of include.
for include in '"../low/a.h"' '"low/../low/a.h"' '<../../src/low/a.h>'; do
  printf '#include "low/a.h"\n#include %s\n' "$include" >"$dir/src/mid/h.cpp"
  refused "climbing include $include" '^src/mid/h.cpp:2: include path .* climbs with ".."'
done
rm "$dir/src/mid/h.cpp"

cp "$dir/CMakeLists.txt" "$dir/CMakeLists.good"
# Links outside deravud_library: down, to a system library and from a
# program pass; up, sideways and to itself are refused.
{
  cat "$dir/CMakeLists.good"
  echo 'target_link_libraries(high PUBLIC low Threads::Threads)'
  echo 'target_link_libraries(program PRIVATE high)'
  echo 'add_dependencies(mid low)'
} >"$dir/CMakeLists.txt"
out=$(python3 "$check" "$dir") || fail "downward links refused: $out"
for line in 'target_link_libraries(low PUBLIC mid)|low (layer 1) may not link mid' \
  'target_link_libraries(mid\n  PRIVATE side)|mid (layer 2a) may not link side' \
  'add_dependencies(high high)|high (layer 2b) may not link high' \
  'add_dependencies(low knot_a)|low (layer 1) may not link knot_a'; do
  { cat "$dir/CMakeLists.good"; printf '%b\n' "${line%%|*}"; } >"$dir/CMakeLists.txt"
  refused "link ${line%%|*}" "^CMakeLists.txt:8: .*: ${line#*|}"
done
{ cat "$dir/CMakeLists.good"; echo 'target_link_libraries(knot_a PUBLIC knot_b)'; } \
  >"$dir/CMakeLists.txt"
out=$(python3 "$check" "$dir") || fail "link inside a knot refused: $out"
# A library that links one above it.
printf 'deravud_library(high)\n\nderavud_library(low DEPS\n  high)\n' >"$dir/CMakeLists.txt"
refused "upward DEPS" '^CMakeLists.txt:3: low (layer 1) may not link high'

# A DEPS cycle: each library of it is named on its line.
sed -e 's/^deravud_library(low)$/deravud_library(low DEPS mid)/' \
  "$dir/CMakeLists.good" >"$dir/CMakeLists.txt"
refused "DEPS cycle" '^CMakeLists.txt:1: low is in a DEPS cycle: low -> mid'
echo "$out" | grep -q '^CMakeLists.txt:2: mid is in a DEPS cycle' \
  || fail "other library of the cycle not named: $out"
echo "layer check fixture: ok"
