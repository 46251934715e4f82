"""The administration's list pages in headless Chromium, for
web_admin_lists.sh.

    web_admin_lists.py prepare RUN
    web_admin_lists.py browse BASE RUN SHOTS ADMIN-PW P201 P202

prepare: writes, while the server is down, rows beside the first start's
"localhost" (201, 202): an administrator's mark and web passwords for 201
and 202, texts with markup in a first name, a trunk, a dial plan and its
rule, an address-book entry, a button parameter and a music-on-hold source;
a second domain "other.test" with rows of its own that must never show;
"big.test" with 5,000 extensions and "small.test" with 50.

browse: as the system administrator, the domain administrator and a user,
reaches every list page by clicking menu links, and checks on each: a
screenshot of more than one colour, one "tr" per predicted row with the
names as text, no alert, no script or console error. Then the forms the
lists open (trunk and dial-plan rule saved unchanged, the address-book
entry, button profile and music-on-hold source filled from their rows),
the AJAX suggestions (the text of the stored names, shown as text), and the
pages of the 5,000-account domain. Prints one line per step; exits 1 at the
first failed check.
"""

import base64
import glob
import io
import json
import os
import sys
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

from browser import Browser

TRAP = ("window.__alerts = []; window.alert = function (m) {"
        " window.__alerts.push(String(m)); };")
SCRIPT = "<script>alert(1)</script>"
IMG = '"><img src=x onerror=alert(1)>'
AMP = "&amp;"

try:
    from PIL import Image, ImageStat
except ImportError:
    Image = None


def die(message):
    print("FAIL: " + message)
    sys.exit(1)


# ---- prepare -----------------------------------------------------------------

class Rows:
    """Row files of a stopped server's folder."""

    def __init__(self, run):
        self.run = run
        self.next = {}

    def peek(self, table):
        """The row number the next add to the table takes."""
        if table not in self.next:
            index = os.path.join(self.run, table, "index.txt")
            n = 1
            if os.path.exists(index):
                n = int(open(index).read().strip() or 1)
            self.next[table] = n
        return self.next[table]

    def add(self, table, **columns):
        folder = os.path.join(self.run, table)
        os.makedirs(folder, exist_ok=True)
        row = self.peek(table)
        self.next[table] = row + 1
        body = "".join("<%s>%s</%s>" % (k, escape(v), k)
                       for k, v in sorted(columns.items()))
        with open(os.path.join(folder, "%d.xml" % row), "w") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<row>%s</row>'
                    % body)
        return row

    def close(self):
        for table, n in self.next.items():
            with open(os.path.join(self.run, table, "index.txt"), "w") as f:
                f.write(str(n))

    def set(self, table, row, column, value):
        path = os.path.join(self.run, table, "%d.xml" % row)
        root = ET.parse(path).getroot()
        e = root.find(column)
        if e is None:
            e = ET.SubElement(root, column)
        e.text = value
        with open(path, "w") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n'
                    + ET.tostring(root, encoding="unicode"))


def find_rows(run, table, **wanted):
    found = []
    for path in glob.glob(os.path.join(run, table, "*.xml")):
        root = ET.parse(path).getroot()
        if all((root.findtext(k) or "") == v for k, v in wanted.items()):
            found.append(int(os.path.basename(path)[:-4]))
    return sorted(found)


def column(run, table, row, name):
    root = ET.parse(os.path.join(run, table, "%d.xml" % row)).getroot()
    return root.findtext(name) or ""


def domain(r, name):
    d = r.add("domains", name=name)
    r.add("domain_alias", domain=str(d), name=name)
    return d


def extension(r, d, name, **columns):
    x = r.add("extensions", **columns)
    u, a = r.peek("users"), r.peek("user_alias")
    r.add("users", domain=str(d), type="extensions", id=str(x), alias=str(a))
    r.add("user_alias", domain=str(d), name=name, display=name, user=str(u))
    return u


