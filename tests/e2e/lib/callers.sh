# Callers and phones of the end-to-end scripts that press keys: SIPp
# scenarios built here for a caller that authenticates, waits for the answer
# and sends keys as RFC 4733 events (the per-digit captures of the
# sip-tester package) or SIP INFO, and background phones of tests/e2e/sipp.
# Source it after pbx.sh, with captures (the capture folder) and a_port (the
# first caller port) set.

# The SDP of the caller: PCMA and telephone events; PCMA alone while
# caller_inband is set (keys then go as tones inside the audio).
sdp() {
  if [ -n "${caller_inband:-}" ]; then
    cat <<'EOF'
v=0
o=- 1 1 IN IP4 [local_ip]
s=-
c=IN IP4 [local_ip]
t=0 0
m=audio [media_port] RTP/AVP 8
a=rtpmap:8 PCMA/8000
EOF
    return
  fi
  cat <<'EOF'
v=0
o=- 1 1 IN IP4 [local_ip]
s=-
c=IN IP4 [local_ip]
t=0 0
m=audio [media_port] RTP/AVP 8 101
a=rtpmap:8 PCMA/8000
a=rtpmap:101 telephone-event/8000
a=fmtp:101 0-15
EOF
}
# An in-dialog request of the caller: dialog_request METHOD CSEQ [HEADERS
# AND BODY].
dialog_request() {
  local retrans=' retrans="500"'
  [ "$1" = ACK ] && retrans=""
  cat <<EOF
  <send$retrans><![CDATA[
$1 [next_url] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: $2 $1
${3:-Content-Length: 0
}
]]></send>
EOF
}
# Writes $tmp/NAME.xml: the caller (field 0, password $pass) calls CALLEE, waits
# for the 200, then each key (0-9, star, pound: an RFC 4733 event; info1:
# INFO "Signal=1"; wait:MS: a pause; play:PCAP: that capture's audio from
# the media port, not waited for), 500 ms after the one before; then either sends BYE
# after HOLD ms (END "bye") or waits for the server's BYE (END
# "server_bye"): caller_scenario NAME CALLEE "KEYS" HOLD END.
caller_scenario() {
  local name=$1 callee=$2 keys=$3 hold=$4 end=$5 k cseq=3 user=$caller
  {
    cat <<EOF
<?xml version="1.0" encoding="ISO-8859-1"?>
<scenario name="attendant caller">
  <send retrans="500"><![CDATA[
INVITE sip:$callee@localhost SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
To: <sip:$callee@localhost>
Call-ID: [call_id]
CSeq: 1 INVITE
Contact: <sip:[field0]@[local_ip]:[local_port]>
Content-Type: application/sdp
Content-Length: [len]

$(sdp)
]]></send>
  <recv response="100" optional="true"/>
  <recv response="401" auth="true"/>
  <send><![CDATA[
ACK sip:$callee@localhost SIP/2.0
[last_Via:]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Content-Length: 0

]]></send>
  <send retrans="500"><![CDATA[
INVITE sip:$callee@localhost SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
To: <sip:$callee@localhost>
Call-ID: [call_id]
CSeq: 2 INVITE
Contact: <sip:[field0]@[local_ip]:[local_port]>
[authentication username=$user password=$pass]
Content-Type: application/sdp
Content-Length: [len]

$(sdp)
]]></send>
  <recv response="100" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="200" rrs="true"/>
$(dialog_request ACK 2)
EOF
    for k in $keys; do
      case $k in
        info1)
          echo '  <pause milliseconds="500"/>'
          dialog_request INFO $cseq "Content-Type: application/dtmf-relay
Content-Length: [len]

Signal=1
Duration=160
"
          echo '  <recv response="200"/>'
          cseq=$((cseq + 1))
          ;;
        wait:*) echo "  <pause milliseconds=\"${k#wait:}\"/>" ;;
        play:*) echo "  <nop><action><exec play_pcap_audio=\"${k#play:}\"/></action></nop>" ;;
        *)
          echo '  <pause milliseconds="500"/>'
          echo "  <nop><action><exec play_pcap_audio=\"$captures/dtmf_2833_$k.pcap\"/></action></nop>"
          ;;
      esac
    done
    if [ "$end" = bye ]; then
      echo "  <pause milliseconds=\"$hold\"/>"
      dialog_request BYE $cseq
      echo '  <recv response="200"/>'
    else
      cat <<'EOF'
  <recv request="BYE"/>
  <send><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>
EOF
    fi
    echo '</scenario>'
  } >"$tmp/$name.xml"
}
# The keys of a text, one token each ("*" star, "#" pound).
keys_of() {
  local text=$1 i c out=""
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in '*') c=star ;; '#') c=pound ;; esac
    out="$out $c"
  done
  echo "$out"
}

# One caller road: road NAME USER PASS CALLEE "KEYS" HOLD END (the SIPp run's
# own port each time; the run bounded by road_limit seconds, default 40).
road() {
  local name=$1 caller=$2 pass=$3
  a_port=$((a_port + 10))
  caller_scenario "$name" "$4" "$5" "$6" "$7"
  sipp_once "$name" $a_port "$caller;$pass" "${road_limit:-40}" -mp $((a_port + 1000)) -auth_uri "$4@localhost"
}
# A phone scenario in the background on its port: phone NAME SCENARIO PORT
# [KEY=VALUE...]; sets phone_pid.
phone() {
  local name=$1 scenario=$2 port=$3
  shift 3
  sipp_scenario "$name" "$scenario" "$@"
  sipp_once "$name" "$port" "x" 40 -mp $((port + 1000)) &
  phone_pid=$!
  pids="$pids $phone_pid"
  wait_udp_port "$port"
}
