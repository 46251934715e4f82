#!/usr/bin/env bash
# Responses re-sent by the server side over UDP until the peer acknowledges
# them: a 200 to an INVITE until its ACK, a reliable 183 until its PRACK.
# sipprobe answer responds; a python client logs every arrival.
# Args: path of deravud (unused), build dir. Takes about 15 s.
set -u
build=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${IN_TRANSACTION_NS:-}" ]; then
  if ! unshare -n true 2>/dev/null; then
    echo "SKIP: no network namespaces here"
    exit 0
  fi
  IN_TRANSACTION_NS=1 exec timeout 60 unshare -n -- bash "$0" "$@"
fi
probe=$build/sipprobe
uac=$here/transactions/sip_uac.py
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail=0
expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2] got [$3]"
    fail=1
  fi
}
# The arrival times of the responses whose status line has the code, to
# 0.001 s, counted from the first.
times() {
  awk -v code="$2" '$2 == "SIP/2.0" && $3 == code && $0 !~ /PRACK/ { if (!n) t0 = $1; printf "%s%.3f", (n++ ? " " : ""), $1 - t0 } END { print "" }' "$1"
}
# expect_times NAME EXPECTED ACTUAL: as many times, each at most 0.05 s early
# and 0.3 s late (the timers run on a machine shared with other work).
expect_times() {
  if ! awk -v e="$2" -v a="$3" 'BEGIN {
      ne = split(e, x, " "); na = split(a, y, " ")
      if (ne != na) exit 1
      for (i = 1; i <= ne; i++) if (y[i] < x[i] - 0.05 || y[i] > x[i] + 0.3) exit 1
    }'; then
    echo "FAIL $1: expected [$2] got [$3]"
    fail=1
  fi
}

ip link set lo up
"$probe" answer --sip-port 5601 --code 200 --seconds 16 >"$tmp/ok.out" 2>&1 &
pids+=($!)
"$probe" answer --sip-port 5602 --code 183 --seconds 16 >"$tmp/rel.out" 2>&1 &
pids+=($!)
for port in 5601 5602; do
  for _ in $(seq 100); do
    [ -n "$(ss -H -lnu "sport = :$port")" ] && break
    sleep 0.1
  done
done
python3 "$uac" 5601 "$tmp/ok.log" --ack-after 8.3 --stop-after 14 &
uac1=$!
python3 "$uac" 5602 "$tmp/rel.log" --ack-after 8.3 --prack --stop-after 14 &
uac2=$!
pids+=($uac1 $uac2)
wait $uac1 $uac2

# 0, then 0.5, 1, 2, 4, 4 s apart; nothing after the ACK at 8.3 s.
expect_times ok.times "0.0 0.5 1.5 3.5 7.5" "$(times "$tmp/ok.log" 200)"
# 0, then 0.5, 1, 2, 4 s apart; nothing after the PRACK at 8.3 s.
expect_times reliable.times "0.0 0.5 1.5 3.5 7.5" "$(times "$tmp/rel.log" 183)"
expect reliable.prack "prack answer-check@uac 1 41 INVITE" "$(grep '^prack' "$tmp/rel.out")"
if [ $fail -ne 0 ]; then
  for f in "$tmp"/*; do echo "== $f"; head -c 2000 "$f"; echo; done
fi
exit $fail
