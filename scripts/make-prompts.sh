#!/usr/bin/env bash
# Makes the prompt set of a fresh installation and copies it into a working
# folder: make-prompts.sh CACHE [FOLDER].
# - CACHE (a folder under the build folder) gets every file of
#   prompts/en.txt (spoken by espeak-ng, voice en-us, in audio_en/) and of
#   prompts/signals.txt (made by sox), as 8000-Hz mono 16-bit PCM WAV. It is
#   made again only when a list or this script changed; it is built in a
#   temporary folder and moved into place whole, so a run cut off leaves no
#   file under a final name.
# - FOLDER, when given, gets every file of the cache that it does not have;
#   a file that exists there (whatever its content or size) is never
#   touched. Files are copied to a temporary name and renamed into place;
#   files 0600, folders 0700.
# An entry that cannot be made is named on the standard error; the others
# are still made and copied, and the exit status stays 0.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?usage: make-prompts.sh CACHE [FOLDER]}
folder=${2:-}
lists=("$here/prompts/en.txt" "$here/prompts/signals.txt" "$here/make-prompts.sh")
umask 077

stamp=$(cat "${lists[@]}" | sha256sum | cut -d' ' -f1)

# Speaks one sentence into a WAV file, levelled like every other prompt.
speak() {
  local out=$1 text=$2 raw
  raw=$(mktemp "$work/raw.XXXXXX.wav") || return 1
  espeak-ng -v en-us -s 155 -w "$raw" -- "$text" 2>/dev/null &&
    sox -R -D -V1 "$raw" -r 8000 -c 1 -b 16 -e signed-integer "$out" \
      highpass 120 norm -4 2>/dev/null
  local rc=$?
  rm -f "$raw"
  return $rc
}

# Makes one signal from its sox effects; parts joined by " + " are made one
# by one and joined.
signal() {
  local out=$1 effects=$2 parts=() k=0 part
  while [ -n "$effects" ]; do
    part=${effects%% + *}
    if [ "$part" = "$effects" ]; then effects=""; else effects=${effects#* + }; fi
    k=$((k + 1))
    # shellcheck disable=SC2086
    sox -R -D -V1 -n -r 8000 -c 1 -b 16 -e signed-integer \
      "$work/part$k.wav" $part 2>/dev/null || return 1
    parts+=("$work/part$k.wav")
  done
  sox -R -D -V1 "${parts[@]}" "$out" 2>/dev/null
  local rc=$?
  rm -f "${parts[@]}"
  return $rc
}

make_cache() {
  local failed=0 name text path effects
  work=$(mktemp -d "$cache.tmp.XXXXXX") || return 1
  mkdir -p "$work/set/audio_en" "$work/set/audio_moh"
  while IFS=$'\t' read -r name text; do
    case $name in '' | '#'*) continue ;; esac
    if ! speak "$work/set/audio_en/$name.wav" "$text"; then
      echo "make-prompts: cannot make audio_en/$name.wav" >&2
      rm -f "$work/set/audio_en/$name.wav"
      failed=1
    fi
  done <"$here/prompts/en.txt"
  while IFS=$'\t' read -r path effects; do
    case $path in '' | '#'*) continue ;; esac
    mkdir -p "$work/set/$(dirname "$path")"
    if ! signal "$work/set/$path" "$effects"; then
      echo "make-prompts: cannot make $path" >&2
      rm -f "$work/set/$path"
      failed=1
    fi
  done <"$here/prompts/signals.txt"
  [ "$failed" = 0 ] && echo "$stamp" >"$work/set/.stamp"
  rm -rf "$cache"
  mv "$work/set" "$cache"
  rm -rf "$work"
}

# One generator at a time per cache (tests share it).
mkdir -p "$(dirname "$cache")"
exec 9>"$cache.lock"
flock 9
# A previous run cut off leaves its temporary folders.
rm -rf "$cache".tmp.* 2>/dev/null
if [ "$(cat "$cache/.stamp" 2>/dev/null)" != "$stamp" ]; then
  make_cache || echo "make-prompts: cannot make the prompt set in $cache" >&2
fi

[ -n "$folder" ] || exit 0
[ -d "$cache" ] || exit 0
(cd "$cache" && find . -type f -name '*.wav' | sort) | while read -r rel; do
  rel=${rel#./}
  dest="$folder/$rel"
  [ -e "$dest" ] || [ -L "$dest" ] && continue
  dir=$(dirname "$dest")
  [ -d "$dir" ] || mkdir -p -m 0700 "$dir" || continue
  # The temporary name is one the server's start-up removes when left over.
  tmp=$(mktemp "$dest.tmpXXXXXX") || continue
  if cp "$cache/$rel" "$tmp" && chmod 0600 "$tmp" && [ ! -e "$dest" ]; then
    mv -f "$tmp" "$dest"
  else
    rm -f "$tmp"
  fi
done
exit 0
