#!/usr/bin/env bash
# SRTP against libsrtp2 on real sockets: srtpprobe keys two bridged call
# ports as negotiated TLS legs have them and plays their far ends with
# libsrtp2 (protect and unprotect, srtp_update), for both tagged suites:
# libsrtp2's stream through our port (wrap, reordering, duplicates), what
# our port relays and plays, the same drop decisions for one arrival
# sequence, re-keying on either side, SRTP PCMU to plain PCMA (tone SNR)
# and pass-through between two legs on different keys. Each run is in a
# network namespace of its own. Args: path of deravud (unused), build dir.
# Skipped without unshare rights.
set -u
build=$(cd "$2" && pwd)
probe=$build/srtpprobe
if unshare -n true 2>/dev/null; then
  ns="unshare -n"
elif unshare -rn true 2>/dev/null; then
  ns="unshare -rn"
else
  echo "SKIP: no network namespaces here"
  exit 0
fi
fail=0
for suite in AES_CM_128_HMAC_SHA1_80 AES_CM_128_HMAC_SHA1_32; do
  for run in "inbound plain" "inbound keyed" outbound agree rekey transcode keyed_pair; do
    set -- $run
    echo "== $1 $suite ${2:-}"
    timeout 60 $ns bash -c 'ip link set lo up && exec "$@"' probe \
      "$probe" "$1" "$suite" ${2:+"$2"} || { echo "FAIL: $1 $suite ${2:-}"; fail=1; }
  done
done
exit $fail
