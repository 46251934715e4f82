#!/usr/bin/python3
"""Checks dialog-info (RFC 4235), RLMI (RFC 4662) and PIDF (RFC 3863)
documents against the element rules of their XML schemas: the namespace,
the required attributes and their values, which children an element may
have, how often and in what order, and the simple values (numbers,
enumerations, dates; an anyURI takes any text). Children of another namespace are allowed where the schema
has its "any ##other" wildcard; unknown attributes without a namespace are
refused (the schemas declare none open).

Usage:
  validate_xml.py FILE...            each file one document ("-": stdin)
  validate_xml.py --type TYPE FILE   the file a body of that Content-Type
                                     (multipart/related: every part)
Prints one line per fault and exits 1 when there is any.

As a module: errors(text) and body_errors(content_type, body) return the
list of faults (empty when the document keeps the rules).
"""
import re
import sys
import xml.etree.ElementTree as ET

DIALOG = "urn:ietf:params:xml:ns:dialog-info"
RLMI = "urn:ietf:params:xml:ns:rlmi"
PIDF = "urn:ietf:params:xml:ns:pidf"
XML_NS = "http://www.w3.org/XML/1998/namespace"

OTHER = "##other"  # the schema's wildcard: elements of any other namespace


def nonneg(v):
    return re.fullmatch(r"\+?[0-9]+", v) is not None


def positive(v):
    return nonneg(v) and int(v) > 0


def unsigned_int(v):
    return nonneg(v) and int(v) < 2**32


def boolean(v):
    return v in ("true", "false", "1", "0")


def any_uri(v):
    # xs:anyURI takes any text: a character a URI may not hold is escaped
    # before the URI is read (XML Schema 1.0, XLink 5.4), so a caller's odd
    # From stays valid once XML-escaped.
    return True


def string(v):
    return True


def one_of(*values):
    return lambda v: v in values


def ncname(v):
    return re.fullmatch(r"[A-Za-z_][\w.\-]*", v) is not None


def date_time(v):
    return re.fullmatch(
        r"-?\d{4,}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)?", v
    ) is not None


def priority(v):
    # 0 to 1, at most three decimals (RFC 3863's qvalue).
    return re.fullmatch(r"0(\.\d{0,3})?|1(\.0{0,3})?", v) is not None


# Each rule: attributes {name: (required, check)}, children as a sequence of
# (qualified name or OTHER, least, most), and the check of the text (None:
# element-only content, no text but white space).
def rule(attrs=None, children=(), text=None):
    return {"attrs": attrs or {}, "children": list(children), "text": text}


def q(ns, name):
    return "{%s}%s" % (ns, name)


MANY = None
D = lambda n: q(DIALOG, n)  # noqa: E731
R = lambda n: q(RLMI, n)  # noqa: E731
P = lambda n: q(PIDF, n)  # noqa: E731

