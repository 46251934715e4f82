#!/usr/bin/env bash
# The cost of CSTA call control: MakeCall + ClearCall pairs per second from
# a Python client over one keep-alive connection, each pair ringing 201's
# SIPp phone and ending with CANCEL, side by side with the same number of
# calls that 202's SIPp places to 201 directly through the server and
# cancels on the 183. Both run one call at a time. Passes on correctness:
# every CSTA answer exact, 201's phone sees every call rung and cancelled
# (its SIPp ends after that many), no call left. In a network namespace of
# its own. Args: path of deravud, calls per run (default 200), runs
# (default 3).
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
calls=${2:-200}
runs=${3:-3}
if [ -z "${IN_CSTA_NS:-}" ]; then
  IN_CSTA_NS=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
scen=$src/tests/e2e/sipp
server_log_level=1
. "$src/tests/e2e/lib/pbx.sh"
trap 'kill $(jobs -p) 2>/dev/null; stop; wait 2>/dev/null; [ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"' EXIT
web=18097

bash "$src/scripts/first-extensions.sh" "$run"
first_start
set_column domains 1 camp_enabled false
for row in 1 2; do set_column extensions $row mb_enable false; done
"$deravud" --no-daemon --dir "$run" --http-port $web --https-port 0 \
  --log "$server_log_level" >>"$tmp/deravud.log" 2>&1 &
server=$!
pids="$pids $server"
wait_udp_port 5060
pass201=$(extension_password 201)
pass202=$(extension_password 202)
check "201 registers" sipp_register 201 "$pass201" 6220
[ "$fail" = 0 ] || exit 1
sed -e '/<pause milliseconds="1000"\/>/d' -e "s|@USER@|202|g" -e "s|@PASS@|$pass202|g" \
  "$scen/call_cancelled.xml" >"$tmp/uac.xml"
printf 'SEQUENTIAL\n202;201\n' >"$tmp/uac.csv"

# phone: 201's SIPp rings and is cancelled N times, then ends.
phone() {
  (cd "$tmp" && exec timeout 600 sipp -sf "$scen/phone_rings.xml" -i 127.0.0.1 -p 6220 -mp 7220 \
    -m "$1" -nostdin -trace_err -error_file phone.err >/dev/null 2>&1) &
  phone_pid=$!
  wait_udp_port 6220
}
csta_pairs() {
  python3 - "$web" "$1" <<'PY'
import re, sys, time
import requests
port, n = int(sys.argv[1]), int(sys.argv[2])
url = "http://127.0.0.1:%d/" % port
ns = ('xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
      'xmlns:csta="http://www.ecma-international.org/standards/ecma-323/csta/ed4"')
def env(body):
    return ('<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope %s><SOAP-ENV:Body>%s'
            '</SOAP-ENV:Body></SOAP-ENV:Envelope>' % (ns, body)).encode()
make = env("<csta:MakeCall><csta:callingDevice>201</csta:callingDevice>"
           "<csta:calledDirectoryNumber>202</csta:calledDirectoryNumber></csta:MakeCall>")
cleared = b"<csta:ClearCallResponse></csta:ClearCallResponse>"
s = requests.Session()
h = {"Content-Type": "text/xml"}
t = time.monotonic()
for _ in range(n):
    r = s.post(url, data=make, headers=h, timeout=30)
    m = re.search(rb"<csta:callID>([^<]+)</csta:callID><csta:deviceID>201@localhost<", r.content)
    assert r.status_code == 200 and m, r.content
    r = s.post(url, data=env("<csta:ClearCall><csta:callToBeCleared>%s</csta:callToBeCleared>"
                             "</csta:ClearCall>" % m.group(1).decode()), headers=h, timeout=30)
    assert r.status_code == 200 and cleared in r.content, r.content
print("%.1f" % (n / (time.monotonic() - t)))
PY
}
sipp_direct() {
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$tmp" && timeout 600 sipp -sf uac.xml -inf uac.csv -i 127.0.0.1 -p 6230 -mp 7230 \
    -m "$1" -l 1 -r 1000 -auth_uri 201@localhost -nostdin -trace_err -error_file uac.err 127.0.0.1:5060 >/dev/null 2>&1) ||
    { grep -m1 -B2 -A12 "unexpected\|Aborting" "$tmp/uac.err" >&2; return 1; }
  t1=$(date +%s.%N)
  python3 -c "print('%.1f' % ($1 / ($t1 - $t0)))"
}
for i in $(seq "$runs"); do
  phone "$calls"
  rate=$(csta_pairs "$calls") || { echo "CSTA run $i failed"; exit 1; }
  wait "$phone_pid" || { echo "201's phone missed calls (CSTA run $i)"; exit 1; }
  phone "$calls"
  direct=$(sipp_direct "$calls") || { echo "SIPp run $i failed"; exit 1; }
  wait "$phone_pid" || { echo "201's phone missed calls (SIPp run $i)"; exit 1; }
  echo "run $i: CSTA pairs/s $rate, SIPp calls/s $direct"
done
