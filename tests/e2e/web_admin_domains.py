"""The administration forms in headless Chromium, for web_admin_domains.sh.

    web_admin_domains.py create BASE ADMIN-PASSWORD RUN SOURCE SIP-PASSWORD
    web_admin_domains.py delete BASE ADMIN-PASSWORD RUN SOURCE

create: logs in as "admin", creates the domain "tenant.test" (alias
"alias.test"), selects it, creates the gateway trunk "Provider" to
127.0.0.1:5070, the dial plan "Out" with the rule 9* over that trunk,
extension 301 (the SIP password, first and last name, the plan) and
attendant 300; then posts bad input (a taken or bad domain name, a taken
extension, "+12a", a trunk and a plan named with markup, a first name with
markup) and checks the refusal shown, the refilled value and the stored
text. delete: posts "domaindel" for each host-name row of the domain.
On every page: no alert, no script error, no console error. Prints one
line per step; exits 1 at the first failed check.
"""

import glob
import os
import sys
import xml.etree.ElementTree as ET

from browser import Browser

TRAP = ("window.__alerts = []; window.alert = function (m) {"
        " window.__alerts.push(String(m)); };")
MARKUP = "<img src=x onerror=alert(1)>"
FIRST_NAME = '"><script>alert(1)</script>'


def die(message):
    print("FAIL: " + message)
    sys.exit(1)


def words(source):
    """The English words of the shared section of the built-in dictionary."""
    out = {}
    path = os.path.join(source, "src/web/files/dict.txt")
    for line in open(path, encoding="utf-8").read().split("\n")[1:]:
        cells = line.split("\t")
        if cells[0]:
            break
        if len(cells) > 2:
            out[cells[1]] = cells[2]
    return out


def rows(run, table, **wanted):
    """The row numbers of TABLE whose columns hold the wanted texts."""
    found = []
    for path in glob.glob(os.path.join(run, table, "*.xml")):
        root = ET.parse(path).getroot()
        if all((root.findtext(k) or "") == v for k, v in wanted.items()):
            found.append(int(os.path.basename(path)[:-4]))
    return sorted(found)


def column(run, table, row, name):
    root = ET.parse(os.path.join(run, table, "%d.xml" % row)).getroot()
    return root.findtext(name) or ""


class Admin:
    def __init__(self, b, base, run, dictionary):
        self.b, self.base, self.run, self.words = b, base, run, dictionary

    def clean(self, what):
        """No alert ran and no page reported an error."""
        self.b.drain()
        alerts = self.b.evaluate("window.__alerts")
        if alerts:
            die("%s: alert ran: %r" % (what, alerts))
        if self.b.errors:
            die("%s: page errors: %r" % (what, self.b.errors))

    def open(self, page):
        self.b.goto(self.base + page)
        if self.b.evaluate("document.title") == "":
            die("%s: no page: %s" % (page, self.b.html()[:300]))
        self.clean(page)

    def submit(self, form, fields):
        for selector, value in fields.items():
            self.b.fill(selector, value)
        self.b.submit(form)
        self.clean(form)

    def text(self, element):
        return self.b.evaluate(
            "(function(){var e=document.getElementById(%r);"
            " return e ? e.textContent : null;})()" % element)

    def value(self, selector):
        return self.b.evaluate("document.querySelector(%r).value" % selector)

    def shows(self, element, word, what):
        """The element holds the dictionary's word for the message."""
        text = self.text(element)
        if text is None or self.words[word] not in text:
            die("%s: no %s message (%r): %s" % (what, word, text,
                                                self.b.html()[:2000]))

    def post(self, page, fields):
        """Posts the fields with the browser's session; the status."""
        script = ("fetch(%r, {method: 'POST', body: new URLSearchParams(%s)})"
                  ".then(function (r) { return r.status; })"
                  % (page, _json(fields)))
        return self.b.evaluate(script)


def _json(value):
    import json
    return json.dumps(value)


def login(b, base, password):
    b.goto(base + "login.htm")
    b.fill("input[name=login_account]", "admin")
    b.fill("input[name=login_password]", password)
    b.submit("form")
    if not b.wait_for(lambda: b.url().endswith("/reg_index.htm")):
        die("login: " + b.url())


