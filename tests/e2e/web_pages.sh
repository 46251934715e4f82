#!/usr/bin/env bash
# The built-in pages in headless Chromium: the login page (its forms, no
# broken image, a screenshot that is not of one colour), the administrator's,
# the domain administrator's and the user's index pages after a login with
# the form, the user's calls, mailbox and queue pages of the menu, the
# operator panel opened through the login page's second form, the German
# words of a login with lang "de", the 403 page for a user asking for the
# administrator's page, and values from the tables shown as text, never run
# as script. Screenshots are kept in the build folder.
set -euo pipefail
deravud=$1
build=${2:-.}
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
[ -x /usr/bin/chromium ] || { echo "chromium not installed: skipped"; exit 0; }
enter_netns "$@"
exec 9>&-
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT
w=$dir/run
bash "$src/scripts/first-extensions.sh" "$w"
shots=$(cd "$build" && pwd)/web_pages_screenshots
mkdir -p "$shots"
# 202 administers its domain; 201 has missed calls, one from a caller whose
# display name is markup.
# Web logins use web_pass: the extensions' passwords serve as theirs.
for r in 1 2; do
  sed -i 's|<password>\([^<]*\)</password>|<password>\1</password><web_pass>\1</web_pass>|' "$w/extensions/$r.xml"
done
sed -i 's|<password>|<admin>true</admin><first_name>\&quot;\&gt;\&lt;script\&gt;window.__x=1\&lt;/script\&gt;</first_name><password>|' "$w/extensions/2.xml"
mkdir -p "$w/cdr"
printf '<?xml version="1.0" encoding="utf-8"?>\n<row><f>%s</f><ts>1305624600</ts><tu>1</tu></row>' \
  '&quot;&lt;img src=x onerror=\&quot;window.__x=1\&quot;&gt;&quot; &lt;sip:55@localhost&gt;' >"$w/cdr/1.xml"
printf '<?xml version="1.0" encoding="utf-8"?>\n<row><f>&lt;sip:56@localhost&gt;</f><ts>1305624700</ts><tu>1</tu></row>' >"$w/cdr/2.xml"
printf '3' >"$w/cdr/index.txt"
# A voicemail message of 201 from a caller whose display name is markup;
# 201 watches 202 and 203 on the operator panel.
mkdir -p "$w/messages"
printf '<?xml version="1.0" encoding="utf-8"?>\n<row><user>1</user><start>1305624800</start><from>%s</from><duration>12</duration><new>true</new></row>' \
  '&quot;&lt;img src=x onerror=\&quot;window.__x=3\&quot;&gt;&quot; &lt;sip:57@localhost&gt;' >"$w/messages/1.xml"
printf '2' >"$w/messages/index.txt"
sed -i 's|<password>|<pacusers>202 203</pacusers><password>|' "$w/extensions/1.xml"
# A music-on-hold source whose name is markup, and a page of the test's own
# (disk files come before the built-in ones) that shows the extensions'
# names through the address-book loop and the sources in their control.
mkdir -p "$w/mohs" "$w/html"
printf '<?xml version="1.0" encoding="utf-8"?>\n<row><name>&lt;img src=x onerror=&quot;window.__x=2&quot;&gt;</name></row>' >"$w/mohs/1.xml"
printf '2' >"$w/mohs/index.txt"
cat >"$w/html/names.htm" <<'HTM'
{ssi permission user}<html><body><table id="book">{loop start adrbook 10}<tr class="row"><td>{ssi varh first_name}</td><td>{ssi varh number}</td></tr>{loop end}</table>
<form>{ssi list_moh moh_none mid Pick}</form></body></html>
HTM
start_server "$w" --http-port 18081 --https-port 0 --log 5
pw=$(awk '$1 == "admin" { print $2 }' "$w/extensions.txt")
p201=$(awk '$1 == "201" { print $2 }' "$w/extensions.txt")
p202=$(awk '$1 == "202" { print $2 }' "$w/extensions.txt")
PYTHONPATH=$src/tests/e2e/lib timeout 150 /usr/bin/python3 - "$pw" "$p201" "$p202" "$shots" <<'PY'
import base64, io, sys
from browser import Browser
pw, p201, p202, shots = sys.argv[1:5]
base = "http://127.0.0.1:18081/"
try:
    from PIL import Image, ImageStat
except ImportError:
    Image = None

def screenshot(b, name):
    data = base64.b64decode(b.call("Page.captureScreenshot", format="png")["data"])
    with open("%s/%s.png" % (shots, name), "wb") as f:
        f.write(data)
    if Image is not None:
        im = Image.open(io.BytesIO(data)).convert("L")
        assert max(ImageStat.Stat(im).var) > 0, name + " is of one colour"

def statuses(b):
    return [e["params"]["response"]["status"] for e in b.events
            if e.get("method") == "Network.responseReceived"]

