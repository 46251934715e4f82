#!/usr/bin/env bash
# Requests per second of a small static file with keep-alive: the PBX's web
# server against nginx on this machine, in one network namespace, with wrk;
# and of an expanded page ("reg_index.htm": the administrator's index page,
# with its header, menus and status values), which nginx has no twin of.
# The PBX serves "style.css" from its web directory to an administrator's
# session (the cookie made once with curl); nginx serves the same bytes with
# worker_processes 1 and again auto, access_log off. Runs: the PBX at -c10
# with its default connection cap, the PBX at -c64 with tcpcon_web 64 and
# http_rate 0, nginx at -c10 and -c64. Three runs each; prints requests per
# second and the 50th and 99th percentile latency as ranges. At http_rate 5
# the server accepts one connection per 200 ms, so wrk's tenth connection
# waits 1.8 s for its first answer; wrk spreads such a wait over the whole
# distribution (its coordinated-omission correction), which puts the 99th
# percentile of the rate-5 rows near a second: compare the rate-0 rows.
# Args: path of deravud. DURATION (seconds per run, default 20), RUNS
# (default 3).
set -euo pipefail
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
duration=${DURATION:-20}
runs=${RUNS:-3}
for tool in wrk nginx curl; do
  command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
done
if [ -z "${DERAVUD_NETNS:-}" ]; then
  exec unshare -n -- env DERAVUD_NETNS=1 bash "$0" "$@"
fi
ip link set lo up
dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
head -c 6000 /dev/urandom | base64 -w 76 >"$dir/style.css"

start_pbx() {  # start_pbx FOLDER EXTRA-SETTINGS
  bash "$src/scripts/first-extensions.sh" "$1"
  sed -i "s|</pbx-config>|$2</pbx-config>|" "$1/pbx.xml"
  mkdir -p "$1/html"
  cp "$dir/style.css" "$1/html/style.css"
  "$deravud" --no-daemon --dir "$1" --http-port 18080 --https-port 0 --log 1 \
    2>"$1/stderr.txt" >/dev/null &
  pbx_pid=$!
  pids+=("$pbx_pid")
  for _ in $(seq 100); do
    curl -s -o /dev/null http://127.0.0.1:18080/ && break
    sleep 0.1
  done
  local pw jar=$1/jar
  pw=$(awk '$1 == "admin" { print $2 }' "$1/extensions.txt")
  curl -s -c "$jar" -b "$jar" -o /dev/null http://127.0.0.1:18080/
  curl -s -c "$jar" -b "$jar" -o /dev/null \
    --data "login_account=admin&login_password=$pw&login_type=auto&login=1" \
    http://127.0.0.1:18080/login.htm
  cookie=$(awk '$6 == "session" { print $7 }' "$jar")
  curl -s -H "Cookie: session=$cookie" http://127.0.0.1:18080/style.css |
    cmp -s - "$dir/style.css" || { echo "the PBX does not serve the file"; exit 1; }
  curl -s -H "Cookie: session=$cookie" http://127.0.0.1:18080/reg_index.htm |
    grep -q "3.5.0.3301" || { echo "the PBX does not serve the page"; exit 1; }
}
stop_pbx() {
  kill -TERM "$pbx_pid"; wait "$pbx_pid" 2>/dev/null || true
  pids=("${pids[@]/$pbx_pid}")
}
start_nginx() {  # start_nginx WORKERS
  mkdir -p "$dir/nginx/$1" "$dir/www"
  cp "$dir/style.css" "$dir/www/style.css"
  cat >"$dir/nginx/$1/nginx.conf" <<CONF
worker_processes $1;
pid $dir/nginx/$1/nginx.pid;
error_log $dir/nginx/$1/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $dir/nginx/$1;
  proxy_temp_path $dir/nginx/$1;
  fastcgi_temp_path $dir/nginx/$1;
  uwsgi_temp_path $dir/nginx/$1;
  scgi_temp_path $dir/nginx/$1;
  types { text/css css; }
  server { listen 127.0.0.1:18090; root $dir/www; keepalive_requests 100000000; }
}
CONF
  nginx -c "$dir/nginx/$1/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  pids+=("$nginx_pid")
  for _ in $(seq 50); do curl -s -o /dev/null http://127.0.0.1:18090/style.css && break; sleep 0.1; done
}
stop_nginx() {
  kill -TERM "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true
  pids=("${pids[@]/$nginx_pid}")
}
measure() {  # measure LABEL CONNECTIONS URL [HEADER]
  local label=$1 c=$2 url=$3 header=${4:-} i out rps p50 p99 all=()
  for ((i = 0; i < runs; i++)); do
    if [ -n "$header" ]; then
      out=$(wrk -t2 -c"$c" -d"${duration}s" --latency -H "$header" "$url")
    else
      out=$(wrk -t2 -c"$c" -d"${duration}s" --latency "$url")
    fi
    rps=$(awk '/Requests\/sec/ { print $2 }' <<<"$out")
    p50=$(awk '$1 == "50%" { print $2 }' <<<"$out")
    p99=$(awk '$1 == "99%" { print $2 }' <<<"$out")
    all+=("$rps $p50 $p99")
  done
  printf '%s\n' "${all[@]}" | /usr/bin/python3 -c '
import sys
label = sys.argv[1]
def ms(t):
    for unit, f in (("us", 0.001), ("ms", 1.0), ("s", 1000.0)):
        if t.endswith(unit) and (unit != "s" or not t.endswith(("us", "ms"))):
            return float(t[:-len(unit)]) * f
    return float(t)
rows = [l.split() for l in sys.stdin if l.strip()]
r = [float(x[0]) for x in rows]
p50 = [ms(x[1]) for x in rows]
p99 = [ms(x[2]) for x in rows]
print("%-28s req/s %9.0f - %9.0f   p50 %7.3f - %7.3f ms   p99 %7.3f - %7.3f ms"
      % (label, min(r), max(r), min(p50), max(p50), min(p99), max(p99)))
' "$label"
}

start_pbx "$dir/pbx10" ""
measure "pbx -c10 (cap 10, rate 5)" 10 http://127.0.0.1:18080/style.css "Cookie: session=$cookie"
measure "pbx page -c10 (cap 10, rate 5)" 10 http://127.0.0.1:18080/reg_index.htm "Cookie: session=$cookie"
stop_pbx
start_pbx "$dir/pbx64" "<tcpcon_web>64</tcpcon_web><http_rate>0</http_rate>"
measure "pbx -c64 (cap 64, rate 0)" 64 http://127.0.0.1:18080/style.css "Cookie: session=$cookie"
measure "pbx -c10 (cap 64, rate 0)" 10 http://127.0.0.1:18080/style.css "Cookie: session=$cookie"
measure "pbx page -c10 (cap 64, rate 0)" 10 http://127.0.0.1:18080/reg_index.htm "Cookie: session=$cookie"
stop_pbx
start_nginx 1
measure "nginx workers 1 -c10" 10 http://127.0.0.1:18090/style.css
measure "nginx workers 1 -c64" 64 http://127.0.0.1:18090/style.css
stop_nginx
start_nginx auto
measure "nginx workers auto -c10" 10 http://127.0.0.1:18090/style.css
measure "nginx workers auto -c64" 64 http://127.0.0.1:18090/style.css
stop_nginx
