#!/usr/bin/env bash
# E-mail on the real server with an SMTP sink (aiosmtpd, AUTH LOGIN and
# STARTTLS with TLS 1.2): the "Start" mail, a voicemail left by SIPp for 202
# arrives with its recording attached (From, To and Subject read back with
# Python's e-mail package, the HTML body with character references), the row
# goes at once and the file after delivery; the trace mail of the call
# reaches 201, and again when 201 dials the trace code; a hang-up during the
# greeting sends one missed-call mail (the mailbox's; a message left gets
# the voicemail mail and none); with the sink down 20 mails (the trace to
# 19 addresses, the missed call) wait in the spool, survive a kill -9 and arrive once each after
# the restart, as does a message that a kill -9 cut off mid-DATA; SNMP
# scalars 2-4 show the mail counters; a domain server whose name gets
# NXDOMAIN from dnsmasq leaves its mail waiting while the settings' server
# still gets the Start mail. The daily performance report is off: at
# midnight it would be one more mail to count. Every wait is for the mail
# or file itself, with bounds a far slower machine still meets.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${MAIL_INNER:-}" != 1 ]; then
  for tool in sipp snmpget openssl dnsmasq; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  /usr/bin/python3 -c "import aiosmtpd" 2>/dev/null || { echo "python3-aiosmtpd not installed: skipped"; exit 0; }
  unshare -n -m true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  MAIL_INNER=1 exec timeout 540 unshare -n -m -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
sink_pid=""
trap 'kill $sink_pid $pids 2>/dev/null; umount /etc/resolv.conf 2>/dev/null; [ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"' EXIT
# Names under example.test get NXDOMAIN from dnsmasq, in this namespace only.
printf 'nameserver 127.0.0.1\n' >"$tmp/resolv.conf"
mount --bind "$tmp/resolv.conf" /etc/resolv.conf
dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --bind-interfaces \
  --listen-address=127.0.0.1 --local=/example.test/ 2>"$tmp/dnsmasq.log" &
pids="$pids $!"

must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  grep -a "SMTP\|mail\|Mail" "$tmp/deravud.log" | tail -40
  exit 1
}

sink=$tmp/sink
port=6525
sink_start() {
  ( exec /usr/bin/python3 "$src/tests/e2e/mail/smtp_sink.py" --out "$sink" \
      --port $port --auth "pbxuser:s3cret pass" --tls-cert "$tmp/sink.pem" \
      --tls-key "$tmp/sink.key" --data-delay 1 "$@" ) >>"$tmp/sink.log" 2>&1 &
  sink_pid=$!
  for _ in $(seq 1200); do [ -f "$sink/port" ] && return 0; sleep 0.05; done
  return 1
}
sink_stop() {
  kill $sink_pid 2>/dev/null
  wait $sink_pid 2>/dev/null
  rm -f "$sink/port"
}
# Waits until the sink holds N messages (at most S seconds).
received() {
  local n=$1 s=$2
  for _ in $(seq $((s * 10))); do
    [ "$(ls "$sink" | grep -c 'eml$')" -ge "$n" ] && return 0
    sleep 0.1
  done
  echo "sink holds $(ls "$sink" | grep -c 'eml$') messages, wanted $n"
  return 1
}
# Checks of the received messages in Python (the script on stdin), with
# the sink folder as argument.
mails() { /usr/bin/python3 - "$sink" "$@"; }

# Columns with any text (XML-escaped): column FILE NAME VALUE.
column() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import re, sys
from xml.sax.saxutils import escape
path, name, value = sys.argv[1:]
text = open(path, encoding="utf-8").read()
text = re.sub(r"<%s>[^<]*</%s>|<%s/>" % (name, name, name), "", text)
text = text.replace("</row>", "<%s>%s</%s></row>" % (name, escape(value), name))
text = text.replace("</pbx-config>", "<%s>%s</%s></pbx-config>" % (name, escape(value), name))
open(path, "w", encoding="utf-8").write(text)
PY
}

