#!/usr/bin/env bash
# Start-up of the server: a fresh working directory gets its settings file
# and the domain "localhost", the log lines go to the error stream only with
# --no-daemon and to the daily log file named by log_filename, a fresh
# start at the default level logs no emergency, and the server keeps
# running until it is stopped with SIGTERM, which it answers with
# "Shutting down" and exit code 0.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT

# A fresh folder, in the foreground.
w=$dir/fresh
mkdir "$w"
start_server "$w" --log 9
grep -Eq '^\[1\] [0-9]{14}: Starting up version 3\.5\.0\.3301$' "$w/stderr.txt" \
  || fail "no start line on stderr: $(cat "$w/stderr.txt")"
grep -Eq '^\[5\] [0-9]{14}: Starting threads$' "$w/stderr.txt" || fail "no thread line"
grep -q 'Creating default domain' "$w/stderr.txt" || fail "no default domain line"
sleep 0.5
alive "$server_pid" || fail "server ended after start-up"
# The main thread and the ten long-lived threads.
tasks=$(ls "/proc/$server_pid/task" | wc -l)
[ "$tasks" = 11 ] || fail "$tasks threads"
stop_server
[ -f "$w/pbx.xml" ] || fail "no pbx.xml"
[ "$(stat -c %a "$w/pbx.xml")" = 600 ] || fail "pbx.xml not 0600"
[ "$(xmllint --xpath 'count(/pbx-config/*)' "$w/pbx.xml")" = 195 ] || fail "pbx.xml count"
grep -q '<name>localhost</name>' "$w"/domains/*.xml || fail "no localhost domain"
# Started again, the folder keeps the first start's domain.
start_server "$w" --log 9
stop_server
grep -q 'Creating default domain' "$w/stderr.txt" && fail "domain created again"
[ "$(ls "$w/domains" | grep -c '\.xml$')" = 1 ] || fail "domains: $(ls "$w/domains")"

# A fresh folder at the default level starts quietly: no emergency line
# (the missing default configuration is an ordinary first start) and no
# multicast line (a namespace with loopback only has no multicast route).
# SIGTERM with no call up logs "Shutting down" and exits 0 well within a
# second.
w=$dir/quiet
mkdir "$w"
start_server "$w"
grep -q '^\[0\]' "$w/stderr.txt" && fail "level-0 line at a fresh start: $(grep '^\[0\]' "$w/stderr.txt")"
grep -q 'Could not join multicast group' "$w/stderr.txt" && fail "multicast line at the default level"
start=$(date +%s%N)
kill -TERM "$server_pid"
code=0
wait "$server_pid" || code=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
server_pid=
[ "$code" = 0 ] || fail "exit code $code after SIGTERM"
[ "$elapsed_ms" -lt 1000 ] || fail "the stop took ${elapsed_ms} ms with no call up"
grep -q 'Shutting down$' "$w/stderr.txt" || fail "no shutdown line: $(tail -3 "$w/stderr.txt")"

# As a daemon: returns 0 at once, the pid file names a live process running
# in the working directory, and nothing is copied to the error stream.
w=$dir/daemon
mkdir "$w"
start=$(date +%s%N)
timeout 5 "$deravud" --dir "$w" --pidfile "$w/deravud.pid" --log 9 2>"$w/stderr.txt" >/dev/null \
  || fail "daemon start exit code $?"
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ "$elapsed_ms" -lt 2000 ] || fail "daemon start took ${elapsed_ms} ms"
pid=$(cat "$w/deravud.pid")
[[ "$pid" =~ ^[0-9]+$ ]] || fail "pid file: $pid"
[ "$(tail -c 1 "$w/deravud.pid" | od -An -c | tr -d ' ')" = '\n' ] || fail "pid file line end"
server_pid=$pid
alive "$pid" || fail "daemon not running"
[ "$(readlink "/proc/$pid/cwd")" = "$w" ] || fail "daemon cwd $(readlink "/proc/$pid/cwd")"
[ "$(readlink "/proc/$pid/fd/0")" = /dev/null ] || fail "stdin not /dev/null"
[ "$(ps -o sid= -p "$pid" | tr -d ' ')" = "$pid" ] || fail "no session of its own"
# The open-file limit is raised to the hard limit.
hard=$(ulimit -Hn)
[ "$hard" = unlimited ] || grep -Eq "^Max open files +$hard " "/proc/$pid/limits" \
  || fail "open files: $(grep 'open files' "/proc/$pid/limits")"
sleep 0.3
kill -TERM "$pid"
for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done
server_pid=
[ -s "$w/stderr.txt" ] && fail "daemon wrote to the error stream: $(cat "$w/stderr.txt")"

# The daily log file.
w=$dir/logfile
mkdir "$w"
printf '<pbx-config><log_filename>log/pbx-$.txt</log_filename></pbx-config>' >"$w/pbx.xml"
start_server "$w" --log 9
stop_server
today=$(date +%Y-%m-%d)
[ -f "$w/log/pbx-$today.txt" ] || fail "no log file: $(ls -R "$w")"
grep -q 'Starting up version 3.5.0.3301' "$w/log/pbx-$today.txt" || fail "log file lacks start line"
grep -q '<log_filename>log/pbx-\$.txt</log_filename>' "$w/pbx.xml" || fail "setting lost"

# --config names the settings file: its log level is used and no pbx.xml is
# made. The port override is stored without a save of its own; the next save
# (the dictionary load) writes it too.
w=$dir/config
mkdir "$w"
printf '<pbx-config><log_level>9</log_level></pbx-config>' >"$w/alt.xml"
start_server "$w" --config alt.xml --http-port 8080 --ipv6 false
grep -Eq '^\[8\] [0-9]{14}: Scheduler precision' "$w/stderr.txt" || fail "no level-8 line"
[ -e "$w/pbx.xml" ] && fail "pbx.xml made beside alt.xml"
grep -q '<ip_http_port>8080</ip_http_port>' "$w/alt.xml" || fail "alt.xml lacks the port"
# --ipv6 false: no socket on an IPv6 address.
ss -lnup | grep deravud >/dev/null || fail "no UDP socket at all"
ss -lntup | grep deravud | grep -q '\[' && fail "IPv6 socket with --ipv6 false: $(ss -lntup)"
stop_server

# A settings file that cannot be used is kept under another name before the
# start-up writes the defaults.
w=$dir/broken
mkdir "$w"
printf '<pbx-config><log_level>3</log_level><sys_name>cut' >"$w/broken.xml"
cp "$w/broken.xml" "$w/expected.xml"
"$deravud" --no-daemon --dir "$w" --config broken.xml >/dev/null 2>"$w/stderr.txt" &
server_pid=$!
wait_for_text "$w/stderr.txt" 10 'Settings file broken.xml is incomplete: kept as broken.xml.bad' \
  || fail "no line about the kept file: $(cat "$w/stderr.txt")"
stop_server
cmp -s "$w/broken.xml.bad" "$w/expected.xml" || fail "broken settings file not kept"
grep -q '<log_level>3</log_level>' "$w/broken.xml" || fail "cut-off file values lost"

# The command line.
set +e
out=$("$deravud" --bogus 2>&1)
rc=$?
set -e
[ "$rc" = 1 ] || fail "unknown option exit code $rc"
grep -qx 'Error parsing --bogus' <<<"$out" || fail "no error line: $out"
grep -q '^Usage: deravud' <<<"$out" || fail "no usage text"
for bad in "--log x" "--log 10" "--ipv4 yes" "--http-port 70000" "--dir"; do
  set +e
  # shellcheck disable=SC2086
  "$deravud" $bad >/dev/null 2>&1
  rc=$?
  set -e
  [ "$rc" = 1 ] || fail "'$bad' exit code $rc"
done
"$deravud" --version | grep -qx 'Version: 3.5.0.3301' || fail "version"
set +e
"$deravud" --no-daemon --dir "$dir/missing/dir" >/dev/null 2>&1
rc=$?
"$deravud" --no-daemon --dir "$dir" --ipv4 false --ipv6 false >/dev/null 2>"$dir/nofamily.txt"
rc2=$?
set -e
[ "$rc" = 1 ] || fail "missing --dir exit code $rc"
[ "$rc2" = 1 ] || fail "no address family exit code $rc2"
grep -q 'Neither IPv4 nor IPv6' "$dir/nofamily.txt" || fail "no line for the address families"
echo "startup_log: 1 passed, 0 failed"
