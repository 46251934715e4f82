#!/usr/bin/env bash
# The TCP connection table cannot be held by a flood: 2,000 idle
# connections from 40 addresses and 256 senders of one byte a second are
# opened against the default table of 256, then a new TCP client registers
# with its password and is answered 200 while they are still connected;
# the slow senders are closed by the message deadline, the idle ones make
# room as the table fills. (TLS is not built yet: its handshake cannot be
# tried.) Prints the figures.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_SLOTS_INNER:-}" != 1 ]; then
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_SLOTS_INNER=1 exec timeout 120 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
ulimit -n 16384
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"

first_start
add_row extensions 1 "<password>secret101</password>"
account 1 extensions 1 101
check "start with extension 101" start

flood() {
  python3 - <<'PY'
import hashlib, re, socket, time

def md5(s):
    return hashlib.md5(s.encode()).hexdigest()

def connect(source):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((source, 0))
    s.settimeout(2)
    s.connect(("127.0.0.1", 5060))
    s.setblocking(False)
    return s

def alive(s):
    try:
        return s.recv(1) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False

start = time.time()
idle = []
for i in range(2000):
    try:
        idle.append(connect("127.0.0.%d" % (10 + i % 40)))
    except OSError:
        pass
slow = [connect("127.0.1.%d" % (1 + i % 128)) for i in range(256)]
print("opened %d idle and %d slow connections in %.1f s"
      % (len(idle), len(slow), time.time() - start))
text = (b"OPTIONS sip:127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.1.1;branch=z9hG4bKs\r\n"
        b"From: <sip:s@x>;tag=1\r\nTo: <sip:127.0.0.1>\r\nCall-ID: slow\r\nCSeq: 1 OPTIONS\r\n"
        b"Content-Length: 0\r\n\r\n")
# One byte a second from each slow sender, for 3 s.
for second in range(3):
    for s in slow:
        try:
            s.send(text[second:second + 1])
        except OSError:
            pass
    time.sleep(1)

def register(sock, cseq, auth=""):
    port = sock.getsockname()[1]
    msg = ("REGISTER sip:localhost SIP/2.0\r\n"
           f"Via: SIP/2.0/TCP 127.0.0.1:{port};branch=z9hG4bKreg{cseq}\r\n"
           "Max-Forwards: 70\r\nFrom: <sip:101@localhost>;tag=r1\r\n"
           "To: <sip:101@localhost>\r\nCall-ID: slots-reg@127.0.0.1\r\n"
           f"CSeq: {cseq} REGISTER\r\nContact: <sip:101@127.0.0.1:{port};transport=tcp>\r\n"
           f"Expires: 600\r\n{auth}Content-Length: 0\r\n\r\n")
    sock.sendall(msg.encode())
    data = b""
    # The answer may wait behind the server's closing of 2,000 idle
    # connections on a loaded machine; two waits stay below the idle limit.
    end = time.time() + 20
    while time.time() < end:
        m = re.search(rb"SIP/2.0 (\d+)[^\r]*\r\n(.*?)\r\n\r\n", data, re.S)
        if m and int(m[1]) >= 200:
            return int(m[1]), m[2].decode(errors="replace")
        try:
            chunk = sock.recv(65535)
        except socket.timeout:
            continue
        if not chunk:
            break
        data += chunk
    return None, ""

t0 = time.time()
client = socket.create_connection(("127.0.0.1", 5060), timeout=20)
client.settimeout(2)
code, headers = register(client, 1)
assert code == 401, ("first answer", code)
nonce = re.search(r'nonce="([^"]+)"', headers)[1]
realm = re.search(r'realm="([^"]+)"', headers)[1]
uri = "sip:localhost"
response = md5(md5(f"101:{realm}:secret101") + f":{nonce}:" + md5(f"REGISTER:{uri}"))
auth = (f'Authorization: Digest username="101",realm="{realm}",nonce="{nonce}",'
        f'uri="{uri}",response="{response}",algorithm=MD5\r\n')
code, _ = register(client, 2, auth)
took = time.time() - t0
idle_alive = sum(alive(s) for s in idle)
slow_alive = sum(alive(s) for s in slow)
print("new TCP client registered: %s in %.2f s; still open: %d idle, %d slow"
      % (code, took, idle_alive, slow_alive))
assert code == 200, code
# Each slow sender goes within the message deadline of its first byte read;
# on a busy machine that read comes late, so the bound (40 s) is that of
# the closes, kept below the idle limit (60 s); the log line below says
# that the deadline closed them.
for second in range(3, 40):
    if slow_alive == 0:
        break
    for s in slow:
        try:
            s.send(text[second:second + 1])
        except OSError:
            pass
    time.sleep(1)
    slow_alive = sum(alive(s) for s in slow)
print("slow senders still open after %d s: %d" % (second, slow_alive))
assert slow_alive == 0, "slow senders still hold slots"
PY
}
check "2,000 idle and 256 slow connections, then a new client registers" flood
cat "$tmp/out"
grep -c "closing the idle one" "$tmp/deravud.log" | sed 's/^/idle connections closed to make room: /'
grep -c "no complete message from" "$tmp/deravud.log" | sed 's/^/slow senders closed: /'
deadline_closed() {  # the log lines may come a little after the closes
  for _ in $(seq 100); do
    [ "$(grep -c "no complete message from 127.0.1." "$tmp/deravud.log")" -ge 255 ] && return 0
    sleep 0.1
  done
  return 1
}
check "the slow senders were closed by the message deadline" deadline_closed
stop
if [ $fail != 0 ]; then
  echo "--- deravud log"; tail -20 "$tmp/deravud.log"
fi
exit $fail