must "a certificate for the sink" openssl req -x509 -newkey rsa:2048 -nodes -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$tmp/sink.key" -out "$tmp/sink.pem" 2>/dev/null
bash "$src/scripts/first-extensions.sh" "$run"
# The greeting has its files, so a hang-up a second in is during it (with
# none the recording starts at once and the hang-up leaves a message too
# short to keep, and no missed-call mail).
must "the prompt set is copied in" bash "$src/scripts/make-prompts.sh" "$build/prompts" "$run"
pass201=$(extension_password 201)
first_start
mkdir -p "$run/certs"
cp "$tmp/sink.pem" "$run/certs/sink.cer"
d=$run/domains/$domain_row.xml
column "$d" email_from "PBX <pbx@example.test>"
column "$d" email_smtp "127.0.0.1:$port"
column "$d" email_user pbxuser
column "$d" email_pass "s3cret pass"
column "$d" code_trace "*63"
column "$run/extensions/2.xml" first_name "Jürgen"
column "$run/extensions/2.xml" display_name "Müller"
column "$run/extensions/2.xml" email_address "Jürgen Müller <juergen@example.test>"
column "$run/extensions/2.xml" email_vmail attach
column "$run/extensions/2.xml" vmail_option delete
column "$run/extensions/2.xml" email_missed true
column "$run/extensions/1.xml" email_all true
column "$run/extensions/1.xml" email_address "a201@example.test"
for s in "email_from:PBX <pbx@example.test>" "email_smtp:127.0.0.1:$port" \
  email_user:pbxuser "email_pass:s3cret pass" email_list_performance:admin@example.test \
  ip_snmp_port:16161 mb_timeout:3 email_cpu_report:false; do
  column "$run/pbx.xml" "${s%%:*}" "${s#*:}"
done
must "the sink listens" sink_start

must "the server starts" start
must "the Start mail arrives" received 1 60
must "it says System start, over TLS, as pbxuser" mails <<'PY'
import email, email.policy, json, sys
m = email.message_from_binary_file(open(sys.argv[1] + "/0001.eml", "rb"), policy=email.policy.default)
j = json.load(open(sys.argv[1] + "/0001.json"))
assert m["Subject"] == "Start", m["Subject"]
assert m.get_content().strip() == "System start", m.get_content()
assert j["to"] == ["admin@example.test"] and j["user"] == "pbxuser" and j["tls"], j
PY

# 201 calls 202 (no phone registered): the attendant hands the call to the
# mailbox, which plays its greeting and records 201's tone; 201 hangs up
# after 14 s. The message is mailed; no missed-call mail goes with it.
must "a tone capture for 201" /usr/bin/python3 "$src/tests/e2e/rtp/tone.py" "$tmp/tone.alaw" alaw 14
must "as RTP" /usr/bin/python3 "$src/tests/e2e/rtp/payload_pcap.py" "$tmp/tone.pcap" 8 160 160 "$tmp/tone.alaw"
call() {  # call NAME TALK_MS
  sipp_call "$1" mailbox_call.xml 6310 "201;202" USER=201 PASS="$pass201" \
    PT=8 RTPMAP="a=rtpmap:8 PCMA/8000" PCAP="$tmp/tone.pcap" TALK="$2" \
    -auth_uri 202@localhost
}
# The recording, copied once its header is final, while the sink holds the
# mail's DATA (the file goes after delivery).
keep_recording() {
  /usr/bin/python3 - "$run/recordings" "$tmp" <<'PY'
import glob, os, shutil, struct, sys, time
for _ in range(1200):
    for path in glob.glob(sys.argv[1] + "/msg*.wav"):
        data = open(path, "rb").read()
        if len(data) > 44 and struct.unpack("<I", data[4:8])[0] == len(data) - 8:
            open(sys.argv[2] + "/recording.wav", "wb").write(data)
            open(sys.argv[2] + "/recording.name", "w").write(path)
            sys.exit(0)
    time.sleep(0.1)
sys.exit("no finished recording")
PY
}
count0=$(ls "$sink" | grep -c 'eml$')
must "201 leaves a message for 202" call vm 14000
must "the recording is copied before delivery" keep_recording
must "the voicemail and the trace mail arrive" received $((count0 + 2)) 120
must "the row is gone at once" test -z "$(ls "$run"/messages/*.xml 2>/dev/null)"
gone_after_delivery() {
  for _ in $(seq 600); do
    [ -e "$(cat "$tmp/recording.name")" ] || return 0
    sleep 0.1
  done
  return 1
}
must "the file is gone after delivery" gone_after_delivery
must "Jürgen's mail: names, subject, HTML with references, the WAV" mails "$tmp/recording.wav" <<'PY'
import email, email.policy, glob, json, sys
sink, wav = sys.argv[1], open(sys.argv[2], "rb").read()
found = 0
for path in sorted(glob.glob(sink + "/*.eml")):
    m = email.message_from_binary_file(open(path, "rb"), policy=email.policy.default)
    j = json.load(open(path[:-4] + ".json"))
    if j["to"] != ["juergen@example.test"] or m.get_content_type() == "text/html":
        continue
    found += 1
    assert m["From"].addresses[0].display_name == "PBX", m["From"]
    assert m["To"].addresses[0].display_name == "Jürgen Müller", m["To"]
    assert len(m["To"].addresses) == 1 and len(m["From"].addresses) == 1
    assert m["Subject"].startswith("New voicemail from"), m["Subject"]
    assert m.get_content_type() == "multipart/mixed", m.get_content_type()
    html, audio = list(m.iter_parts())
    assert html.get_content_type() == "text/html"
    assert html["Content-Transfer-Encoding"] == "base64"
    raw = html.get_payload(decode=True).decode("ascii")
    assert "&#252;" in raw and "Müller" not in raw, raw
    assert audio.get_content_type() == "audio/wav"
    assert audio.get_filename().startswith("msg") and audio.get_filename().endswith(".wav")
    data = audio.get_payload(decode=True)
    assert data == wav, (len(data), len(wav))
    assert len(wav) > 8000, len(wav)
    assert j["tls"] and j["user"] == "pbxuser", j