def create(a, sip_password):
    # 1: the domain.
    a.open("reg_create_domain.htm")
    a.submit("#create_domain", {"#primary_name": "tenant.test",
                                "#alias_name": "alias.test"})
    a.shows("dom_created", "DomainCreated", "new domain")
    if a.text("dom_primary") != "tenant.test":
        die("dom_primary: %r" % a.text("dom_primary"))
    domain = rows(a.run, "domains", name="tenant.test")
    if len(domain) != 1:
        die("domains rows: %r" % domain)
    d = str(domain[0])
    print("domain tenant.test created: row", d)

    # 2: select it, then the trunk, the plan and its rule, the accounts.
    a.open("dom_create_trunk.htm?gotodomain=tenant.test")
    a.submit("#trunk_form", {"#name": "Provider", "#type": "gateway",
                             "#reg_registrar": "127.0.0.1:5070"})
    if a.text("dom_name") or a.text("dom_exists"):
        die("trunk refused: " + a.b.html()[:2000])
    trunk = rows(a.run, "trunks", name="Provider", domain=d)
    if len(trunk) != 1:
        die("trunk rows: %r" % trunk)
    print("trunk Provider created: row", trunk[0])

    a.open("dom_create_dialplan.htm")
    a.submit("#dialplan_form", {"#name": "Out"})
    plan = rows(a.run, "dial_plan", name="Out", domain=d)
    if len(plan) != 1:
        die("dial plan rows: %r" % plan)
    status = a.post("dom_create_dialplan.htm", {
        "savedial": "1", "dialplan": str(plan[0]), "dpz0": "",
        "dpa0": "10", "dpb0": str(trunk[0]), "dpc0": "9*", "dpd0": ""})
    entries = rows(a.run, "dial_plan_entry", id=str(plan[0]), pattern="9*",
                   trunk=str(trunk[0]))
    if status != 200 or len(entries) != 1:
        die("savedial: status %r, entries %r" % (status, entries))
    print("dial plan Out created with rule 9*: row", plan[0])

    a.open("dom_ext.htm")
    a.submit("#create_extensions", {
        "select[name=dialplan]": str(plan[0]), "#account1": "301",
        "#first_name1": "Ann", "#last_name1": "Lee",
        "#pass_sip1": sip_password})
    a.shows("user_created", "UserCreated", "extension 301")
    if a.text("user_primary") != "301":
        die("user_primary: %r" % a.text("user_primary"))
    a.open("dom_att.htm")
    a.submit("#create_attendant", {"#account": "300"})
    a.shows("user_created", "UserCreated", "attendant 300")
    print("extension 301 and attendant 300 created")

    # 4: bad input.
    for name, word, refill in (("tenant.test", "DomainExists", "tenant.test"),
                               ("Bad_Name", "BadDomainName", "bad_name"),
                               ("<script>alert(1)</script>", "BadDomainName",
                                "<script>alert(1)</script>")):
        a.open("reg_create_domain.htm")
        a.submit("#create_domain", {"#primary_name": name, "#alias_name": ""})
        a.shows("dom_name" if word == "BadDomainName" else "dom_exists",
                word, "domain " + name)
        if a.value("#primary_name") != refill:
            die("domain %r refilled as %r" % (name, a.value("#primary_name")))
    if len(rows(a.run, "domains")) != 2:
        die("a refused domain was written")
    # The create page forgets the selected domain: select it again.
    a.open("dom_ext.htm?gotodomain=tenant.test")
    a.submit("#create_extensions", {"#account1": "301"})
    a.shows("user_exists", "UserExists", "extension 301 again")
    a.open("dom_ext.htm")
    a.submit("#create_extensions", {"#account1": "+12a"})
    a.shows("user_created", "UserCreated", "+12a")
    if a.text("user_primary") != "+12a":
        die("+12a shown as %r" % a.text("user_primary"))
    for page, form in (("dom_create_trunk.htm", "#trunk_form"),
                       ("dom_create_dialplan.htm", "#dialplan_form")):
        a.open(page)
        a.submit(form, {"#name": MARKUP})
        a.shows("dom_name", "BadName", page)
        if a.value("#name") != MARKUP:
            die("%s refilled as %r" % (page, a.value("#name")))
    if rows(a.run, "trunks", name=MARKUP) or rows(a.run, "dial_plan",
                                                   name=MARKUP):
        die("a refused name was written")
    a.open("dom_ext.htm")
    a.submit("#create_extensions", {"#account1": "302",
                                    "#first_name1": FIRST_NAME})
    a.shows("user_created", "UserCreated", "302")
    if not rows(a.run, "extensions", first_name=FIRST_NAME):
        die("the first name was not stored as given")
    print("bad input refused or stored as text, shown escaped")


def delete(a):
    d = str(rows(a.run, "domains", name="tenant.test")[0])
    a.open("reg_create_domain.htm")
    names = rows(a.run, "domain_alias", domain=d)
    if len(names) != 2:
        die("host names: %r" % names)
    for row in names:
        status = a.post("reg_create_domain.htm", {"domaindel": str(row)})
        if status != 200:
            die("domaindel %d: status %r" % (row, status))
    a.clean("domaindel")
    if rows(a.run, "domains", name="tenant.test"):
        die("the domain is still there")
    print("domain deleted through its %d host names" % len(names))


def main():
    phase, base, password, run, source = sys.argv[1:6]
    dictionary = words(source)
    with Browser() as b:
        b.on_new_document(TRAP)
        login(b, base, password)
        a = Admin(b, base, run, dictionary)
        if phase == "create":
            create(a, sys.argv[6])
        else:
            delete(a)


main()
