#!/usr/bin/env bash
# The server as the README starts it registers phones: a fresh folder gets
# the domain "localhost", the extension 101 is added through the table
# files, then SIPp registers with digest and refreshes, a wrong password is
# challenged again and never accepted, and baresip (when installed)
# registers and refreshes once while a wrong password never registers it.
# In a network namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_REGISTER_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_REGISTER_INNER=1 exec timeout 150 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"

# First start on a fresh folder, then the extension through the table files.
first_start
add_row extensions 1 "<password>secret</password>"
add_row users 1 "<alias>1</alias><domain>$domain_row</domain><id>1</id><type>extensions</type>"
add_row user_alias 1 "<display>101</display><domain>$domain_row</domain><name>101</name><user>1</user>"
check "start with the extension" start

check "sipp registers with digest and refreshes" sipp_run digest reg_digest.xml 6090 "101;secret;3600"
check "401, 200, 200" expect_codes digest "401 200 200 "
check "wrong password" sipp_run wrong reg_once.xml 6091 "101;wrong;3600;101;<sip:101@127.0.0.1:6091>;1;2"
check "401, 401 and never 200" expect_codes wrong "401 401 "
# bs_config NAME PORT ACCOUNT: a baresip folder $tmp/NAME listening on
# 127.0.0.1:PORT with the one account line (no audio device is opened: it
# places no call).
bs_config() {
  mkdir -p "$tmp/$1"
  printf 'sip_listen 127.0.0.1:%s\nnet_interface 127.0.0.1\nmodule_path /usr/lib/baresip/modules\nmodule_app account.so\n' "$2" >"$tmp/$1/config"
  echo "$3" >"$tmp/$1/accounts"
}
# bs_run NAME SECONDS: runs baresip from $tmp/NAME for SECONDS with its SIP
# trace, then writes $tmp/NAME.wire, one line per response it received
# (code, Contact, Warning, tab-separated): baresip reports its first 200
# only, so its trace tells the rest.
bs_run() {
  timeout "$2" baresip -s -f "$tmp/$1" </dev/null >"$tmp/$1.out" 2>&1
  awk '{ sub(/\r$/, "") }
    /^SIP\/2.0 [0-9]+/ { if (c) print c "\t" ct "\t" w; c = $2; ct = ""; w = ""; next }
    c && /^[Cc]ontact:/ { ct = substr($0, 10) }
    c && /^Warning:/ { w = substr($0, 10) }
    c && /^$/ { print c "\t" ct "\t" w; c = "" }
    END { if (c) print c "\t" ct "\t" w }' "$tmp/$1.out" >"$tmp/$1.wire"
}
# granted NAME: the number of 200s that carry a binding.
granted() { awk -F'\t' '$1 == 200 && $2 != ""' "$tmp/$1.wire" | wc -l; }

# baresip sends rport, so it gets a 30-s flow (28-32 s with the jitter),
# refreshed once in 40 s: two 200s with the binding (the 200 of the
# unregistration at exit carries none).
baresip_refresh() {
  bs_config bs 6200 '<sip:101@127.0.0.1>;auth_pass=secret;regint=3600'
  bs_run bs 40
  cat "$tmp/bs.wire"
  grep -q "200 Ok () \[1 binding\]" "$tmp/bs.out" || return 1
  [ "$(granted bs)" -ge 2 ] || return 1
  ! awk -F'\t' '$1 == 200 && $2 != ""' "$tmp/bs.wire" | grep -vqE ";expires=(2[89]|3[012])\b"
}

# With a wrong password baresip is challenged and refused, with the reason
# in a Warning, and never granted a binding.
baresip_wrong_password() {
  bs_config bsw 6201 '<sip:101@127.0.0.1>;auth_pass=wrong;regint=3600'
  bs_run bsw 8
  cat "$tmp/bsw.wire"
  grep -q "^401.*Password does not match" "$tmp/bsw.wire" || return 1
  ! grep -q "^200" "$tmp/bsw.wire"
}
if command -v baresip >/dev/null; then
  check "baresip registers and refreshes" baresip_refresh
  check "baresip with a wrong password is never registered" baresip_wrong_password
else
  echo "baresip not installed: its checks skipped"
fi
stop
if [ $fail != 0 ]; then
  echo "--- deravud log"; tail -40 "$tmp/deravud.log"
fi
exit $fail
