#!/usr/bin/env bash
# The maintenance thread on a moved wall clock (faketime, the monotonic clock
# left alone): started at 00:14:50 with reboot "next", the 00:15 pass logs
# "Automatic reboot" and about 10 s later the process ends with exit code 0,
# the setting cleared in the file; started at 23:59:50 with "wait", the
# midnight job leaves "next" in the file and the 00:00 pass does not reboot
# yet. The server itself clears the setting when it starts.
set -euo pipefail
deravud=$1
build=$2
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
dir=$(mktemp -d)
probe_pids=()
trap 'stop_server; for p in "${probe_pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT
# libfaketime preloaded directly, so that the pid is the probe's own. The
# monotonic clock stays real; without the library's monotonic fix the timed
# condition waits of the log writer do not spin.
faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -1)
[ -n "$faketime_lib" ] || fail "libfaketime not installed"
probe=$build/maintenance_probe
[ -x "$probe" ] || fail "no $probe"

settings() {  # settings DIR REBOOT
  mkdir -p "$1"
  printf '<pbx-config><reboot>%s</reboot><log_level>5</log_level><ip_snmp_port>0</ip_snmp_port><ip_tftp_port>0</ip_tftp_port></pbx-config>' "$2" >"$1/pbx.xml"
}
reboot_value() { sed -n 's:.*<reboot>\([^<]*\)</reboot>.*:\1:p' "$1/pbx.xml"; }

start_probe() {  # start_probe DIR FAKE_START
  LD_PRELOAD=$faketime_lib FAKETIME="@$2" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    FAKETIME_FORCE_MONOTONIC_FIX=0 "$probe" "$1" 2>"$1/stderr.txt" >/dev/null &
  probe_pids+=($!)
}

settings "$dir/next" next
settings "$dir/wait" wait
start_probe "$dir/next" "2026-12-29 00:14:50"
next_pid=${probe_pids[-1]}
start_probe "$dir/wait" "2026-12-28 23:59:50"
wait_pid=${probe_pids[-1]}
t0=$(date +%s.%N)

wait_for_text "$dir/next/stderr.txt" 15 "Automatic reboot" || fail "no reboot logged: $(cat "$dir/next/stderr.txt")"
t1=$(date +%s.%N)
[ "$(reboot_value "$dir/next")" = "" ] || fail "reboot still $(reboot_value "$dir/next")"
alive "$next_pid" || fail "ended before the 10 s delay"
rc=0
wait "$next_pid" || rc=$?
t2=$(date +%s.%N)
[ "$rc" = 0 ] || fail "exit code $rc"
python3 - "$t0" "$t1" "$t2" <<'PY' || fail "reboot timing"
import sys
t0, t1, t2 = map(float, sys.argv[1:])
# The pass at 00:15 comes 10 s after the start, the end 10 s after the line.
assert 8 <= t1 - t0 <= 13, t1 - t0
assert 9 <= t2 - t1 <= 12, t2 - t1
PY

# By now the clock of the other one is past midnight.
for _ in $(seq 40); do [ "$(reboot_value "$dir/wait")" = next ] && break; sleep 0.1; done
[ "$(reboot_value "$dir/wait")" = next ] || fail "after midnight: $(reboot_value "$dir/wait")"
sleep 1
alive "$wait_pid" || fail "rebooted at the midnight pass"
! grep -q "Automatic reboot" "$dir/wait/stderr.txt" || fail "reboot logged at midnight"

# The server clears the setting when it starts.
settings "$dir/server" next
start_server "$dir/server" --http-port 0 --https-port 0 --log 5
for _ in $(seq 40); do [ "$(reboot_value "$dir/server")" = "" ] && break; sleep 0.05; done
[ "$(reboot_value "$dir/server")" = "" ] || fail "server kept reboot $(reboot_value "$dir/server")"
stop_server
echo "maintenance_reboot: 1 passed, 0 failed"
