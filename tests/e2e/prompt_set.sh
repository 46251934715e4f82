#!/usr/bin/env bash
# The prompt generator on a working folder: a fresh folder gets every file
# of the set (files 0600, folders 0700); a second run copies nothing; files
# a user put there (one with other content, one empty) stay byte for byte; a
# generator cut off half-way leaves no file under a final name; an entry
# that cannot be made is named on the standard error while the others are
# made and copied. Args: path of deravud (unused), build dir. Skipped
# without espeak-ng or sox.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
for tool in espeak-ng sox flock; do
  command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {
  local name=$1
  shift
  if "$@" >"$tmp/out" 2>&1; then echo "ok   $name"; else
    echo "FAIL $name"
    tail -20 "$tmp/out"
    fail=1
  fi
}
make=$src/scripts/make-prompts.sh
cache=$build/prompts
entries=$(( $(grep -cv '^\(#\|$\)' "$src/scripts/prompts/en.txt") +
            $(grep -cv '^\(#\|$\)' "$src/scripts/prompts/signals.txt") ))

# A fresh folder, with two files of the user's own.
mkdir -p "$tmp/run/audio_en"
echo "my own welcome" >"$tmp/run/audio_en/aa_welcome_auto.wav"
: >"$tmp/run/audio_en/mb_and.wav"
cp -p "$tmp/run/audio_en/aa_welcome_auto.wav" "$tmp/own.wav"
check "the set is made and copied" bash "$make" "$cache" "$tmp/run"
count() { find "$tmp/run" -name '*.wav' | wc -l; }
check "every entry is in the folder ($entries)" test "$(count)" -eq "$entries"
check "the user's files are left as they were" \
  cmp "$tmp/own.wav" "$tmp/run/audio_en/aa_welcome_auto.wav"
check "the user's empty file stays empty" test ! -s "$tmp/run/audio_en/mb_and.wav"
check "files 0600, folders 0700" bash -c \
  "[ -z \"\$(find '$tmp/run' -name '*.wav' ! -perm 600 ! -name aa_welcome_auto.wav ! -name mb_and.wav)\" ] &&
   [ \"\$(stat -c %a '$tmp/run/audio_moh')\" = 700 ]"
find "$tmp/run" -type f -printf '%p %T@ %s\n' | sort >"$tmp/before"
start=$(date +%s.%N)
check "a second run" bash "$make" "$cache" "$tmp/run"
awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "second run: %.3f s\n", b - a }'
find "$tmp/run" -type f -printf '%p %T@ %s\n' | sort >"$tmp/after"
check "a second run changes nothing" cmp "$tmp/before" "$tmp/after"

# Cut off half-way: no file under a final name, neither in the cache nor in
# the folder.
setsid bash "$make" "$tmp/cut-cache" "$tmp/cut-run" >/dev/null 2>&1 &
maker=$!
sleep 2
kill -- -$maker 2>/dev/null
wait $maker 2>/dev/null
check "a cut-off run leaves no cache" test ! -e "$tmp/cut-cache"
check "a cut-off run leaves no prompt in the folder" \
  test -z "$(find "$tmp/cut-run" -name '*.wav' 2>/dev/null)"

# One entry that cannot be made: espeak-ng fails on one sentence.
mkdir -p "$tmp/bin"
cat >"$tmp/bin/espeak-ng" <<'SH'
#!/usr/bin/env bash
for a in "$@"; do [ "$a" = "Please hold." ] && exit 1; done
exec /usr/bin/espeak-ng "$@"
SH
chmod +x "$tmp/bin/espeak-ng"
PATH=$tmp/bin:$PATH bash "$make" "$tmp/bad-cache" "$tmp/bad-run" 2>"$tmp/bad.err"
check "the generator succeeds anyway" test $? -eq 0
check "the failed entry is named" grep -q "cannot make audio_en/pb_hold.wav" "$tmp/bad.err"
check "the others are copied" test \
  "$(find "$tmp/bad-run" -name '*.wav' | wc -l)" -eq $((entries - 1))
check "a failed set is made again at the next run" test ! -e "$tmp/bad-cache/.stamp"
exit $fail
