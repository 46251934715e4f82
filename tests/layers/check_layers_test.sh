#!/usr/bin/env bash
# The layer check on a small tree: a downward include passes; an upward
# include, an include of an unlisted folder and an upward DEPS entry are each
# refused with file and line.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.py
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$dir/src/low" "$dir/src/high/sub" "$dir/src/high/own"
cat >"$dir/src/README.md" <<'MAP'
| Layer | Folders | Uses |
|---|---|---|
| 1 | `low` | nothing |
| 2 | `high`, `high/own` | low |
MAP
printf '#pragma once\n' >"$dir/src/low/a.h"
printf '#pragma once\n#include "low/a.h"\n' >"$dir/src/high/b.h"
printf '#include "high/b.h"\n#include "low/a.h"\n' >"$dir/src/high/sub/c.cpp"
printf '#include "high/b.h"\n' >"$dir/src/high/own/d.cpp"
printf 'deravud_library(low)\nderavud_library(high DEPS low)\n' >"$dir/CMakeLists.txt"
out=$(python3 "$check" "$dir") || fail "clean tree refused: $out"

# An upward include on line 3.
printf '#include <vector>\n\n#include "high/b.h"\n' >"$dir/src/low/a.cpp"
if out=$(python3 "$check" "$dir"); then fail "upward include passed"; fi
echo "$out" | grep -q '^src/low/a.cpp:3: upward include of "high/b.h"' \
  || fail "no file and line for the upward include: $out"
echo "$out" | grep -q 'high/sub' && fail "subfolder include refused: $out"
rm "$dir/src/low/a.cpp"

# An include of a folder outside the map, and a file in such a folder.
mkdir -p "$dir/src/stray"
printf '#pragma once\n' >"$dir/src/stray/e.h"
printf '#include "low/a.h"\n#include "stray/e.h"\n' >"$dir/src/high/f.cpp"
if out=$(python3 "$check" "$dir"); then fail "unlisted folder passed"; fi
echo "$out" | grep -q '^src/high/f.cpp:2: "stray/e.h" lies in no folder' \
  || fail "no file and line for the unlisted include: $out"
echo "$out" | grep -q '^src/stray/e.h:1: folder not in the layer map' \
  || fail "unlisted folder not named: $out"
rm -r "$dir/src/stray" "$dir/src/high/f.cpp"

# A library that links one above it.
printf 'deravud_library(high)\n\nderavud_library(low DEPS\n  high)\n' >"$dir/CMakeLists.txt"
if out=$(python3 "$check" "$dir"); then fail "upward DEPS passed"; fi
echo "$out" | grep -q '^CMakeLists.txt:3: low (layer 1) may not link high' \
  || fail "no line for the upward DEPS: $out"
echo "layer check fixture: ok"