def prepare(run):
    r = Rows(run)
    local = find_rows(run, "domains", name="localhost")[0]
    for u in find_rows(run, "users", domain=str(local)):
        x = int(column(run, "users", u, "id"))
        r.set("extensions", x, "web_pass",
              column(run, "extensions", x, "password"))
    x202 = int(column(run, "users", find_rows(
        run, "user_alias", name="202")[0], "id"))
    r.set("extensions", x202, "admin", "true")
    u201 = int(column(run, "user_alias", find_rows(
        run, "user_alias", name="201")[0], "user"))
    r.set("extensions", int(column(run, "users", u201, "id")), "first_name",
          IMG)
    r.set("extensions", x202, "mb_enable", "false")
    extension(r, local, "203", first_name=SCRIPT,
              password="pw203-secret", mb_enable="false")
    extension(r, local, "204", first_name="Al", display_name=AMP)
    other = domain(r, "other.test")
    extension(r, other, "901", first_name="Elsewhere")
    d = str(local)
    r.add("trunks", domain=d, name="T" + SCRIPT, type="register",
          reg_registrar="127.0.0.1:5999", reg_pass="trunk-secret",
          status="200 OK", minor=IMG, dtmf="rfc2833")
    r.add("trunks", domain=str(other), name="OtherTrunk", type="gateway")
    plan = r.add("dial_plan", domain=d, name="P" + IMG)
    r.add("dial_plan_entry", id=str(plan), preference="10", trunk="-",
          pattern=IMG + AMP, replacement="x")
    r.add("dial_plan", domain=str(other), name="OtherPlan")
    r.add("adrbook", domain=d, number="5551", first="Ann",
          name=SCRIPT, speed="*1", comment=AMP)
    r.add("adrbook", domain=d, number="5552", first="Bo", name="Shared")
    r.add("adrbook", domain=d, user=str(u201), number="5553", first="Own",
          name=IMG)
    r.add("adrbook", domain=str(other), number="5559", first="Other",
          name="Theirs")
    profile = r.add("button_lists", domain=d, name="Desk" + SCRIPT)
    r.add("buttons", profile=str(profile), number="1", type="speed",
          parameter=IMG)
    r.add("button_lists", domain=str(other), name="TheirProfile")
    r.add("mohs", name="Jazz" + SCRIPT, type="file", file="moh/jazz.wav")
    big, small = domain(r, "big.test"), domain(r, "small.test")
    for i in range(5000):
        extension(r, big, str(10000 + i))
    for i in range(50):
        extension(r, small, str(10000 + i))
    r.close()
    print("rows written")


# ---- browse ------------------------------------------------------------------

