#!/usr/bin/env bash
# The SOAP API behind a real reverse proxy and against hostile XML, the
# server running under strace (openat only) in a network namespace:
# - nginx in front of the web port, connecting from 127.0.0.2 as the README
#   says (proxy_bind), and nginx adding X-Forwarded-For from 127.0.0.1:
#   neither is served as SOAP; the same post straight from 127.0.0.1 is;
# - an external entity naming a file: 400, the file never opened;
# - the billion laughs: 400 at once, the server's memory unchanged;
# - envelopes of 0.25, 0.5 and 1 MB of DBGet requests and one of 100,000
#   empty DBGet: answered, each timed (printed; figures, not targets).
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
for tool in nginx strace curl python3; do
  command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
done
strace -f --seccomp-bpf -e trace=openat -o /dev/null true 2>/dev/null \
  || { echo "strace cannot trace here: skipped"; exit 0; }
enter_netns "$@"
exec 9>&-
dir=$(mktemp -d)
nginx_pid=
pbx=
cleanup() {
  # A peer already gone is no failure of the checks: nothing here ends
  # the script early.
  set +e
  [ -n "$nginx_pid" ] && kill -TERM "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  # The traced server itself first (strace, sent a signal, would only
  # detach from it); strace ends with its tracee.
  if [ -n "$pbx" ]; then
    kill -TERM "$pbx" 2>/dev/null
    for _ in $(seq 300); do alive "$pbx" || break; sleep 0.1; done
  fi
  stop_server
  rm -rf "$dir"
}
trap cleanup EXIT
ip addr add 127.0.0.2/8 dev lo 2>/dev/null || true

w=$dir/soap
mkdir -p "$w"
port=18082
url=http://127.0.0.1:$port/
: >"$w/stderr.txt"
strace -f --seccomp-bpf -e trace=openat -o "$dir/openat.txt" \
  "$deravud" --no-daemon --dir "$w" --http-port $port --https-port 0 --log 9 \
  2>"$w/stderr.txt" >/dev/null &
server_pid=$!
wait_for_text "$w/stderr.txt" 60 "Starting threads" || fail "no start: $(tail "$w/stderr.txt")"
pbx=$(pgrep -P "$server_pid" -x deravud || true)
[ -n "$pbx" ] || fail "no server process under strace"

index='<Envelope><Body><DBIndex><Table>hoots</Table></DBIndex></Body></Envelope>'
soap_post() {  # soap_post URL [curl options]: the answer's body
  local to=$1
  shift
  curl -s -H 'Content-Type: text/xml' "$@" --data-binary @- "$to"
}
out=$(soap_post "$url" <<<"$index")
case $out in *DBIndexResponse*) ;; *) fail "a direct post from 127.0.0.1 is not SOAP: $out" ;; esac

# --- nginx in front: from 127.0.0.2 (proxy_bind), and adding a forwarding
# header while it connects from 127.0.0.1.
mkdir -p "$dir/nginx"
cat >"$dir/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $dir/nginx;
  proxy_temp_path $dir/nginx;
  fastcgi_temp_path $dir/nginx;
  uwsgi_temp_path $dir/nginx;
  scgi_temp_path $dir/nginx;
  server {
    listen 127.0.0.1:18092;
    location / { proxy_pass http://127.0.0.1:$port; proxy_bind 127.0.0.2; }
  }
  server {
    listen 127.0.0.1:18093;
    location / {
      proxy_pass http://127.0.0.1:$port;
      proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
    }
  }
}
CONF
nginx -c "$dir/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null http://127.0.0.1:18092/ && curl -s -o /dev/null http://127.0.0.1:18093/ && break
  sleep 0.1
done
before=$(grep -c "SOAP: Request from untrusted IP address" "$w/stderr.txt" || true)
for front in 18092 18093; do
  out=$(soap_post "http://127.0.0.1:$front/" <<<"$index" || true)
  case $out in *DBIndexResponse*) fail "served as SOAP through nginx on $front" ;; esac
  [ -n "$out" ] || fail "no page answer through nginx on $front"
done
after=$(grep -c "SOAP: Request from untrusted IP address" "$w/stderr.txt" || true)
[ $((after - before)) -ge 2 ] || fail "untrusted lines: $before then $after"
# The line's extra text names the header (no earlier request carried one).
grep -q "X-Forwarded-For" "$w/stderr.txt" || fail "the forwarding header not named"
kill -TERM "$nginx_pid"
wait "$nginx_pid" 2>/dev/null || true
nginx_pid=

