#!/usr/bin/python3
"""SOAP API cases against a running server: soap_cases.py PORT.

Each row posts an envelope as raw text and checks the status, the reason and
the answer (exact bytes where they are fixed); every 200 answer with a body
must pass xmllint. Prints "ok" at the end, else raises."""
import re
import subprocess
import sys

import requests

PORT = int(sys.argv[1])
URL = "http://127.0.0.1:%d/" % PORT
ENV_OPEN = None  # the server's own envelope opening, learnt from DBIndex


def post(body, headers=None):
    h = {"Content-Type": "text/xml; charset=utf-8"}
    h.update(headers or {})
    r = requests.post(URL, data=body.encode() if isinstance(body, str) else body,
                      headers=h, timeout=30)
    return r.status_code, r.reason, r.content


def envelope(body, prefix="soapenv"):
    p = prefix + ":" if prefix else ""
    ns = ' xmlns:%s="http://schemas.xmlsoap.org/soap/envelope/"' % prefix if prefix else ""
    return "<%sEnvelope%s><%sBody>%s</%sBody></%sEnvelope>" % (p, ns, p, body, p, p)


def wrapped(element):
    return ENV_OPEN + b"<env:Body>" + element.encode() + b"</env:Body></env:Envelope>\r\n"


def well_formed(content):
    subprocess.run(["xmllint", "--noout", "-"], input=content, check=True)


def check(name, got, status, reason, content=None, test=None):
    s, r, c = got
    assert (s, r) == (status, reason), "%s: %r %r %r" % (name, s, r, c[:200])
    if content is not None:
        assert c == content, "%s: %r\nwanted %r" % (name, c, content)
    if test is not None:
        assert test(c), "%s: %r" % (name, c)
    if s == 200 and c:
        well_formed(c)


def db_get(table, index, column):
    s, r, c = post(envelope("<DBGet><Table>%s</Table><Index>%d</Index><Column><Name>%s</Name>"
                            "</Column></DBGet>" % (table, index, column)))
    m = re.search(rb"<Value>(.*?)</Value>", c) or re.search(rb"<Value/>", c)
    return m.group(1) if m and m.groups() else b""