assert found == 1, found
PY
must "201's trace mail names the other party" mails <<'PY'
import email, email.policy, glob, json, sys
hits = []
for path in sorted(glob.glob(sys.argv[1] + "/*.eml")):
    j = json.load(open(path[:-4] + ".json"))
    if j["to"] == ["a201@example.test"]:
        m = email.message_from_binary_file(open(path, "rb"), policy=email.policy.default)
        hits.append(m["Subject"])
assert len(hits) == 1 and hits[0].startswith("Call with "), hits
PY
must "no missed-call mail for the call that left a message" mails <<'PY'
import email, email.policy, glob, sys
for path in sorted(glob.glob(sys.argv[1] + "/*.eml")):
    m = email.message_from_binary_file(open(path, "rb"), policy=email.policy.default)
    assert not m["Subject"].startswith("Missed call"), (path, m["Subject"])
PY
# 201 dials the trace code: its last call is mailed again.
count0=$(ls "$sink" | grep -c 'eml$')
must "201 dials the trace code" sipp_call trace call_keys.xml 6330 "201;*63" \
  USER=201 PASS="$pass201" KEYS='<pause milliseconds="300"/>' HOLD=1000 \
  -auth_uri "*63@localhost"
must "the trace code's mail arrives" received $((count0 + 1)) 60
must "it is the trace of 201's call with 202" mails "$count0" <<'PY'
import email, email.policy, glob, json, sys
path = sorted(glob.glob(sys.argv[1] + "/*.eml"))[int(sys.argv[2])]
m = email.message_from_binary_file(open(path, "rb"), policy=email.policy.default)
j = json.load(open(path[:-4] + ".json"))
assert j["to"] == ["a201@example.test"], j
assert m["Subject"].startswith("Call with J\u00fcrgen M\u00fcller"), m["Subject"]
PY
spool_drained() {
  for _ in $(seq 600); do
    ls "$run/spool" | grep -q 'msg$' || return 0
    sleep 0.1
  done
  return 1
}
must "nothing waits in the spool" spool_drained

# Twenty mails wait while the sink is down: 201's trace now goes to 19
# addresses; 202's missed call comes once, from the mailbox, whose greeting
# is cut short (the attendant, which handed the call over, sends none).
stop
traces="a201@example.test"
for i in $(seq 18); do traces="$traces;t$i@example.test"; done
column "$run/extensions/1.xml" email_address "$traces"
count=$(ls "$sink" | grep -c 'eml$')
must "the server starts with 19 trace addresses" start
must "its Start mail arrives" received $((count + 1)) 60
# The sink stops; 201 hangs up during the greeting: the missed-call mails
# for 202 and the traces for 201 fail and wait in the spool.
sink_stop
count1=$(ls "$sink" | grep -c 'eml$')
must "201 hangs up during the greeting" call missed 1000
# All 20 are spooled and the first has failed (a 5-s pause follows
# each failure).
spooled_failed() {
  for _ in $(seq 1200); do
    ls "$run/spool" | grep -q -- '-01\.msg$' &&
      [ "$(ls "$run/spool" | grep -c 'msg$')" -ge 20 ] && return 0
    sleep 0.1
  done
  ls "$run/spool"
  return 1
}
must "the mails failed and wait" spooled_failed
kill -9 "$server"
wait "$server" 2>/dev/null
waiting=$(ls "$run/spool" | grep -c 'msg$')
must "no .msg name holds a partial file" /usr/bin/python3 - "$run/spool" <<'PY'
import glob, sys
for path in glob.glob(sys.argv[1] + "/*.msg"):
    text = open(path, "rb").read()
    assert text.startswith(b"From: ") and b"\r\n\r\n" in text, path
