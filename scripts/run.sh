#!/usr/bin/env bash
# Installs what building and running the server needs, builds the server alone
# (no tests, tools or benchmarks) and runs it in the foreground. A fresh run/
# folder first gets the extensions 201 and 202 (scripts/first-extensions.sh:
# their passwords are in run/extensions.txt); every prompt, tone and music
# file it lacks is copied in from the generated prompt set
# (scripts/make-prompts.sh, made once under the build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" packages-run.txt
DERAVUD_TARGET=deravud bash "$root/scripts/build.sh" -DBUILD_TESTING=OFF
bash "$root/scripts/first-extensions.sh" "$root/run"
bash "$root/scripts/make-prompts.sh" "${BUILD_DIR:-$root/build}/prompts" "$root/run"
exec "${BUILD_DIR:-$root/build}/deravud" --no-daemon --dir "$root/run" "$@"