NAMEADDR = rule({"display-name": (False, string)}, text=any_uri)
PARTICIPANT = rule(children=[
    (D("identity"), 0, 1),
    (D("target"), 0, 1),
    (D("session-description"), 0, 1),
    (D("cseq"), 0, 1),
    (OTHER, 0, MANY),
])
RULES = {
    D("dialog-info"): rule(
        {"version": (True, nonneg),
         "state": (True, one_of("full", "partial")),
         "entity": (True, any_uri)},
        [(D("dialog"), 0, MANY), (OTHER, 0, MANY)]),
    D("dialog"): rule(
        {"id": (True, string), "call-id": (False, string),
         "local-tag": (False, string), "remote-tag": (False, string),
         "direction": (False, one_of("initiator", "recipient"))},
        [(D("state"), 1, 1), (D("duration"), 0, 1), (D("replaces"), 0, 1),
         (D("referred-by"), 0, 1), (D("route-set"), 0, 1),
         (D("local"), 0, 1), (D("remote"), 0, 1), (OTHER, 0, MANY)]),
    D("state"): rule(
        {"event": (False, one_of("cancelled", "rejected", "replaced",
                                 "local-bye", "remote-bye", "error",
                                 "timeout")),
         "code": (False, positive)},
        text=one_of("trying", "proceeding", "early", "confirmed",
                    "terminated")),
    D("duration"): rule(text=nonneg),
    D("replaces"): rule({"call-id": (True, string),
                         "local-tag": (True, string),
                         "remote-tag": (True, string)}),
    D("referred-by"): NAMEADDR,
    D("route-set"): rule(children=[(D("hop"), 1, MANY)]),
    D("hop"): rule(text=string),
    D("local"): PARTICIPANT,
    D("remote"): PARTICIPANT,
    D("identity"): NAMEADDR,
    D("target"): rule({"uri": (True, any_uri)}, [(D("param"), 0, MANY)]),
    D("param"): rule({"pname": (True, string), "pval": (True, string)}),
    D("session-description"): rule({"type": (True, string)}, text=string),
    D("cseq"): rule(text=nonneg),
    R("list"): rule(
        {"uri": (True, any_uri), "version": (True, unsigned_int),
         "fullState": (True, boolean), "cid": (False, string)},
        [(R("name"), 0, MANY), (R("resource"), 0, MANY)]),
    R("resource"): rule({"uri": (True, any_uri)},
                        [(R("name"), 0, MANY), (R("instance"), 0, MANY)]),
    R("instance"): rule(
        {"id": (True, string),
         "state": (True, one_of("active", "pending", "terminated")),
         "reason": (False, string), "cid": (False, string)},
        [(OTHER, 0, MANY)]),
    R("name"): rule(text=string),
    P("presence"): rule({"entity": (True, any_uri)},
                        [(P("tuple"), 0, MANY), (P("note"), 0, MANY),
                         (OTHER, 0, MANY)]),
    P("tuple"): rule({"id": (True, ncname)},
                     [(P("status"), 1, 1), (OTHER, 0, MANY),
                      (P("contact"), 0, 1), (P("note"), 0, MANY),
                      (P("timestamp"), 0, 1)]),
    P("status"): rule(children=[(P("basic"), 0, 1), (OTHER, 0, MANY)]),
    P("basic"): rule(text=one_of("open", "closed")),
    P("contact"): rule({"priority": (False, priority)}, text=any_uri),
    P("note"): rule(text=string),
    P("timestamp"): rule(text=date_time),
}
ROOTS = {D("dialog-info"), R("list"), P("presence")}


