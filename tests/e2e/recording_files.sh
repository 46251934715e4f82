#!/usr/bin/env bash
# Recordings written by the core on a real call leg: the probe runs the core
# with its audio file thread and posts the application's commands; SIPp
# answers the leg and plays the A-law sample. SetRecording starts a PCM
# recording (id "pcm") and a GSM one (id "gsm") on the leg; both are
# stopped after 3.5 s (inside the 4.6 s of the sample). Each file passes soxi with the length the writer's
# rules give (the time recorded less the first 20 ms and the last 120 ms;
# GSM in whole 40-ms blocks), FileWritten reaches the application for
# each, and the PCM file correlates with what SIPp sent (SNR at least 30 dB).
# Args: path of deravud (unused), build dir. Skipped without SIPp, tshark or
# unshare rights.
set -u
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/legs.sh"
command -v tshark >/dev/null || { echo "SKIP: no tshark"; exit 0; }
command -v soxi >/dev/null || { echo "SKIP: no sox"; exit 0; }
capture_name=recording_files
run_scenarios "$1" "$2" files
scenario=$3
legs_setup

uas recorded uas_media 5072 20 -m 1 -mp 6000
pid_a=$uas_pid
probe_start
start_dialog "rec1@probe#e1" "sip:bob@127.0.0.1:5072"
wait_out "$(response_pattern 'rec1@probe#e1' 200)" 10 || fail "no DialogResponse 200"
set_dialog_state "rec1@probe#e1" 200 "Ok"
sleep 0.1
record() {  # record ID FILE COMPRESS
  post "<qmx:SetRecording><CallID>rec1@probe#e1</CallID><ID>$1</ID><RecordCompress>$3</RecordCompress><RecordFile>$2</RecordFile><Duration>600</Duration></qmx:SetRecording>"
}
# The time when the probe has handed the first N SetRecording commands to
# the core (it echoes each): a loaded machine may read them late.
handed() {
  local i
  for i in $(seq 3000); do
    [ "$(grep -c '^posted qmx:SetRecording' "$tmp/probe.out")" -ge "$1" ] && break
    sleep 0.01
  done
  date +%s.%N
}
record pcm rec/pcm.wav false
record gsm rec/gsm.wav true
started=$(handed 2)
sleep 3.5
record pcm "" false
record gsm "" true
stopped=$(handed 4)
wait_out '^bus FileWritten .*rec/pcm.wav' 10 || fail "no FileWritten for the PCM file"
wait_out '^bus FileWritten .*rec/gsm.wav' 10 || fail "no FileWritten for the GSM file"
set_dialog_state "rec1@probe#e1" 487 "Request Terminated"
wait $pid_a || fail "SIPp did not see its BYE"
capture_stop || fail "no capture"

pcm=$tmp/pbx/rec/pcm.wav
gsm=$tmp/pbx/rec/gsm.wav
[ "$(soxi -r "$pcm") $(soxi -c "$pcm") $(soxi -b "$pcm")" = "8000 1 16" ] ||
  fail "the PCM file is not 8 kHz mono 16-bit"
[ "$(soxi -e "$gsm")" = "GSM" ] || fail "the GSM file is not GSM"
python3 - "$pcm" "$gsm" "$started" "$stopped" <<'PY' || fail "recorded lengths"
import subprocess, sys
pcm, gsm, t0, t1 = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
d_pcm = float(subprocess.check_output(["soxi", "-D", pcm]))
d_gsm = float(subprocess.check_output(["soxi", "-D", gsm]))
expect = (t1 - t0) - 0.14
print("recorded %.3f s: PCM %.3f s, GSM %.3f s, expected about %.3f s" %
      (t1 - t0, d_pcm, d_gsm, expect))
# Commands reach the core a little after they are written: allow 150 ms.
# The two recordings start and stop by commands of their own, which a
# loaded machine may take a frame apart: each is held to the times, and
# GSM to whole 40-ms blocks.
blocks = d_gsm / 0.04
ok = (abs(d_pcm - expect) <= 0.15 and abs(d_gsm - expect) <= 0.15 + 0.04 and
      abs(blocks - round(blocks)) < 0.01)
sys.exit(0 if ok else 1)
PY
tshark -r "$tmp/capture.pcap" -Y "udp && !sip" -T fields -e frame.time_relative \
  -e udp.srcport -e udp.dstport -e udp.payload >"$tmp/packets.txt" 2>/dev/null
server_port=$(awk -F'\t' '$2 == 6000 { print $3; exit }' "$tmp/packets.txt")
[ -n "$server_port" ] || fail "no RTP from SIPp"
python3 "$here/audio/audio_match.py" "$tmp/packets.txt" "$server_port" \
  "inside:$pcm" || fail "the PCM recording is not what SIPp sent"
ok=1