def login(b, account, password, lang=""):
    b.goto(base + "login.htm")
    b.fill("#login_account", account)
    b.fill("#login_password", password)
    b.fill("#lang", lang)
    b.submit("#login")
    b.wait_for(lambda: "index.htm" in b.url())

def text(b):
    return b.evaluate("document.body.innerText")

with Browser() as b:
    b.goto(base + "login.htm")
    for field in ("login_account", "login_password", "login_type", "lang",
                  "login_submit"):
        assert b.evaluate("!!document.getElementById('%s')" % field), field
    codes = statuses(b)
    assert codes and all(c in (200, 304) for c in codes), codes
    assert b.evaluate("Array.from(document.images).every(i => i.naturalWidth > 0)")
    screenshot(b, "login")

    login(b, "admin", pw)
    assert b.url().endswith("/reg_index.htm"), b.url() + b.html()
    assert "3.5.0.3301 (Linux)" in b.evaluate("document.getElementById('version').textContent")
    assert "uptime:" in b.evaluate("document.getElementById('uptime').textContent")
    assert b.evaluate("document.querySelectorAll('#menubar img[src*=\"main_sel\"]').length") >= 5
    assert b.evaluate("Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)")
    screenshot(b, "reg_index")
    b.goto(base + "logout.htm")
    assert b.evaluate("!!document.getElementById('login_account')"), b.html()

with Browser() as b:
    login(b, "202@localhost", p202)
    assert b.url().endswith("/dom_index.htm"), b.url() + text(b)
    assert "localhost" in text(b)
    screenshot(b, "dom_index")

with Browser() as b:
    login(b, "201@localhost", p201)
    assert b.url().endswith("/usr_index.htm"), b.url()
    rows = b.evaluate("document.querySelectorAll('#missed tr.row').length")
    assert rows == 2, b.html()
    assert '<img src=x onerror="window.__x=1">' in text(b), text(b)
    assert b.evaluate("typeof window.__x") == "undefined"
    screenshot(b, "usr_index")
    b.goto(base + "names.htm")
    assert '"><script>window.__x=1</script>' in text(b), b.html()
    assert b.evaluate("document.querySelectorAll('#book script').length") == 0
    assert b.evaluate("document.querySelector('#mid option[value=\"1\"]').textContent") == \
        '<img src=x onerror="window.__x=2">', b.html()
    assert b.evaluate("typeof window.__x") == "undefined"
    b.goto(base + "reg_index.htm")
    assert "Please log in with the appropriate permissions" in text(b), b.html()
    b.goto(base + "usr_index.htm")
    assert b.evaluate("!!document.getElementById('missed')")

def count(b, selector):
    return b.evaluate("document.querySelectorAll(%r).length" % selector)

# The user's pages of the menu: the calls, the mailbox and the queue.
with Browser() as b:
    login(b, "201@localhost", p201)
    assert count(b, '#menubar a[href="usr_callog.htm"]') == 1, b.html()
    assert count(b, '#submenubar a[href="usr_mailbox.htm"]') == 1, b.html()
    b.goto(base + "usr_callog.htm")
    assert count(b, "#missed_calls tr.dual_row1, #missed_calls tr.dual_row2") == 2, b.html()
    assert count(b, "#all_calls tr.dual_row1, #all_calls tr.dual_row2") == 2, b.html()
    assert count(b, '#all_calls a[href="remote_call.htm?dest=55"]') == 1, b.html()
    assert '<img src=x onerror="window.__x=1">' in text(b), text(b)
    assert b.evaluate("Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)")
    b.goto(base + "usr_mailbox.htm")
    assert count(b, '#messages a[href="message.wav?msg=1"]') == 1, b.html()
    assert count(b, '#messages a[href="usr_mailbox.htm?msgdel=1"]') == 1, b.html()
    assert '<img src=x onerror="window.__x=3">' in text(b), text(b)
    assert b.evaluate("Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)")
    b.goto(base + "usr_acd.htm")
    assert count(b, "#queue_calls") == 1 and count(b, "#queue_agents") == 1, b.html()
    assert b.evaluate("typeof window.__x") == "undefined"
    assert not b.errors, b.errors

with Browser() as b:
    login(b, "201@localhost", p201, "de")
    t = text(b)
    assert "Verpasste Anrufe" in t and "Abmelden" in t, t
    b.goto(base + "usr_callog.htm")
    assert "Anrufliste" in text(b) and "Dauer" in text(b), text(b)

# The operator panel through the second form of the login page.
with Browser() as b:
    b.goto(base + "login.htm")
    b.fill("#panel_account", "201@localhost")
    b.fill("#panel_password", p201)
    b.submit("#panel_login")
    b.wait_for(lambda: b.url().endswith("/pac_user.htm"))
    assert b.url().endswith("/pac_user.htm"), b.url() + text(b)
    assert "Operator panel" in text(b) and count(b, "#panel") == 1, b.html()
    assert not b.errors, b.errors
print("web pages: passed")
PY
