#!/usr/bin/env bash
# Slow connections cannot take the web: 1,000 connections from 50 addresses
# that send a header byte a second (reconnecting when closed) and 20
# guessers of signed links run together; the administrator logs in from
# another address within 5 s beyond the 4 s that the login's two redirects
# wait anyway, and once the attack ends the web answers at once again. In a network namespace of its own.
# Args: path of deravud, build dir.
set -euo pipefail
deravud=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
exec 9>&-
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT
ulimit -n 8192
w=$dir/w
bash "$src/scripts/first-extensions.sh" "$w"
start_server "$w" --http-port 18080 --https-port 0 --log 5
pw=$(awk '$1 == "admin" { print $2 }' "$w/extensions.txt")
timeout 200 /usr/bin/python3 - "$pw" <<'PY'
import selectors, socket, sys, threading, time
import requests
pw = sys.argv[1]
base = "http://127.0.0.1:18080/"
stop = threading.Event()

def admin_login(source):
    """Seconds for the first page, the form login and the administrator's
    page; the server's two redirects wait 2 s each."""
    begin = time.monotonic()
    s = requests.Session()
    s.get(base + "login.htm", timeout=30, allow_redirects=False)
    r = s.post(base + "login.htm", data={
        "login_account": "admin", "login_password": pw,
        "login_type": "auto", "login": "1"}, timeout=30,
        allow_redirects=False)
    assert r.status_code == 302 and r.headers["Location"] == "reg_index.htm", \
        (r.status_code, r.headers)
    page = s.get(base + "reg_index.htm", timeout=30, allow_redirects=False)
    assert page.status_code == 200, page.status_code
    return time.monotonic() - begin

# requests has no source address option: a bound socket per connection.
import urllib3.util.connection as uc
source = threading.local()
plain_create = uc.create_connection
def create_from(address, *a, **kw):
    kw["source_address"] = (getattr(source, "address", "127.0.0.1"), 0)
    return plain_create(address, *a, **kw)
uc.create_connection = create_from

def timed_login(address):
    source.address = address
    return admin_login(address)

print("before the attack: login in %.2f s" % timed_login("127.0.0.5"))

sel = selectors.DefaultSelector()
opened = [0]
def open_slow(address):
    s = socket.socket()
    s.setblocking(False)
    s.bind((address, 0))
    try:
        s.connect(("127.0.0.1", 18080))
    except BlockingIOError:
        pass
    sel.register(s, selectors.EVENT_READ, address)
    opened[0] += 1
    return s

def slow_attack():
    addresses = ["127.0.3.%d" % n for n in range(1, 51)]
    socks = [open_slow(addresses[i % 50]) for i in range(1000)]
    sent = {s: 0 for s in socks}
    head = b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 10000
    next_byte = time.monotonic()
    while not stop.is_set():
        for key, _ in sel.select(timeout=0.1):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except OSError:
                data = b""
            if not data:  # closed by the server: open another
                sel.unregister(s)
                s.close()
                sent.pop(s, None)
                sent[open_slow(key.data)] = 0
        if time.monotonic() >= next_byte:
            next_byte += 1
            for s in list(sent):
                try:
                    s.send(head[sent[s]:sent[s] + 1])
                    sent[s] += 1
                except OSError:
                    pass
    for s in list(sent):
        sel.unregister(s)
        s.close()

guesses = [0]
def guesser(n):
    g = requests.Session()
    source.address = "127.0.4.%d" % n
    while not stop.is_set():
        try:
            g.get(base + "reg_index.htm?user=1&auth=%06d" % guesses[0],
                  timeout=30, allow_redirects=False)
            guesses[0] += 1
        except requests.RequestException:
            pass

threads = [threading.Thread(target=slow_attack)]
threads += [threading.Thread(target=guesser, args=(n,)) for n in range(1, 21)]
for t in threads:
    t.start()
time.sleep(15)  # the attack in full swing
took = [timed_login("127.0.0.6") for _ in range(3)]
print("under attack (%d slow connections opened, %d signed-link requests): "
      "logins in %s s" % (opened[0], guesses[0],
                          " ".join("%.2f" % t for t in took)))
stop.set()
for t in threads:
    t.join()
begin = time.monotonic()
after = timed_login("127.0.0.7")
print("after the attack: login in %.2f s" % after)
# Within 5 s beyond the 4 s of the redirects' own waits.
assert max(took) < 9, took
assert after < 9, after
PY
echo "web_slow_connections: passed"