class Session:
    def __init__(self, b, base, shots):
        self.b, self.base, self.shots = b, base, shots

    def clean(self, what):
        self.b.drain()
        alerts = self.b.evaluate("window.__alerts")
        if alerts:
            die("%s: alert ran: %r" % (what, alerts))
        if self.b.errors:
            die("%s: page errors: %r" % (what, self.b.errors))

    def statuses(self):
        return [e["params"]["response"]["status"] for e in self.b.events
                if e.get("method") == "Network.responseReceived"]

    def loaded(self, page):
        if not self.b.url().split("?")[0].endswith("/" + page):
            die("%s: at %s" % (page, self.b.url()))
        bad = [s for s in self.statuses() if s not in (200, 304)]
        if bad:
            die("%s: answers %r" % (page, bad))
        self.clean(page)
        self.screenshot(page)

    def screenshot(self, name):
        data = base64.b64decode(self.b.call("Page.captureScreenshot")["data"])
        with open(os.path.join(self.shots, name + ".png"), "wb") as f:
            f.write(data)
        if Image is not None:
            im = Image.open(io.BytesIO(data)).convert("L")
            if max(ImageStat.Stat(im).var) <= 0:
                die(name + ": the screenshot is of one colour")

    def click(self, selector, page):
        """Clicks the first link the selector finds; waits for the page."""
        self.b.events = []
        ok = self.b.evaluate(
            "(function(){var a=document.querySelector(%s); if(!a) return false;"
            " a.click(); return true;})()" % json.dumps(selector))
        if not ok:
            die("no link %s on %s" % (selector, self.b.url()))
        self.b.wait_for_load()
        self.loaded(page)

    def menu(self, page):
        self.click("a[href^=%s]" % json.dumps(page), page)

    def rows(self, table):
        """The cell texts of the table's rows after its heading."""
        return self.b.evaluate(
            "Array.from(document.querySelectorAll('#%s tr')).slice(1)"
            ".map(function(r){return Array.from(r.cells)"
            ".map(function(c){return c.textContent;});})" % table)

    def expect_rows(self, table, first_cells):
        got = [r[0] for r in self.rows(table)]
        if got != first_cells:
            die("%s rows: %r, expected %r" % (table, got, first_cells))
        if self.b.evaluate("document.querySelectorAll('#%s script').length"
                           % table):
            die(table + ": a script element from a row")

    def value(self, selector):
        return self.b.evaluate("document.querySelector(%s).value"
                               % json.dumps(selector))

    def submit(self, form, page):
        self.b.submit(form)
        self.loaded(page)

    def fetch(self, url):
        return self.b.evaluate(
            "fetch(%s).then(function(r){return r.text();})" % json.dumps(url))


def login(b, base, account, password, index):
    b.goto(base + "login.htm")
    b.fill("#login_account", account)
    b.fill("#login_password", password)
    b.submit("#login")
    if not b.wait_for(lambda: b.url().endswith("/" + index)):
        die("login %s: %s" % (account, b.url()))


def new_browser():
    b = Browser()
    b.on_new_document(TRAP)
    return b


def admin_pages(s, run):
    s.menu("reg_domains.htm")
    names = sorted(column(run, "domain_alias", a, "name")
                   for a in find_rows(run, "domain_alias"))
    s.expect_rows("domains", names)
    big = [r for r in s.rows("domains") if r[0] == "big.test"][0]
    if big[2] != "5000":
        die("big.test counts %r accounts" % big[2])
    print("reg_domains.htm: %d domain names" % len(names))
    s.menu("reg_status.htm")
    s.expect_rows("calls", [])
    s.menu("reg_moh.htm")
    moh = find_rows(run, "mohs", type="file")[0]
    s.b.goto(s.base + "reg_moh.htm?editmoh=%d" % moh)
    s.loaded("reg_moh.htm")
    if s.value("#name") != "Jazz" + SCRIPT or s.value("#file") != "moh/jazz.wav":
        die("music-on-hold form: %r" % s.value("#name"))
    print("reg_status.htm, reg_moh.htm: filled from the row")
    # the domain pages of "localhost", chosen from the domain list
    s.menu("reg_domains.htm")
    local = find_rows(run, "domains", name="localhost")[0]
    s.click("#domains a[href$='gotodomain=%d']" % local, "dom_index.htm")


