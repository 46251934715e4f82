#!/usr/bin/env bash
# Form actions through the real server with curl and the administrator's
# session cookie: which Origin, Referer and Sec-Fetch-Site headers let a
# POST run ("adddomain": the domain's file appears) and which are refused
# with "Form action refused from origin %s" in the log; a GET link runs an
# ordinary action, never "restart", "restore", "savetar", "upload",
# "getconfig" or "loadcore", which run by POST (the host's reboot is a
# script of this test, first on the server's PATH). Then the settings page:
# a refused upload name shown in English and German, an accepted one
# written; an access-list entry refusing an address takes effect at once
# and "da" removes it; in Chromium, a link and a form of another site's page create
# nothing. Args: path of deravud, build dir.
set -euo pipefail
deravud=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
command -v curl >/dev/null || { echo "curl not installed: skipped"; exit 0; }
enter_netns "$@"
exec 9>&-
dir=$(mktemp -d)
trap 'stop_server; [ -n "${KEEP_DIR:-}" ] && cp -r "$dir" "$KEEP_DIR"; rm -rf "$dir"' EXIT
w=$dir/run
bash "$src/scripts/first-extensions.sh" "$w"
mkdir -p "$dir/bin"
printf '#!/bin/sh\ntouch "%s/rebooted"\n' "$dir" >"$dir/bin/reboot"
chmod 700 "$dir/bin/reboot"
export PATH="$dir/bin:$PATH"
port=18094
base=http://127.0.0.1:$port/
start_server "$w" --http-port $port --https-port 0 --log 5
pw=$(awk '$1 == "admin" { print $2 }' "$w/extensions.txt")