def namespace(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


def local(tag):
    return tag.split("}", 1)[-1]


def check_children(element, r, where, out):
    ns = namespace(element.tag)
    steps = r["children"]
    i, count = 0, 0
    for child in element:
        if not isinstance(child.tag, str):
            continue  # comments, processing instructions
        foreign = namespace(child.tag) != ns
        while i < len(steps):
            name, least, most = steps[i]
            fits = (name == OTHER and foreign) or name == child.tag
            if fits and (most is None or count < most):
                count += 1
                break
            if count < least:
                out.append("%s: <%s> where <%s> must come" %
                           (where, local(child.tag), local(name)))
                return
            i, count = i + 1, 0
        else:
            out.append("%s: <%s> not allowed here" % (where, local(child.tag)))
            return
        if not foreign:
            check_element(child, where + "/" + local(child.tag), out)
    for name, least, _ in steps[i:]:
        if count < least:
            out.append("%s: <%s> missing" % (where, local(name)))
        count = 0


def check_element(element, where, out):
    r = RULES.get(element.tag)
    if r is None:
        out.append("%s: element not in the schema" % where)
        return
    for name, value in element.attrib.items():
        if name.startswith("{"):
            continue  # attributes of other namespaces (xml:lang, xsi:...)
        if name not in r["attrs"]:
            out.append("%s: attribute %s not in the schema" % (where, name))
        elif not r["attrs"][name][1](value):
            out.append("%s: attribute %s=%r not allowed" % (where, name, value))
    for name, (required, _) in r["attrs"].items():
        if required and name not in element.attrib:
            out.append("%s: attribute %s missing" % (where, name))
    text = (element.text or "")
    if r["text"] is None:
        tails = [text] + [c.tail or "" for c in element]
        if any(t.strip() for t in tails):
            out.append("%s: text where only elements may be" % where)
        check_children(element, r, where, out)
    else:
        if len(element):
            out.append("%s: elements inside a simple value" % where)
        elif not r["text"](text):
            out.append("%s: value %r not allowed" % (where, text))


def errors(text):
    """The faults of one document (a str or bytes)."""
    if isinstance(text, bytes):
        text = text.decode("utf-8", "replace")
    if "<!DOCTYPE" in text or "<!ENTITY" in text:
        return ["document type declaration: not allowed"]
    try:
        root = ET.fromstring(text.strip())
    except ET.ParseError as e:
        return ["not well-formed: %s" % e]
    if root.tag not in ROOTS:
        return ["root <%s> in namespace %r is none of dialog-info, rlmi "
                "list, pidf presence" % (local(root.tag), namespace(root.tag))]
    out = []
    check_element(root, local(root.tag), out)
    return out


TYPES = {
    "application/dialog-info+xml": D("dialog-info"),
    "application/rlmi+xml": R("list"),
    "application/pidf+xml": P("presence"),
}


def media_type(content_type):
    return content_type.split(";", 1)[0].strip().lower()


def parameter(content_type, name):
    m = re.search(r';\s*%s\s*=\s*("([^"]*)"|[^;\s]+)' % name, content_type,
                  re.I)
    return None if m is None else (m.group(2) if m.group(2) is not None
                                   else m.group(1))


def parts(body, boundary):
    """The (headers, content) of each part of a multipart body."""
    text = body.replace("\r\n", "\n")
    pieces = re.split(r"(?:^|\n)--%s" % re.escape(boundary), text)
    if len(pieces) < 2 or not pieces[-1].startswith("--"):
        return None
    out = []
    for piece in pieces[1:-1]:
        head, _, content = piece.lstrip("\n").partition("\n\n")
        headers = {}
        for line in head.split("\n"):
            if ":" in line:
                k, v = line.split(":", 1)
                headers[k.strip().lower()] = v.strip()
        out.append((headers, content))
    return out


def document_errors(content_type, text):
    want = TYPES.get(media_type(content_type))
    if want is None:
        return ["Content-Type %r is none of the three" % content_type]
    found = errors(text)
    if not found:
        root = ET.fromstring(text.strip())
        if root.tag != want:
            found.append("<%s> under Content-Type %s" %
                         (local(root.tag), content_type))
    return found


def body_errors(content_type, body):
    """The faults of a NOTIFY body of that Content-Type; a multipart/related
    body is checked part by part (its root part's type as announced)."""
    if isinstance(body, bytes):
        body = body.decode("utf-8", "replace")
    if media_type(content_type) != "multipart/related":
        return document_errors(content_type, body)
    boundary = parameter(content_type, "boundary")
    if not boundary:
        return ["multipart/related without a boundary"]
    if not body.strip():
        return []
    found = parts(body, boundary)
    if found is None:
        return ["multipart body does not end with --%s--" % boundary]
    out = []
    root_type = parameter(content_type, "type")
    for n, (headers, content) in enumerate(found):
        ctype = headers.get("content-type", "")
        if n == 0 and root_type and media_type(ctype) != root_type.lower():
            out.append("part 1: %s, the root type is %s" % (ctype, root_type))
        out += ["part %d: %s" % (n + 1, e)
                for e in document_errors(ctype, content.rstrip("\n"))]
    return out


def main(argv):
    content_type = None
    if len(argv) >= 2 and argv[0] == "--type":
        content_type, argv = argv[1], argv[2:]
    bad = 0
    for path in argv:
        data = sys.stdin.read() if path == "-" else open(path).read()
        found = (errors(data) if content_type is None
                 else body_errors(content_type, data))
        for e in found:
            print("%s: %s" % (path, e))
        bad += len(found)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