def domain_pages(s, run, local):
    s.menu("dom_accounts.htm")
    names = sorted(column(run, "user_alias", a, "display")
                   for a in find_rows(run, "user_alias", domain=local))
    # 202 administers the domain: its mark follows the name
    s.expect_rows("accounts", [n + "*" if n == "202" else n for n in names])
    row203 = [r for r in s.rows("accounts") if r[0] == "203"][0]
    if row203[1] != "Extension (%s)" % SCRIPT:
        die("203's name shown as %r" % row203[1])
    row204 = [r for r in s.rows("accounts") if r[0] == "204"][0]
    if row204[1] != "Extension (Al %s)" % AMP:
        die("204's name shown as %r" % row204[1])
    print("dom_accounts.htm: %d aliases" % len(names))
    s.menu("dom_dialplans.htm")
    s.expect_rows("dialplans", ["P" + IMG])
    s.click("#dialplans a[href*='dialplan=']", "dom_dialplan_edit.htm")
    plan = find_rows(run, "dial_plan", domain=local)[0]
    rule = find_rows(run, "dial_plan_entry", id=str(plan))[0]
    if s.value("input[name=dpc1]") != IMG + AMP:
        die("rule pattern shown as %r" % s.value("input[name=dpc1]"))
    s.submit("#dialplan_form", "dom_dialplan_edit.htm")
    if column(run, "dial_plan_entry", rule, "pattern") != IMG + AMP:
        die("the saved pattern changed: %r"
            % column(run, "dial_plan_entry", rule, "pattern"))
    print("dom_dialplan_edit.htm: the rule saved unchanged")
    s.menu("dom_trunks.htm")
    trunk = find_rows(run, "trunks", domain=local)[0]
    s.expect_rows("trunks", ["T%s (%d)" % (SCRIPT, trunk)])
    # the status is the core's report by now; the REGISTER link stays
    if s.rows("trunks")[0][4] != "REGISTER":
        die("trunk cells %r" % s.rows("trunks")[0])
    s.click("#trunks a[href*='trunk=']", "dom_trunk_edit.htm")
    if s.value("#name") != "T" + SCRIPT or s.value("#dtmf") != "rfc2833":
        die("trunk form: %r %r" % (s.value("#name"), s.value("#dtmf")))
    if s.value("#pass1") != "" or "trunk-secret" in s.b.html():
        die("the trunk password reached the page")
    s.b.fill("#name", "Tsaved")
    s.submit("#trunk_form", "dom_trunk_edit.htm")
    if column(run, "trunks", trunk, "name") != "Tsaved":
        die("trunk not saved: " + s.b.html()[:1500])
    for name, want in (("reg_pass", "trunk-secret"), ("dtmf", "rfc2833"),
                       ("domain", local)):
        if column(run, "trunks", trunk, name) != want:
            die("trunk %s after the save: %r"
                % (name, column(run, "trunks", trunk, name)))
    print("dom_trunk_edit.htm: filled, saved, password kept")
    s.menu("dom_adrbook.htm")
    s.expect_rows("adrbook", ["5551", "5552"])
    s.click("#adrbook a[href*='adrbook=']", "dom_adrbook_edit.htm")
    if s.value("#last") != SCRIPT or s.value("#comment") != AMP:
        die("address-book form: %r" % s.value("#last"))
    print("dom_adrbook.htm and its form")
    s.menu("dom_buttons.htm")
    s.expect_rows("profiles", ["Desk" + SCRIPT])
    s.click("#profiles a[href*='button=']", "dom_buttons_edit.htm")
    if s.value("input[name^=c]:not([name=c0])") != IMG:
        die("button parameter shown as %r"
            % s.value("input[name^=c]:not([name=c0])"))
    s.menu("dom_calls.htm")
    s.expect_rows("calls", [])
    s.menu("dom_acclist.htm")
    print("dom_buttons.htm, dom_buttons_edit.htm, dom_calls.htm, dom_acclist.htm")


def suggestions(s, local):
    reply = s.fetch("ajax.htm?action=search_suggest&extension=20")
    root = ET.fromstring(reply.split("\n", 1)[1])
    got = [[e.text or "" for e in item] for item in root]
    want = [["201", IMG, ""], ["202", "", ""], ["203", SCRIPT, ""],
            ["204", "Al", AMP]]
    if got != want:
        die("extension suggestions: %r" % got)
    reply = s.fetch("ajax.htm?action=search_suggest&extension=9")
    if "901" in reply:
        die("another domain's extension suggested")
    s.menu("dom_adrbook.htm")
    s.b.evaluate("(function(){var i=document.getElementById('search');"
                 " i.value='s'; i.dispatchEvent(new Event('input'));})()")
    if not s.b.wait_for(lambda: s.b.evaluate(
            "document.querySelectorAll('#suggestions li').length") == 1):
        die("no suggestion list: " + s.b.html()[-1500:])
    shown = s.b.evaluate("document.querySelector('#suggestions li').textContent")
    if shown != "5552 Bo Shared":
        die("suggestion shown as %r" % shown)
    s.b.evaluate("(function(){var i=document.getElementById('search');"
                 " i.value='a'; i.dispatchEvent(new Event('input'));})()")
    if not s.b.wait_for(lambda: SCRIPT in (s.b.evaluate(
            "document.getElementById('suggestions').textContent") or "")):
        die("no suggestion of the entry with markup")
    if s.b.evaluate("document.querySelectorAll('#suggestions script').length"):
        die("a suggestion became a script element")
    s.clean("suggestions")
    print("AJAX suggestions: text as stored, shown as text")


