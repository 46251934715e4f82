#!/usr/bin/env bash
# The rights of the form actions through the real server: Python requests
# sessions of the system administrator (S), of 202 as the domain
# administrator of "localhost" (D) and of 201 as a user (U) post one action
# of each family; the rows it makes or removes are read from the server's
# table files. Rows of a second domain named by a domain administrator
# (through the dispatch's copy of "id", "trunk", "dialplan" or by value)
# stay. Args: path of deravud, build dir.
set -euo pipefail
deravud=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
/usr/bin/python3 -c "import requests" 2>/dev/null ||
  { echo "python3-requests not installed: skipped"; exit 0; }
enter_netns "$@"
exec 9>&-
dir=$(mktemp -d)
trap 'stop_server; [ -n "${KEEP_DIR:-}" ] && cp -r "$dir" "$KEEP_DIR"; rm -rf "$dir"' EXIT
w=$dir/run
bash "$src/scripts/first-extensions.sh" "$w"
# Web logins use web_pass; 202 administers its domain.
for r in 1 2; do
  sed -i 's|<password>\([^<]*\)</password>|<password>\1</password><web_pass>\1</web_pass>|' "$w/extensions/$r.xml"
done
sed -i 's|<password>|<admin>true</admin><password>|' "$w/extensions/2.xml"
port=18096
start_server "$w" --http-port $port --https-port 0 --log 5
timeout 200 /usr/bin/python3 - "$port" "$w" <<'PY' || fail "the rights table"
import glob, os, re, sys, time
import requests
port, w = sys.argv[1:3]
base = "http://127.0.0.1:%s/" % port
secrets = dict(l.split()[:2] for l in open(w + "/extensions.txt") if not l.startswith("#"))

def login(account, password):
    s = requests.Session()
    s.get(base + "login.htm", timeout=30)
    r = s.post(base + "login.htm", timeout=30, data={
        "login": "1", "login_account": account, "login_password": password,
        "login_type": "auto"})
    assert "session" in s.cookies, account
    return s

def rows(table, text):
    """Row numbers of the table whose file holds the text."""
    found = []
    for path in glob.glob("%s/%s/*.xml" % (w, table)):
        if text in open(path, errors="replace").read():
            found.append(int(os.path.basename(path)[:-4]))
    return sorted(found)

S = login("admin", secrets["admin"])
D = login("202@localhost", secrets["202"])
U = login("201@localhost", secrets["201"])
roles = {"S": S, "D": D, "U": U}

# A second domain with a dial plan, a trunk and a button profile (no
# domain chosen, so that "adddomain" makes a new one).
S.get(base + "reg_index.htm?gotodomain=0", timeout=30)
S.post(base + "reg_domains.htm", data={"adddomain": "1", "primary_name": "other.example"})
other = rows("domain_alias", ">other.example<")
assert other, "the second domain"
d2 = int(re.search(r"<domain>(\d+)</domain>",
                   open("%s/domain_alias/%d.xml" % (w, other[0])).read())[1])
S.get(base + "reg_index.htm?gotodomain=%d" % d2)
S.post(base + "dom_dialplans.htm", data={"adddialplan": "1", "name": "Theirs"})
S.post(base + "dom_trunks.htm", data={"addtrunk": "1", "name": "TheirTrunk"})
S.post(base + "dom_buttons.htm", data={"addbutton": "1", "name": "TheirButtons"})
S.get(base + "reg_index.htm?gotodomain=1")
plan2, = rows("dial_plan", ">Theirs<")
trunk2, = rows("trunks", ">TheirTrunk<")
profile2, = rows("button_lists", ">TheirButtons<")
for t, r in (("dial_plan", plan2), ("trunks", trunk2), ("button_lists", profile2)):
    body = open("%s/%s/%d.xml" % (w, t, r)).read()
    assert "<domain>%d</domain>" % d2 in body, (t, body)

failures = []
n = 0
def cell(role, action, data, table, text, expect_made, want):
    global n
    r = roles[role].post(base + "page.htm", data=data, timeout=30)
    # The action has run when the page is answered.
    got = bool(rows(table, text))
    ran = got == expect_made
    line = "%-22s %s %s" % (action, role, "R" if ran else "-")
    print(line)
    if ran != (want == "R"):
        failures.append(line + " (expected %s)" % want)

table = [
    # action, cells S D U, form, table file, text, made (True) or removed
    ("addaccess", "R--", lambda k: {"addaccess": "1", "ip": "10.7.7.%d" % k, "netmask": "32"},
     "accesslist", lambda k: ">10.7.7.%d<" % k),
    ("adddialplan", "RR-", lambda k: {"adddialplan": "1", "name": "Plan%d" % k},
     "dial_plan", lambda k: ">Plan%d<" % k),
    ("addtrunk", "RR-", lambda k: {"addtrunk": "1", "name": "Trunk%d" % k},
     "trunks", lambda k: ">Trunk%d<" % k),
    ("addacc", "RR-", lambda k: {"addacc": "1", "type": "hunts", "account": "6%02d" % k},
     "user_alias", lambda k: ">6%02d<" % k),
    ("addbutton", "RR-", lambda k: {"addbutton": "1", "name": "Buttons%d" % k},
     "button_lists", lambda k: ">Buttons%d<" % k),
]
for action, cells, form, tname, text in table:
    for role, want in zip("SDU", cells):
        n += 1
        cell(role, action, form(n), tname, text(n), True, want)

# A user's own personal button profile: made for 201 (users row 1) only.
cell("U", "savebutton personal", {"savebutton": "1", "a0": "5", "id": "2"},
     "button_lists", "<user>1</user>", True, "R")
assert not rows("button_lists", "<user>2</user>"), "a user's post made 202's profile"
# The domain administrator naming rows of the second domain: by the copied
# session variables (refused by the copy and by the action) and by value.
for action, data, tname, text in [
        ("dialplandel", {"dialplandel": str(plan2)}, "dial_plan", ">Theirs<"),
        ("trunkdel", {"trunkdel": str(trunk2)}, "trunks", ">TheirTrunk<"),
        ("deletetrunk", {"deletetrunk": "1", "trunk": str(trunk2)}, "trunks", ">TheirTrunk<"),
        ("bd", {"bd": str(profile2)}, "button_lists", ">TheirButtons<"),
        ("savedial", {"savedial": "1", "dialplan": str(plan2), "name": "Mine"},
         "dial_plan", ">Mine<")]:
    removed = action != "savedial"
    cell("D", action + " (domain 2)", data, tname, text, not removed, "-")
    if removed:
        assert rows(tname, text), action + " removed a row of domain 2"
    else:
        assert rows("dial_plan", ">Theirs<"), "the plan of domain 2 was renamed"
if failures:
    print("\n".join(["FAILED"] + failures))
    sys.exit(1)
print("rights through HTTP: passed")
PY
alive "$server_pid" || fail "the server ended"
echo "form rights: passed"