PY
must "the sink is back" sink_start
must "the server starts again" start
must "the Start mail and the waiting mails arrive" received $((count1 + waiting + 1)) 240
sleep 2
must "each once: missed call, trace, Start" mails "$count1" "$waiting" <<'PY'
import email, email.policy, glob, json, sys
sink, first, waiting = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
got = []
for path in sorted(glob.glob(sink + "/*.eml"))[first:]:
    m = email.message_from_binary_file(open(path, "rb"), policy=email.policy.default)
    j = json.load(open(path[:-4] + ".json"))
    got.append((j["to"][0], m["Subject"].split(" (")[0]))
assert len(got) == waiting + 1, got
trace = "Call with J\u00fcrgen M\u00fcller"
assert sorted(got) == sorted(
    [("a201@example.test", trace), ("admin@example.test", "Start"),
     ("juergen@example.test", "Missed call from 201")] +
    [("t%d@example.test" % i, trace) for i in range(1, 19)]), got
PY
must "the spool is empty and its index not behind" /usr/bin/python3 - "$run/spool" <<'PY'
import glob, sys
assert not glob.glob(sys.argv[1] + "/*.msg"), glob.glob(sys.argv[1] + "/*.msg")
assert int(open(sys.argv[1] + "/index.txt").read().strip()) >= 5
PY
snmp_counters() {
  for _ in $(seq 120); do
    out=$(snmpget -v1 -c vortal -Oqv -t 1 -r 0 127.0.0.1:16161 \
      1.3.6.1.4.1.32473.1.2.0 1.3.6.1.4.1.32473.1.3.0 1.3.6.1.4.1.32473.1.4.0 | tr '\n' ' ')
    [ "$out" = "$((waiting + 1)) 0 0 " ] && return 0
    sleep 0.2
  done
  echo "scalars 2-4: $out"
  return 1
}
must "SNMP scalars 2-4: the mails sent since the start, none failed" snmp_counters
stop

# A kill -9 while the sink holds a message mid-DATA: after the restart the
# stalled message arrives once, beside the new Start mail.
sink_stop
must "the sink stalls the next DATA" sink_start --stall 1
mark=$(wc -l <"$tmp/deravud.log")
must "the server starts" start
stalled() {
  for _ in $(seq 600); do
    tail -n +"$((mark + 1))" "$tmp/deravud.log" | grep -q "SMTP: Send From: PBX <pbx@" && return 0
    sleep 0.1
  done
  return 1
}
must "the Start mail is sent and stalls" stalled
kill -9 "$server"
wait "$server" 2>/dev/null
sink_stop
count3=$(ls "$sink" | grep -c 'eml$')
must "the sink is back without a stall" sink_start
must "the server starts again" start
must "the stalled mail and the new Start mail arrive" received $((count3 + 2)) 120
sleep 1
must "nothing else arrived, the spool is empty" test "$(ls "$sink" | grep -c 'eml$')" = $((count3 + 2)) -a -z "$(ls "$run/spool" | grep 'msg$')"
stop

# The domain's server does not resolve: its mail waits; the Start mail
# goes to the settings' server meanwhile.
column "$d" email_smtp "mail.nowhere.example.test:25"
count2=$(ls "$sink" | grep -c 'eml$')
must "the server starts with the unknown mail server" start
must "201 hangs up during the greeting" call nxdomain 1000
cannot_resolve() {
  for _ in $(seq 600); do
    grep -q "SMTP: Cannot resolve mail.nowhere.example.test:25" "$tmp/deravud.log" &&
      ls "$run/spool" | grep -q -- '-01\.msg$' && return 0
    sleep 0.1
  done
  return 1
}
must "the unknown name is logged and its mail queued again" cannot_resolve
must "the Start mail still arrives" received $((count2 + 1)) 60
stop
echo "mail: all checks passed"
