# Helpers of the REGISTER road checks. Source it after setting tmp (a
# scratch directory), scen (the SIPp scenario folder) and fail=0.

# check NAME COMMAND...: runs the command; prints "ok" or "FAIL" with the
# tail of its output and sets fail=1.
check() {
  local name=$1
  shift
  if "$@" >"$tmp/out" 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    tail -30 "$tmp/out"
    fail=1
  fi
}

# sipp_run NAME SCENARIO PORT FIELDS [more sipp options]: one call of the
# scenario (in $scen, or a path) from 127.0.0.1:PORT to 127.0.0.1:$sip_port
# (default 5060) with FIELDS as the one line of its injection file; @USER@
# and @PASS@ in the scenario become the first two fields (SIPp takes no
# keyword inside [authentication]). The messages go to $tmp/NAME.msg.
sipp_run() {
  local name=$1 scenario=$2 port=$3 fields=$4
  shift 4
  [ -f "$scenario" ] || scenario=$scen/$scenario
  printf 'SEQUENTIAL\n%s\n' "$fields" >"$tmp/$name.csv"
  local user=${fields%%;*} rest=${fields#*;}
  sed -e "s|@USER@|$user|g" -e "s|@PASS@|${rest%%;*}|g" "$scenario" \
    >"$tmp/$name.xml"
  (cd "$tmp" && timeout 20 sipp -sf "$tmp/$name.xml" -inf "$tmp/$name.csv" \
    -t u1 -m 1 -i 127.0.0.1 -p "$port" "127.0.0.1:${sip_port:-5060}" \
    -nostdin -timeout 10s -trace_msg -message_file "$tmp/$name.msg" \
    -trace_err -error_file "$tmp/$name.err" "$@" >"$tmp/$name.out" 2>&1)
}

# answers NAME PYTHON-CHECK [STATUS-FILE]: runs the check with `answers`,
# the SIP responses that SIPp received in NAME's run (texts), and `rows`,
# the lines of the probe's status file (default $tmp/pbx/status.txt);
# helpers code(a), header(a, name), contact_expires(a).
answers() {
  python3 - "$tmp/$1.msg" "${3:-$tmp/pbx/status.txt}" "$2" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
answers = []
for block in re.split(r"\n-{20,}[^\n]*\n", "\n" + text):
    if "message received" in block:
        body = block.split("\n", 2)[-1].strip("\n")
        if body.startswith("SIP/2.0"):
            answers.append(body)
def code(a): return int(a.split()[1])
def header(a, name):
    for line in a.splitlines():
        if line.lower().startswith(name.lower() + ":"):
            return line.split(":", 1)[1].strip()
    return None
def contact_expires(a):
    c = header(a, "Contact")
    m = re.search(r";expires=(\d+)", c or "")
    return int(m.group(1)) if m else None
import time
time.sleep(0.5)  # the status file is rewritten every 200 ms
rows = open(sys.argv[2]).read().splitlines()
exec(sys.argv[3])
PY
}
