#!/usr/bin/env bash
# Load of the blind transfer: the real server on a folder made by
# scripts/first-extensions.sh with 203 added (no mailboxes, no callback
# offer), 202 and 203 registered from looping SIPp phones: 201's SIPp calls
# 202 with digest at each rate, 500 ms after the answer refers it to 203
# and takes the NOTIFYs and the BYE; 203 answers at once and hangs up after
# 1 s, 202 answers at once and waits for the server's BYE. Prints per rate
# the calls made, succeeded and failed on each side, and the p50 and p99
# time from the REFER to 203's 200 (each REFER paired with the first
# answer of 203 after it not yet taken: the REFERs go 20 ms or more apart
# and a transfer takes a few ms), and the retransmissions of each side.
# In a network namespace of its own.
# Args: path of deravud, seconds per rate (default 30), rates (default
# "10 25 50").
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
seconds=${2:-30}
rates=${3:-10 25 50}
if [ -z "${IN_TRANSFER_NS:-}" ]; then
  IN_TRANSFER_NS=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
scen=$src/tests/e2e/sipp
server_log_level=1
. "$src/tests/e2e/lib/pbx.sh"
trap 'kill $(jobs -p) 2>/dev/null; stop; wait 2>/dev/null; [ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null

bash "$src/scripts/first-extensions.sh" "$run"
first_start
secret=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
add_row extensions 3 "<password>$secret</password>"
add_row users 3 "<alias>3</alias><domain>1</domain><id>3</id><type>extensions</type>"
add_row user_alias 3 "<display>203</display><domain>1</domain><name>203</name><user>3</user>"
echo "203 $secret" >>"$run/extensions.txt"
set_column domains 1 camp_enabled false
for row in 1 2 3; do set_column extensions $row mb_enable false; done
check "start" start
pass201=$(extension_password 201)
check "202 registers" sipp_register 202 "$(extension_password 202)" 6220
check "203 registers" sipp_register 203 "$secret" 6230
[ "$fail" = 0 ] || exit 1
sed -e "s|@TALK@|1000|g" "$here/transfer_target_uas.xml" >"$tmp/target.xml"
sed -e "s|@USER@|201|g" -e "s|@PASS@|$pass201|g" -e "s|@TALK@|500|g" \
  -e "s|@REFERTO@|<sip:203@localhost>|g" \
  -e 's|^From: <sip:\[field0\]@localhost>|From: "c[call_number]" <sip:[field0]@localhost>|' \
  "$scen/call_transfer.xml" >"$tmp/uac.xml"
printf 'SEQUENTIAL\n201;202\n' >"$tmp/uac.csv"
for rate in $rates; do
  calls=$((rate * seconds))
  rm -f "$tmp"/*.msg
  (cd "$tmp" && exec sipp -sf "$here/extension_call_uas.xml" -i 127.0.0.1 -p 6220 -mp 7220 \
    -nostdin -trace_stat -stf "b_$rate.csv" >/dev/null 2>&1) &
  b=$!
  (cd "$tmp" && exec sipp -sf target.xml -i 127.0.0.1 -p 6230 -mp 7230 -nostdin \
    -trace_msg -message_file "c_$rate.msg" -trace_stat -stf "c_$rate.csv" >/dev/null 2>&1) &
  c=$!
  wait_udp_port 6220 && wait_udp_port 6230
  (cd "$tmp" && timeout $((seconds + 60)) sipp -sf uac.xml -inf uac.csv 127.0.0.1:5060 \
    -i 127.0.0.1 -p 6210 -mp 7210 -r "$rate" -m "$calls" -nostdin \
    -auth_uri 202@localhost -timeout $((seconds + 50)) -trace_stat -stf "a_$rate.csv" \
    -trace_msg -message_file "a_$rate.msg" -trace_err -error_file "err_$rate.log" \
    >/dev/null 2>&1)
  sleep 3
  kill -USR1 $b $c 2>/dev/null
  sleep 1
  kill $b $c 2>/dev/null
  wait $b $c 2>/dev/null
  stat() {  # stat FILE COLUMN: the last line's value
    local header last
    header=$(head -n 1 "$1") last=$(tail -n 1 "$1")
    echo "$last" | cut -d';' -f"$(echo "$header" | tr ';' '\n' | grep -nF -x -- "$2" | cut -d: -f1)"
  }
  latency=$(python3 - "$tmp/a_$rate.msg" "$tmp/c_$rate.msg" <<'PY'
import datetime, re, sys
def times(path, first_line):
    out = []
    for block in re.split(r"\n(?=-{20,})", open(path, errors="replace").read()):
        m = re.search(r"(\d{4}-\d\d-\d\d)\s+(\d\d:\d\d:\d\d\.\d+)", block)
        if m and "message sent" in block and re.search(first_line, block, re.M):
            out.append(datetime.datetime.fromisoformat(m[1] + " " + m[2]).timestamp())
    return sorted(out)
refers = times(sys.argv[1], r"^REFER ")
answers = times(sys.argv[2], r"^SIP/2.0 200 .*\n(?:.*\n)*?CSeq: \d+ INVITE")
d, i = [], 0
for r in refers:  # each REFER with the first answer after it not yet taken
    while i < len(answers) and answers[i] < r:
        i += 1
    if i < len(answers):
        d.append((answers[i] - r) * 1000)
        i += 1
d.sort()
if len(d) != len(refers) or not d:
    print("? (%d REFERs, %d answers)" % (len(refers), len(answers)))
else:
    print("p50 %.1f ms p99 %.1f ms" % (d[len(d) // 2], d[min(len(d) - 1, int(len(d) * 0.99))]))
PY
)
  echo "rate $rate/s: 201 calls $(stat "$tmp/a_$rate.csv" TotalCallCreated)" \
    "ok $(stat "$tmp/a_$rate.csv" 'SuccessfulCall(C)') failed $(stat "$tmp/a_$rate.csv" 'FailedCall(C)');" \
    "203 ok $(stat "$tmp/c_$rate.csv" 'SuccessfulCall(C)') failed $(stat "$tmp/c_$rate.csv" 'FailedCall(C)');" \
    "202 failed $(stat "$tmp/b_$rate.csv" 'FailedCall(C)');" \
    "retransmissions $(stat "$tmp/a_$rate.csv" 'Retransmissions(C)')/$(stat "$tmp/c_$rate.csv" 'Retransmissions(C)')/$(stat "$tmp/b_$rate.csv" 'Retransmissions(C)');" \
    "REFER to 203's 200: $latency"
  sleep 3
done