def big_domain(s, run):
    times = []
    for skip, first in ((0, "10000"), (2500, "12500"), (4975, "14975")):
        t0 = time.monotonic()
        s.b.goto(s.base + "dom_accounts.htm?gotodomain=big.test&skip=%d" % skip)
        times.append(time.monotonic() - t0)
        s.loaded("dom_accounts.htm")
        got = [r[0] for r in s.rows("accounts")]
        want = [str(10000 + skip + i) for i in range(25)
                if skip + i < 5000]
        if got != want:
            die("big.test skip %d: %r" % (skip, got[:3]))
    links = s.b.evaluate("document.querySelectorAll('#pages a').length")
    if links != 200:
        die("big.test page links: %r" % links)
    reply = s.fetch("ajax.htm?action=search_suggest&extension=1")
    if reply.count("<L>") != 5000:
        die("suggestions for 1: %d" % reply.count("<L>"))
    print("big.test: pages 0, 2500, 4975 and 200 links; Chromium load "
          "%.3f..%.3f s" % (min(times), max(times)))


def browse(base, run, shots, admin_pw, p201, p202):
    local = str(find_rows(run, "domains", name="localhost")[0])
    with new_browser() as b:
        s = Session(b, base, shots)
        login(b, base, "admin", admin_pw, "reg_index.htm")
        s.loaded("reg_index.htm")
        admin_pages(s, run)
        domain_pages(s, run, local)
        suggestions(s, local)
        big_domain(s, run)
        print("cookie " + [c["value"] for c in b.cookies()
                           if c["name"] == "session"][0])
    with new_browser() as b:
        s = Session(b, base, shots)
        login(b, base, "202@localhost", p202, "dom_index.htm")
        domain_pages_of_admin = ("dom_accounts.htm", "dom_dialplans.htm",
                                 "dom_trunks.htm", "dom_adrbook.htm",
                                 "dom_buttons.htm", "dom_calls.htm")
        for page in domain_pages_of_admin:
            s.menu(page)
        if "OtherTrunk" in b.html() or "TheirProfile" in b.html():
            die("another domain's rows shown")
        print("domain administrator: every list page")
    with new_browser() as b:
        s = Session(b, base, shots)
        login(b, base, "201@localhost", p201, "usr_index.htm")
        s.menu("usr_adrbook.htm")
        s.expect_rows("personal", ["5553"])
        s.expect_rows("shared", ["5551", "5552"])
        s.click("#personal a[href*='adrbook=']", "usr_adrbook_edit.htm")
        if s.value("#last") != IMG:
            die("personal entry form: %r" % s.value("#last"))
        other = find_rows(run, "adrbook", number="5559")[0]
        b.goto(base + "usr_adrbook_edit.htm?adrbook=%d" % other)
        s.loaded("usr_adrbook_edit.htm")
        # the dispatch keeps the session's entry: never the other one
        if s.value("#last") == "Theirs" or s.value("#number") == "5559":
            die("another domain's entry filled the form")
        print("user: usr_adrbook.htm and its form")


def main():
    if sys.argv[1] == "prepare":
        prepare(sys.argv[2])
    else:
        browse(*sys.argv[2:8])
    print("passed")


if __name__ == "__main__":
    main()