# --- An external entity: refused, the file never opened. The trace does
# see the server's own opens (its row files).
secret=$dir/secret.txt
echo "not to be read" >"$secret"
code=$(soap_post "$url" -o /dev/null -w '%{http_code}' <<EOF
<!DOCTYPE e [<!ENTITY x SYSTEM "file://$secret">]><Envelope><Body><DBSet><Table>hoots</Table><Column><Name>ext</Name><Value>&x;</Value></Column></DBSet></Body></Envelope>
EOF
)
[ "$code" = 400 ] || fail "external entity: $code"
grep -q 'openat(.*pbx\.xml\|openat(.*\.xml' "$dir/openat.txt" || fail "the trace shows no open at all"
if grep -q "secret.txt" "$dir/openat.txt"; then fail "the entity's file was opened"; fi
grep -q "SOAP: Document type declaration refused" "$w/stderr.txt" || fail "no refusal line"

# --- The billion laughs: 400 at once, memory unchanged within a few MB.
rss() { awk '/^VmRSS/ {print $2}' "/proc/$pbx/status"; }
laughs=$dir/laughs.xml
python3 - "$laughs" <<'PY'
import sys
ents = '<!ENTITY lol "lol">' + "".join(
    '<!ENTITY lol%d "%s">' % (i, ("&lol%d;" % (i - 1) if i > 1 else "&lol;") * 10)
    for i in range(1, 10))
open(sys.argv[1], "w").write(
    '<?xml version="1.0"?><!DOCTYPE lolz [' + ents + ']><Envelope><Body><DBGet>'
    '<Table>hoots</Table><Index>1</Index><Column><Name>&lol9;</Name></Column>'
    '</DBGet></Body></Envelope>')
PY
before=$(rss)
start=$(date +%s%N)
code=$(curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: text/xml' \
  --data-binary @"$laughs" "$url")
ms=$(( ($(date +%s%N) - start) / 1000000 ))
after=$(rss)
[ "$code" = 400 ] || fail "billion laughs: $code"
[ $((after - before)) -lt 4096 ] || fail "memory grew from $before to $after kB"
echo "billion laughs: 400 in $ms ms, VmRSS $before -> $after kB"

# --- 0.25, 0.5 and 1 MB of DBGet requests: each answered, timed 3 times.
python3 - "$url" <<'PY'
import sys, time, urllib.request
url = sys.argv[1]
def post(body):
    r = urllib.request.Request(url, data=body.encode(), headers={"Content-Type": "text/xml"})
    with urllib.request.urlopen(r, timeout=120) as a:
        return a.status, a.read()
status, made = post('<Envelope><Body><DBSet><Table>hoots</Table><Column><Name>ext</Name>'
                    '<Value>77</Value></Column></DBSet></Body></Envelope>')
row = made.split(b"<Index>")[1].split(b"</Index>")[0].decode()
one = ("<DBGet><Table>hoots</Table><Index>%s</Index><Column><Name>ext</Name></Column>"
       "</DBGet>" % row)
for size in (250000, 500000, 1000000):
    body = "<Envelope><Body>" + one * ((size - 40) // len(one)) + "</Body></Envelope>"
    times = []
    for _ in range(3):
        t = time.monotonic()
        status, answer = post(body)
        times.append((time.monotonic() - t) * 1000)
        assert status == 200 and b"<Value>77</Value>" in answer, (status, answer[:200])
    print("%d bytes, %d DBGet: %.0f-%.0f ms" % (len(body), body.count("<DBGet>"),
                                                min(times), max(times)))
# 100,000 requests without content in one envelope: the last one's empty
# answer.
body = "<Envelope><Body>" + "<DBGet/>" * 100000 + "</Body></Envelope>"
times = []
for _ in range(3):
    t = time.monotonic()
    status, answer = post(body)
    times.append((time.monotonic() - t) * 1000)
    assert status == 200 and b"<qmx:DBGetResponse></qmx:DBGetResponse>" in answer, answer[:300]
print("%d bytes, 100000 empty DBGet: %.0f-%.0f ms" % (len(body), min(times), max(times)))
PY
alive "$pbx" || fail "server gone"
echo "PASS soap_proxy_entities"