login() {  # login LANG: prints the session cookie after a form login
  local jar=$dir/jar.$1
  curl -s -c "$jar" -o /dev/null "${base}login.htm"
  curl -s -b "$jar" -c "$jar" -o /dev/null --data-urlencode "login_account=admin" \
    --data-urlencode "login_password=$pw" --data-urlencode "lang=$1" \
    -d "login=1&login_type=system" "${base}login.htm"
  sed -n 's/.*\tsession\t\(.*\)$/session=\1/p' "$jar" | tail -1
}
cookie=$(login en)
[ -n "$cookie" ] || fail "no session for the administrator"
domain_made() { grep -qs ">$1<" "$w"/domain_alias/*.xml; }

n=0
check() {  # check EXPECT HEADER...: POST adddomain with the headers
  local expect=$1
  shift
  n=$((n + 1))
  local name="o$n.example" args=()
  for h in "$@"; do args+=(-H "$h"); done
  code=$(curl -s -o /dev/null -w '%{http_code}' -b "$cookie" "${args[@]}" \
    -d "adddomain=1&primary_name=$name" "${base}reg_domains.htm")
  [ "$code" = 200 ] || fail "$*: answer $code"
  if domain_made "$name"; then got=runs; else got=refused; fi
  [ "$got" = "$expect" ] || fail "${*:-no headers}: $got, expected $expect"
  echo "${*:-no headers}: $got"
}
own="http://127.0.0.1:$port"
check runs "Origin: $own"
check refused "Origin: http://evil.example"
check refused "Origin: http://127.0.0.1:$((port + 1))"
check refused "Origin: null"
check runs "Referer: $own/reg_domains.htm"
check refused "Referer: http://evil.example/reg_domains.htm"
check runs
check refused "Sec-Fetch-Site: cross-site"
check refused "Sec-Fetch-Site: same-site"
check runs "Sec-Fetch-Site: same-origin"
check runs "Sec-Fetch-Site: none"
check refused "Sec-Fetch-Site: same-origin" "Origin: http://evil.example"
log=$(curl -s -b "$cookie" "${base}reg_logfile.htm")
grep -q "Form action refused from origin http://evil.example" <<<"$log" ||
  fail "the log page does not show the refusal"
grep -q "Form action refused from origin Sec-Fetch-Site: same-site" <<<"$log" ||
  fail "the log page does not show the Sec-Fetch-Site refusal"

# A GET link of the server's pages runs an ordinary action ...
curl -s -o /dev/null -b "$cookie" "${base}reg_domains.htm?adddomain=1&primary_name=get.example"
domain_made get.example || fail "a GET link did not run"
# ... but from another site's page, or without the cookie, nothing.
curl -s -o /dev/null -b "$cookie" -H "Sec-Fetch-Site: same-site" \
  "${base}reg_domains.htm?adddomain=1&primary_name=link.example"
curl -s -o /dev/null "${base}reg_domains.htm?adddomain=1&primary_name=nocookie.example"
! domain_made link.example || fail "a link from another site ran"
! domain_made nocookie.example || fail "a link without the session ran"

# The six actions that change the whole system: GET runs none.
mkdir -p "$w/html"
get() { curl -s -o /dev/null -b "$cookie" "${base}reg_settings.htm?$1"; }
post() { curl -s -o /dev/null -b "$cookie" "$@" "${base}reg_settings.htm"; }
get "restart=1"
get "upload=1&name=html/by_get.txt&file=x"
get "loadcore=1&ringtones=x"
get "restore=1"
get "getconfig=1&pnp_uri=http://127.0.0.1:1/x"
get "savetar=1&tar=x"
[ ! -e "$dir/rebooted" ] || fail "restart ran by GET"
[ ! -e "$w/html/by_get.txt" ] || fail "upload ran by GET"
[ ! -e "$w/html/ringtones.xml" ] || fail "loadcore ran by GET"
log=$(curl -s -b "$cookie" "${base}reg_logfile.htm")
for what in "default configuration" "This is not a tar file" "HTTP client"; do
  ! grep -q "$what" <<<"$log" || fail "an action ran by GET: $what"
done
post -d "restart=1"
for ((i = 0; i < 100; i++)); do [ -e "$dir/rebooted" ] && break; sleep 0.1; done
[ -e "$dir/rebooted" ] || fail "restart did not run by POST"
post -d "getconfig=1&pnp_uri=http://127.0.0.1:1/x"
for ((i = 0; i < 100; i++)); do
  curl -s -b "$cookie" "${base}reg_logfile.htm" | grep -q "HTTP client" && break
  sleep 0.1
done
curl -s -b "$cookie" "${base}reg_logfile.htm" | grep -q "HTTP client" ||
  fail "getconfig did not run by POST"
echo "GET runs none of the six; POST restarts (through the test's reboot)"

# The access list: an entry refusing 127.0.0.2 reaches the running list at
# once (that address is dropped, 127.0.0.1 still served); "da" removes it.
from2() { curl -s -o /dev/null -w '%{http_code}' --interface 127.0.0.2 "${base}login.htm" || true; }
# (a new visitor is answered 302 to its session; a refused one nothing)
[ "$(from2)" != 000 ] || fail "127.0.0.2 is not served before the entry"
post -d "addaccess=1&ip=127.0.0.2&netmask=32&type=false"
[ "$(from2)" = 000 ] || fail "the refused address was served: $(from2)"
[ "$(curl -s -o /dev/null -w '%{http_code}' -b "$cookie" "${base}reg_index.htm")" = 200 ] ||
  fail "127.0.0.1 refused by the entry of 127.0.0.2"
page=$(curl -s -b "$cookie" "${base}reg_access.htm")
grep -q "127.0.0.2/32</td><td>Refused" <<<"$page" || fail "the access page does not list the entry"
entry=$(grep -l ">127.0.0.2<" "$w"/accesslist/*.xml | head -1)
[ -n "$entry" ] || fail "no stored access entry"
entry=$(basename "$entry" .xml)
post -d "da=$entry"
[ "$(from2)" != 000 ] || fail "127.0.0.2 is still refused after da"
echo "addaccess refuses 127.0.0.2 at once; da admits it again"

# The settings page: a refused upload name is named on the page, in
# English and in German; a good one is written.
page=$(curl -s -b "$cookie" -F "upload=1" -F "name=../outside.txt" \
  -F "file=@$w/extensions.txt" "${base}reg_settings.htm")
grep -q 'id="refused">Not accepted: <span id="refused_item">../outside.txt' <<<"$page" ||
  fail "no refusal on the settings page"
[ ! -e "$dir/outside.txt" ] || fail "an upload left the working directory"
page=$(curl -s -b "$cookie" "${base}reg_settings.htm")
! grep -q 'id="refused"' <<<"$page" || fail "the refusal stays on the page"
printf 'a\0b\r\n' >"$dir/upload.bin"
curl -s -o /dev/null -b "$cookie" -F "upload=1" -F "name=html/up.bin" \
  -F "file=@$dir/upload.bin" "${base}reg_settings.htm"
cmp -s "$dir/upload.bin" "$w/html/up.bin" || fail "the upload's bytes differ"
cookie=$(login de)
page=$(curl -s -b "$cookie" -F "upload=1" -F "name=/etc/x" \
  -F "file=@$dir/upload.bin" "${base}reg_settings.htm")
grep -q 'id="refused">Nicht angenommen: <span id="refused_item">/etc/x' <<<"$page" ||
  fail "no German refusal on the settings page"
# The plug-and-play page: a description file name (from the setting) that
# would leave html/ is refused and named there.
post -d "save=1&pnp_description=../evil.xml"
page=$(curl -s -b "$cookie" -F "loadcore=1" -F "pnp=@$dir/upload.bin" "${base}reg_pnpparm.htm")
grep -q 'id="refused">Nicht angenommen: <span id="refused_item">html/../evil.xml' <<<"$page" ||
  fail "no refusal on the plug-and-play page"
[ ! -e "$w/evil.xml" ] || fail "loadcore wrote outside html/"
post -d "save=1&pnp_description=pnp.xml"
# The log page empties the log.
post -d "clearlog=1"
! grep -q "Form action refused" <<<"$(curl -s -b "$cookie" "${base}reg_logfile.htm")" ||
  fail "clearlog kept the log"

# Chromium: a link followed and a form posted from a page of another site
# (another port of the same host: the Strict cookie travels, Sec-Fetch-Site
# says "same-site") create nothing; the same link from the server's own
# page creates its domain.
if [ -x /usr/bin/chromium ] && /usr/bin/python3 -c "import websocket" 2>/dev/null; then
  PYTHONPATH=$src/tests/e2e/lib timeout 150 /usr/bin/python3 - "$port" "$pw" <<'PY' ||
import http.server, socketserver, sys, threading, time
from browser import Browser
port, pw = sys.argv[1:3]
base = "http://127.0.0.1:%s/" % port
link = base + "reg_domains.htm?adddomain=1&primary_name=%s"
page = ('<html><body><a id="go" href="%s">go</a>'
        '<form id="f" method="post" action="%sreg_domains.htm">'
        '<input name="adddomain" value="1">'
        '<input name="primary_name" value="xpost.example"></form>'
        '</body></html>' % (link % "xlink.example", base)).encode()
class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(page)
    def log_message(self, *args):
        pass
site = socketserver.TCPServer(("127.0.0.1", 0), Page)
threading.Thread(target=site.serve_forever, daemon=True).start()
other = "http://127.0.0.1:%d/" % site.server_address[1]
def domains(b):
    b.goto(base + "reg_domains.htm")
    return b.html()
with Browser() as b:
    b.goto(base + "login.htm")
    b.fill("#login_account", "admin")
    b.fill("#login_password", pw)
    b.submit("#login")
    b.wait_for(lambda: "reg_index.htm" in b.url())
    assert "reg_index.htm" in b.url(), b.url()
    b.goto(other)
    b.events = []  # the load of the navigation below, not an earlier one
    b.evaluate("document.getElementById('go').click()")
    assert b.wait_for(lambda: b.url().startswith(base)), "the link"
    b.wait_for_load()
    b.goto(other)
    b.events = []
    b.evaluate("document.getElementById('f').submit()")
    assert b.wait_for(lambda: b.url().startswith(base)), "the form"
    b.wait_for_load()
    # The same link from the server's own page runs.
    b.goto(base + "reg_domains.htm")
    b.events = []
    b.evaluate("location.href = %r" % (link % "own.example"))
    assert b.wait_for(lambda: "own.example" in b.url()), "the own link"
    b.wait_for_load()
    listed = domains(b)
    b.goto(base + "reg_logfile.htm")
    refusals = b.html().count("Form action refused from origin " + other[:-1])
    assert refusals == 2, "%d refusals logged" % refusals
    assert "own.example" in listed, "the own page's link did not run"
    for name in ("xlink.example", "xpost.example"):
        assert name not in listed, name + " was created from another site"
site.shutdown()
print("chromium: another site's link and form create nothing")
PY
    fail "Chromium's requests from another site"
else
  echo "chromium or python3-websocket missing: the browser's requests skipped"
fi
alive "$server_pid" || fail "the server ended"
echo "form origins: passed"
