# Helpers of the end-to-end scripts of calls that move between phones
# (transfer, park, services that place calls): traces, captures, records.
# Source it after lib/pbx.sh, with tmp, run, build, scen and the phones'
# ports b_media and c_media set.

# The EXIT trap: stops what runs; a failed run keeps its traces, captures
# and the server's log in $build/NAME: keep_traces NAME.
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "${build:?}/$1"
    mkdir -p "$build/$1"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.pcap "$tmp/deravud.log" "$tmp/baresip.err" "$tmp/lp.out" \
      "$build/$1/" 2>/dev/null
    cp -r "$run/cdr" "$build/$1/" 2>/dev/null
    echo "traces and captures kept in $build/$1"
  fi
  [ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"
}

# A failed step ends the script: the later steps build on it.
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  tail -80 "$tmp/deravud.log"
  exit 1
}

# An extension with a fresh password, written to extensions.txt as
# first-extensions.sh does (server down): add_extension ROW NUMBER.
add_extension() {
  local secret
  secret=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  add_row extensions "$1" "<password>$secret</password>"
  add_row users "$1" "<alias>$1</alias><domain>1</domain><id>$1</id><type>extensions</type>"
  add_row user_alias "$1" "<display>$2</display><domain>1</domain><name>$2</name><user>$1</user>"
  echo "$2 $secret" >>"$run/extensions.txt"
}

# A fresh folder with 201, 202 and a new 203, started once and stopped
# (no camp-on, no mailboxes); pass201 to pass203 hold their passwords.
# three_extensions prompts: the prompt set is copied in before the start.
three_extensions() {
  bash "$src/scripts/first-extensions.sh" "$run"
  if [ "${1:-}" = prompts ]; then
    must "the prompt set is copied in before the first start" \
      bash "$src/scripts/make-prompts.sh" "$build/prompts" "$run"
  fi
  first_start
  add_extension 3 203
  pass201=$(extension_password 201)
  pass202=$(extension_password 202)
  pass203=$(extension_password 203)
  set_column domains 1 camp_enabled false
  for row in 1 2 3; do set_column extensions $row mb_enable false; done
}

# Files of the cdr table (rows, not the counter).
cdr_rows() { ls "$run/cdr" 2>/dev/null | grep -c '\.xml$'; }

