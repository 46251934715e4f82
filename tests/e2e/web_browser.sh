#!/usr/bin/env bash
# The administration web in a real browser: headless Chromium loads the login
# page, logs in as the administrator with the form and lands on the index
# page; the session cookie is HttpOnly (not in document.cookie); with the
# remembered login ticked the browser keeps the long-lived cookie.
set -euo pipefail
deravud=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
[ -x /usr/bin/chromium ] || { echo "chromium not installed: skipped"; exit 0; }
enter_netns "$@"
# Servers started here must not keep descriptors of the caller (a lock).
exec 9>&-
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT
w=$dir/run
bash "$src/scripts/first-extensions.sh" "$w"
mkdir -p "$w/html"
cp "$src"/tests/e2e/web/*.htm "$w/html/"
start_server "$w" --http-port 18080 --https-port 0 --log 5
pw=$(awk '$1 == "admin" { print $2 }' "$w/extensions.txt")
PYTHONPATH=$src/tests/e2e/lib timeout 120 /usr/bin/python3 - "$pw" <<'PY'
import sys
from browser import Browser
pw = sys.argv[1]
base = "http://127.0.0.1:18080/"
def login(b, remember):
    b.goto(base + "login.htm")
    assert "LOGIN-PAGE" in b.html(), b.html()
    b.fill("input[name=login_account]", "admin")
    b.fill("input[name=login_password]", pw)
    if remember:
        b.fill("input[name=login_cookie]", True)
    b.submit("form")
    assert b.wait_for(lambda: b.url().endswith("/reg_index.htm")), b.url()
    assert b.evaluate("document.getElementById('marker').textContent") == \
        "REG-INDEX", b.html()
    assert "session" not in b.evaluate("document.cookie"), "cookie visible"
    return [c for c in b.cookies() if c["name"] == "session"]
with Browser() as b:
    # The root sends a browser without a session to the login page.
    b.goto(base)
    assert b.url().endswith("/login.htm"), b.url()
    cookies = login(b, False)
    assert len(cookies) == 1 and cookies[0]["httpOnly"], cookies
    assert cookies[0]["sameSite"] == "Strict", cookies
    assert cookies[0]["session"], cookies  # ends with the browser
with Browser() as b:
    cookies = login(b, True)
    assert len(cookies) == 1, cookies
    c = cookies[0]
    assert not c["session"] and c["expires"] > 0, c
    assert c["value"].startswith('"') and len(c["value"].split()) == 4, c
print("browser: 2 passed, 0 failed")
PY
