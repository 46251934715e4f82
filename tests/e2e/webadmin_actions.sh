#!/usr/bin/env bash
# The account and conference actions through the real server, with curl:
# extension 201 as a domain administrator uploads a CSV of 50 accounts from
# the account page's form (the count and a refused column shown on the
# page) and downloads the account list with them; user 202 gets no list,
# saves its own settings page (a column of the administrators refused on
# the page), and as the moderator of a booking gets its calendar text and
# its recording (the same bytes as the file) instead of a page. 202's
# instant message to 201, an unknown name and 203, each registered from one
# SIPp phone that answers MESSAGE, counts the two registrations reached.
# Args: path of deravud.
set -euo pipefail
deravud=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/phones.sh"
command -v curl >/dev/null || { echo "curl not installed: skipped"; exit 0; }
command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
enter_netns "$@"
exec 9>&-
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT
w=$dir/run
bash "$src/scripts/first-extensions.sh" "$w"
# 201 (row 1) administers the domain; 202 (row 2) is a user.
sed -i 's|</row>|<admin>true</admin><web_pass>dom-pw-201</web_pass></row>|' "$w/extensions/1.xml"
sed -i 's|</row>|<web_pass>usr-pw-202</web_pass></row>|' "$w/extensions/2.xml"
mkdir -p "$w/schedules" "$w/recordings"
printf '<?xml version="1.0" encoding="utf-8"?>\n<row><moderator>2</moderator><mpin>4711</mpin><upin>4712</upin><start>1798761600</start><end>1798765200</end><name>Review</name></row>' \
  >"$w/schedules/1.xml"
printf '2' >"$w/schedules/index.txt"
head -c 5000 /dev/urandom >"$w/recordings/conference4711.wav"
# A page of the disk that shows the count of the last instant message.
mkdir -p "$w/html"
printf '<html><span id="im_delivered">{ssi varh im_delivered}</span></html>' \
  >"$w/html/usr_im_sent.htm"
tmp=$dir
run=$w
scen=$src/tests/e2e/sipp
start_server "$w" --http-port 18096 --https-port 0 --log 5
base=http://127.0.0.1:18096/

# login ACCOUNT PASSWORD LEVEL: a cookie jar of a logged-in session.
login() {
  local jar=$dir/$1.jar
  curl -s -c "$jar" -b "$jar" -o /dev/null "${base}login.htm"
  curl -s -c "$jar" -b "$jar" -o /dev/null \
    --data-urlencode "login=1" --data-urlencode "login_account=$1@localhost" \
    --data-urlencode "login_password=$2" --data-urlencode "login_type=$3" \
    "${base}login.htm"
  grep -q session "$jar" || fail "login of $1"
}
login 201 dom-pw-201 domain
login 202 usr-pw-202 user
as201=(-s -b "$dir/201.jar")
as202=(-s -b "$dir/202.jar")

# The upload: 50 extensions, one asking for the admin column.
{
  echo "type;alias;first_name;admin"
  for i in $(seq 3000 3049); do echo "extensions;$i;Name $i;"; done
} >"$dir/accounts.csv"
sed -i 's|^extensions;3007;Name 3007;$|extensions;3007;Name 3007;true|' "$dir/accounts.csv"
page=$(curl "${as201[@]}" -F addacc=1 -F type= -F "csv=@$dir/accounts.csv;type=text/csv" \
  "${base}dom_accounts.htm")
grep -q '<span id="csv_count">50</span>' <<<"$page" || fail "the import's count on the page"
grep -q '<span id="refused_item">admin</span>' <<<"$page" || fail "the refused column on the page"
echo "upload: 50 accounts, the refused column shown"
# Shown once: the next page has neither.
page=$(curl "${as201[@]}" "${base}dom_accounts.htm")
grep -q 'csv_count\|refused_item' <<<"$page" && fail "the messages shown twice"
list=$(curl "${as201[@]}" "${base}dom_accounts.csv")
n=$(grep -c '^30[0-4][0-9];' <<<"$list" || true)
[ "$n" = 50 ] || fail "the account list holds $n of the 50"
echo "download: the 50 accounts listed"
code=$(curl "${as202[@]}" -o "$dir/user_list" -w '%{http_code}' "${base}dom_accounts.csv")
[ "$code" = 403 ] && ! grep -q 3000 "$dir/user_list" || fail "a user got the list ($code)"
echo "download: refused to a user"

# The user's settings page.
page=$(curl "${as202[@]}" --data-urlencode editaccount=1 \
  --data-urlencode "check_hint=false anonymous" --data-urlencode "first_name=Bo<b>" \
  --data-urlencode "users:domain:id=9" "${base}usr_settings.htm")
grep -q 'value="Bo&#60;b&#62;"' <<<"$page" || fail "the saved first name on the settings page"
grep -q '<span id="refused_item">domain</span>' <<<"$page" || fail "the refused column"
echo "usr_settings.htm: saved, the domain column refused"

# The moderator's booking: the calendar, then the recording.
head=$(curl "${as202[@]}" -D - -o "$dir/calendar" "${base}usr_index.htm?sched_conf=1")
grep -qi 'Content-Type: text/calendar;charset="utf-8"' <<<"$head" || fail "no calendar: $head"
grep -q BEGIN:VCALENDAR "$dir/calendar" || fail "the calendar text"
curl "${as202[@]}" -o "$dir/recording" "${base}usr_index.htm?load_conf=1"
cmp -s "$dir/recording" "$w/recordings/conference4711.wav" || fail "the recording's bytes"
# Not the moderator: the page, no recording.
curl "${as201[@]}" -o "$dir/not_mine" "${base}dom_index.htm?load_conf=1"
cmp -s "$dir/not_mine" "$w/recordings/conference4711.wav" && fail "the recording to another"
echo "sched_conf, load_conf: answered for the moderator only"

# The instant message: 201 and 203 each registered from one phone that
# answers one MESSAGE; "nobody" names no account.
printf 'type;alias;password\nextensions;203;pw-203-sip\n' >"$dir/203.csv"
curl "${as201[@]}" -o /dev/null -F addacc=1 -F type= -F "csv=@$dir/203.csv;type=text/csv" \
  "${base}dom_accounts.htm"
wait_udp_port 5060 || fail "the server's SIP port"
pids=()
for n in 201 203; do
  port=$((5070 + n - 200))
  pass=$(extension_password "$n")
  [ "$n" = 203 ] && pass=pw-203-sip
  sipp_register "$n" "$pass" "$port" || fail "$n registers"
  sipp_scenario "rx$n" message_receiver.xml
  sipp_once "rx$n" "$port" x 30 &
  pids+=($!)
  wait_udp_port "$port" || fail "the phone of $n listens"
done
page=$(curl "${as202[@]}" --data-urlencode sendim=1 \
  --data-urlencode "im_dest=201 nobody 203" --data-urlencode "im_msg=Lunch at 1?" \
  "${base}usr_im_sent.htm")
grep -q '<span id="im_delivered">2</span>' <<<"$page" || fail "im_delivered: $page"
for i in 0 1; do
  wait "${pids[$i]}" || fail "a phone got no MESSAGE"
done
for n in 201 203; do
  grep -q "^Lunch at 1?" "$tmp/rx$n.msg" || fail "the text to $n"
done
echo "sendim: two registrations reached, the unknown name skipped"
alive "$server_pid" || fail "the server ended"
echo passed