# Waits up to 5 s for more than BEFORE rows in the cdr table, then prints
# the newest COUNT files, oldest first: new_records BEFORE COUNT.
new_records() {
  local i
  for i in $(seq 50); do [ "$(cdr_rows)" -ge $(($1 + $2)) ] && break; sleep 0.1; done
  echo "$(cdr_rows) rows, $1 before" >&2
  [ "$(cdr_rows)" = $(($1 + $2)) ] || return 1
  ls -tr "$run"/cdr/*.xml | tail -"$2"
}

# tshark on lo into $tmp/TAG.pcap: start_capture TAG; stop_capture ends it.
start_capture() {
  tshark -q -i lo -w "$tmp/$1.pcap" -f udp >/dev/null 2>"$tmp/shark$1.err" &
  shark=$!
  pids="$pids $shark"
  wait_for_text "$tmp/shark$1.err" 10 "Capturing on"
}
stop_capture() {
  sleep 0.5
  kill -INT $shark
  wait $shark 2>/dev/null
}

phones_listen() { wait_udp_port $b_port && wait_udp_port $c_port; }

# The audio port of the first SDP in a trace that is not the phone's own
# port OWN (the server's, whichever side made the offer): sdp_port NAME
# [OWN].
sdp_port() {
  grep -o "^m=audio [0-9]*" "$tmp/$1.msg" | cut -d' ' -f2 | grep -v -x -m1 "${2:-0}"
}

# PCMA packets of capture TAG to PORT from FROM after the time AFTER
# (seconds since the epoch): rtp_count TAG PORT FROM AFTER.
rtp_count() {
  tshark -r "$tmp/$1.pcap" -d udp.port==$2,rtp \
    -Y "udp.dstport == $2 && udp.srcport == $3 && rtp.p_type == 8 && frame.time_epoch > $4" \
    -T fields -e frame.number 2>/dev/null | grep -c .
}
# PCMA packets to PORT from anywhere but FROM: rtp_others TAG PORT FROM.
rtp_others() {
  tshark -r "$tmp/$1.pcap" -d udp.port==$2,rtp \
    -Y "udp.dstport == $2 && udp.srcport != $3 && rtp.p_type == 8" \
    -T fields -e frame.number 2>/dev/null | grep -c .
}

# After the phone of trace C answered, B's and C's media ports each got at
# least MIN (default 200) PCMA packets from the port the server gave that
# phone in its INVITE, and none from elsewhere: media_joined TAG BTRACE
# CTRACE [MIN].
media_joined() {
  local tag=$1 answered b_server c_server to_b to_c least=${4:-200}
  answered=$(trace_time "$3" "^SIP/2.0 200 ") || return 1
  b_server=$(sdp_port "$2" $b_media)
  c_server=$(sdp_port "$3" $c_media)
  to_b=$(rtp_count "$tag" $b_media "$b_server" "$answered")
  to_c=$(rtp_count "$tag" $c_media "$c_server" 0)
  echo "to B from $b_server after C answered: $to_b; to C from $c_server: $to_c;" \
    "from elsewhere: $(rtp_others "$tag" $b_media "$b_server") / $(rtp_others "$tag" $c_media "$c_server")"
  [ "$to_b" -ge "$least" ] && [ "$to_c" -ge "$least" ] &&
    [ "$(rtp_others "$tag" $b_media "$b_server")" = 0 ] &&
    [ "$(rtp_others "$tag" $c_media "$c_server")" = 0 ]
}

# The caller's audio kept reaching B from the server after its REFER: at
# least 50 packets (the file holds 33 a second) to B's media port in the two
# seconds after the REFER was sent: media_kept TAG ATRACE BTRACE.
media_kept() {
  local tag=$1 refer b_server n
  refer=$(trace_time "$2" "^REFER ") || return 1
  b_server=$(sdp_port "$3")
  n=$(tshark -r "$tmp/$tag.pcap" -d udp.port==$b_media,rtp \
    -Y "udp.dstport == $b_media && udp.srcport == $b_server && rtp.p_type == 8 && frame.time_epoch > $refer + 0.2 && frame.time_epoch < $refer + 2.2" \
    -T fields -e frame.number 2>/dev/null | grep -c .)
  echo "$n packets to B in the 2 s after the REFER"
  [ "$n" -ge 50 ]
}

# Column checks of a cdr row file: record_is FILE "COLUMN=VALUE ..." with
# "dt~SECONDS" for a talk time within 1 s of SECONDS.
record_is() {
  python3 - "$1" "$2" <<'EOF'
import re, sys
row = open(sys.argv[1]).read()
def col(name):
    m = re.search("<%s>([^<]*)</%s>" % (name, name), row)
    return m.group(1) if m else ""
print(sys.argv[1], row)
for want in sys.argv[2].split():
    if "~" in want:
        name, value = want.split("~")
        got = int(col(name) or -9)
        assert abs(got - float(value)) <= 1, (name, got, value)
    else:
        name, value = want.split("=")
        assert col(name) == value, (name, col(name), value)
EOF
}

# The PCMA packets of capture TAG to PORT from FROM between the times
# AFTER and BEFORE: prints their count and the level of their audio in
# dBFS: rtp_level TAG PORT FROM AFTER BEFORE.
rtp_level() {
  tshark -r "$tmp/$1.pcap" -d udp.port==$2,rtp \
    -Y "udp.dstport == $2 && udp.srcport == $3 && rtp.p_type == 8 && frame.time_epoch > $4 && frame.time_epoch < $5" \
    -T fields -e rtp.payload 2>/dev/null | python3 -c '
import math, sys
def alaw(b):
    b ^= 0x55
    t = (b & 0x0F) << 4
    seg = (b & 0x70) >> 4
    t = t + 8 if seg == 0 else (t + 0x108) << (seg - 1)
    return t if b & 0x80 else -t
n = total = count = 0
for line in sys.stdin:
    data = bytes.fromhex(line.strip().replace(":", ""))
    if not data:
        continue
    n += 1
    for b in data:
        total += alaw(b) ** 2
        count += 1
rms = math.sqrt(total / count) if count else 0
print(n, round(20 * math.log10(rms / 32768), 1) if rms else -120)'
}