def main():
    global ENV_OPEN
    s, r, c = post(envelope("<DBIndex><Table>hoots</Table></DBIndex>"))
    assert s == 200 and c.startswith(b"<env:Envelope "), c
    ENV_OPEN = c[:c.index(b"<env:Body>")]
    assert not c.startswith(b"<?xml") and c.endswith(b"\r\n")
    first = int(re.search(rb"<Index>(\d+)</Index>", c).group(1))
    set_new = "<DBSet><Table>hoots</Table><Column><Name>ext</Name><Value>77</Value></Column>" \
              "<Column><Name>display</Name><Value>&#x3c; &amp;lol; &lt;</Value></Column></DBSet>"
    rows = [
        ("DBIndex, prefix S", envelope("<DBIndex><Table>hoots</Table></DBIndex>", "S"),
         200, "Ok", wrapped("<qmx:DBIndexResponse><Index>%d</Index></qmx:DBIndexResponse>" % first)),
        ("DBSet new row", '<?xml version="1.0"?>' + envelope(set_new, ""), 200, "Ok",
         wrapped("<qmx:DBSetResponse><Index>%d</Index></qmx:DBSetResponse>" % first)),
        ("dbset lower case", envelope("<x:dbset><Table>hoots</Table><Index>%d</Index><Column><Name>mode"
                                      "</Name><Value>m</Value></Column></x:dbset>" % first, "ENV"),
         200, "Ok", wrapped("<qmx:DBSetResponse><Index>%d</Index></qmx:DBSetResponse>" % first)),
        ("DBIndex then DBGet", envelope("<DBIndex><Table>hoots</Table></DBIndex><DBGet><Table>hoots"
                                        "</Table><Index>%d</Index><Column><Name>ext</Name></Column>"
                                        "</DBGet>" % first), 200, "Ok",
         wrapped("<qmx:DBGetResponse><Column><Name>ext</Name><Value>77</Value></Column>"
                 "</qmx:DBGetResponse>")),
        ("DBSearch", envelope("<DBSearch><Table>hoots</Table><Column><Name>ext</Name><Value>77"
                              "</Value></Column></DBSearch>"), 200, "Ok",
         wrapped("<qmx:DBSearchResponse><Index>%d</Index></qmx:DBSearchResponse>" % first)),
        ("Envelop", "<Envelop><Body/></Envelop>", 500, "Not Implemented", b""),
        ("no XML", "\x01\x02 binary garbage \xff", 500, "Not Implemented", b""),
        ("unknown only", envelope("<Unknown/><DirectedPickupCall/>"), 200, "", b""),
        ("no Body", "<Envelope><Header/></Envelope>", 200, "", b""),
        ("empty request", envelope("<DBGet/>"), 200, "Ok",
         wrapped("<qmx:DBGetResponse></qmx:DBGetResponse>")),
        ("CSTA without a device", envelope("<MakeCall/>"), 500, "Internal Server Error", None,
         lambda c: c.startswith(b'<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope ')
         and b"<csta:operation>invalidCalledDeviceID</csta:operation>" in c),
        ("billion laughs",
         '<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">' +
         "".join('<!ENTITY lol%d "%s">' % (i, ("&lol%d;" % (i - 1) if i > 1 else "&lol;") * 10)
                 for i in range(1, 10)) + "]>" +
         envelope("<DBGet><Table>hoots</Table><Index>1</Index><Column><Name>&lol9;</Name>"
                  "</Column></DBGet>"), 400, "Bad Request", b""),
        ("external entity",
         '<!DOCTYPE e [<!ENTITY x SYSTEM "file:///etc/passwd">]>' +
         envelope("<DBSet><Table>hoots</Table><Column><Name>ext</Name><Value>&x;</Value>"
                  "</Column></DBSet>"), 400, "Bad Request", b""),
        ("100,000 deep", "<a>" * 100000 + "</a>" * 100000, 400, "Bad Request", b""),
    ]
    for name, body, status, reason, content, *test in rows:
        check(name, post(body), status, reason, content, test[0] if test else None)
    # Truncated: answered 200, never a crash.
    for cut in range(1, len(set_new), 17):
        s, r, c = post("<Envelope><Body>" + set_new[:cut])
        assert s == 200, (cut, s, r)
    # Character references decoded, unknown entities kept as written.
    assert db_get("hoots", first, "display") == b"&lt; &amp;lol; &lt;", \
        db_get("hoots", first, "display")
    assert db_get("hoots", first, "mode") == b"m"
    # Forwarding headers: not SOAP, the page handling answers.
    for header in ["X-Forwarded-For", "Forwarded", "X-Real-IP", "Via"]:
        s, r, c = post(envelope("<DBIndex><Table>hoots</Table></DBIndex>"),
                       {header: "for=203.0.113.9"})
        assert b"DBIndexResponse" not in c, (header, s, c[:200])
    # Accounts: created in the default domain, refused twice, deleted.
    s, r, c = post(envelope("<DBGet><Table>domain_alias</Table><Index>1</Index><Column>"
                            "<Name>name</Name></Column></DBGet>"))
    domain = re.search(rb"<Value>(.*?)</Value>", c).group(1).decode()
    create = envelope("<CreateExtension><Extension>731</Extension><Domain>%s</Domain>"
                      "<Param1>p&amp;1</Param1></CreateExtension>" % domain)
    s, r, c = post(create)
    check("CreateExtension", (s, r, c), 200, "Ok")
    account = int(re.search(rb"<Index>(\d+)</Index>", c).group(1))
    assert account > 0, c
    assert db_get("users", account, "param1") == b"p&amp;1"
    check("CreateExtension again", post(create), 200, "Ok",
          wrapped("<qmx:CreateExtensionResponse><Index>0</Index></qmx:CreateExtensionResponse>"))
    delete = envelope("<DeleteExtension><Extension>731</Extension><Domain>%s</Domain>"
                      "</DeleteExtension>" % domain)
    check("DeleteExtension", post(delete), 200, "Ok",
          wrapped("<qmx:DeleteExtensionResponse><Ok>true</Ok></qmx:DeleteExtensionResponse>"))
    check("DeleteExtension again", post(delete), 200, "Ok",
          wrapped("<qmx:DeleteExtensionResponse><Ok>false</Ok></qmx:DeleteExtensionResponse>"))
    # A dial plan made and removed, credit added to the domain.
    s, r, c = post(envelope("<CreateDialplan><Name>soap</Name><Domain>%s</Domain><Entry>"
                            "<Pattern>9*</Pattern><Trunk>-</Trunk></Entry></CreateDialplan>" % domain))
    check("CreateDialplan", (s, r, c), 200, "Ok", test=lambda c: b"<Index>0</Index>" not in c)
    check("DeleteDialplan", post(envelope("<DeleteDialplan><Name>soap</Name><Domain>%s</Domain>"
                                          "</DeleteDialplan>" % domain)), 200, "Ok",
          wrapped("<qmx:DeleteDialplanResponse><Ok>true</Ok></qmx:DeleteDialplanResponse>"))
    check("AddCredit", post(envelope("<AddCredit><Domain>%s</Domain><Amount>2.5</Amount>"
                                     "</AddCredit>" % domain)), 200, "Ok",
          test=lambda c: b"<Ok>true</Ok><CreditBalance>" in c)
    # 1 MB of envelope holding many DBGet requests: answered.
    one = "<DBGet><Table>hoots</Table><Index>%d</Index><Column><Name>ext</Name></Column></DBGet>" % first
    many = envelope(one * ((1000000 - 200) // len(one)))
    check("1 MB of DBGet", post(many), 200, "Ok",
          wrapped("<qmx:DBGetResponse><Column><Name>ext</Name><Value>77</Value></Column>"
                  "</qmx:DBGetResponse>"))
    print("ok")


main()
