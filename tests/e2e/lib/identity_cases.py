#!/usr/bin/env python3
"""Identity presentation of outgoing legs: the table of cases.

  identity_cases.py commands PORT   one StartDialog per case, to SIPp on PORT
  identity_cases.py check LOG       checks each INVITE of SIPp's message log

Six privacy styles (one written in capitals, and none) times identity
empty or given times the hide flag; each case's key names it, so that the
INVITE that SIPp received is checked against the case it came from.
"""
import re
import sys
from xml.sax.saxutils import escape

FROM = '"Alice" <sip:101@pbx>'
IDENTITY = '<sip:+4930123@pbx>'
STYLES = ['true', 'RPI', 'nohide', 'false', 'rfc3325', '']
ANONYMOUS = ('Anonymous', 'sip:anonymous@anonymous.invalid')


def cases():
    n = 0
    for style in STYLES:
        for identity in ('', IDENTITY):
            for hide in (False, True):
                n += 1
                yield n, style, identity, hide


def expected(style, identity, hide):
    """Headers wanted (absent ones None) and the From's display name and URI."""
    want = {'remote-party-id': None, 'p-preferred-identity': None,
            'p-asserted-identity': None, 'privacy': None}
    display, address = 'Alice', 'sip:101@pbx'
    s = style.lower()
    if s in ('true', 'rpi'):
        if identity:
            want['remote-party-id'] = (FROM + ';party=calling;screen=yes' +
                                       (';privacy=full' if hide else ''))
            display, address = '', 'sip:+4930123@pbx'
    elif s == 'nohide':
        if identity:
            want['p-preferred-identity'] = identity
        if hide:
            want['privacy'] = 'id'
    elif s == 'false':
        if identity:
            display, address = '', 'sip:+4930123@pbx'
        if hide:
            display, address = ANONYMOUS
    else:
        if identity:
            name = ('p-preferred-identity' if s == 'rfc3325'
                    else 'p-asserted-identity')
            want[name] = identity
        if hide:
            want['privacy'] = 'id'
            display, address = ANONYMOUS
    return want, display, address


def key(n):
    return 'ident%d@probe#tag%d' % (n, n)


def commands(port):
    for n, style, identity, hide in cases():
        uri = 'sip:bob@127.0.0.1:%s' % port
        parts = ['<qmx:StartDialog>',
                 '<CallID>%s</CallID>' % escape(key(n)),
                 '<AlertInfo></AlertInfo>',
                 '<URI>%s</URI>' % escape(uri),
                 '<From>%s</From>' % escape(FROM),
                 '<To>%s</To>' % escape('<%s>' % uri)]
        if identity:
            parts.append('<Identity>%s</Identity>' % escape(identity))
        if hide:
            parts.append('<CLIP>true</CLIP>')
        if style:
            parts.append('<PrivacyStyle>%s</PrivacyStyle>' % escape(style))
        parts += ['<OutboundProxy></OutboundProxy>',
                  '<AnalyseDTMF>false</AnalyseDTMF>',
                  '<CodecLock>false</CodecLock>', '</qmx:StartDialog>']
        print(''.join(parts))


COMPACT = {'f': 'from', 't': 'to', 'i': 'call-id'}


def invites(log):
    """The INVITEs of a SIPp message log, as dictionaries of headers."""
    text = open(log, encoding='latin-1').read()
    found = []
    for block in re.split(r'\n-{20,}[^\n]*\n', '\n' + text):
        m = re.search(r'message received \[\d+\] bytes :\n\n', block)
        if not m:
            continue
        message = block[m.end():]
        head = message.split('\n\n', 1)[0].replace('\r', '')
        lines = head.split('\n')
        if not lines[0].startswith('INVITE '):
            continue
        headers = {}
        for line in lines[1:]:
            if ':' not in line:
                continue
            name, value = line.split(':', 1)
            name = COMPACT.get(name.strip().lower(), name.strip().lower())
            headers.setdefault(name, []).append(value.strip())
        found.append(headers)
    return found


def address_parts(value):
    """Display name, URI and tag of a From or To value."""
    m = re.match(r'\s*(?:"([^"]*)"|([^<]*?))\s*<([^>]*)>(.*)$', value)
    if not m:
        return '', value.split(';')[0], ''
    display = m.group(1) if m.group(1) is not None else m.group(2).strip()
    tag = re.search(r';\s*tag=([^;]*)', m.group(4))
    return display, m.group(3), tag.group(1) if tag else ''


def plain(value):
    """A token display name is the same with or without its quotes."""
    if value is None:
        return None
    return re.sub(r'^"([-A-Za-z0-9.!%*_+`\'~]+)"\s*<', r'\1 <', value)


def check(log):
    by_call = {}
    for headers in invites(log):
        by_call[headers.get('call-id', [''])[0]] = headers
    bad = 0
    for n, style, identity, hide in cases():
        case = 'style %r identity %r hide %s' % (style, identity, hide)
        call_id, tag = key(n).split('#')
        headers = by_call.get(call_id)
        if headers is None:
            print('no INVITE for', case)
            bad += 1
            continue
        want, display, address = expected(style, identity, hide)
        problems = []
        for name, value in want.items():
            got = headers.get(name)
            if value is None and got:
                problems.append('unwanted %s: %s' % (name, got))
            elif value is not None and [plain(g) for g in got or []] != [
                    plain(value)]:
                problems.append('%s %s, want %r' % (name, got, value))
        got_display, got_uri, got_tag = address_parts(headers['from'][0])
        if (got_display, got_uri) != (display, address):
            problems.append('From %r, want %r %r' %
                            (headers['from'][0], display, address))
        if got_tag != tag:
            problems.append('From tag %r, want %r' % (got_tag, tag))
        if address_parts(headers['to'][0])[2]:
            problems.append('a To tag: %r' % headers['to'][0])
        for p in problems:
            print(case + ': ' + p)
        bad += bool(problems)
    print('%d cases, %d wrong' % (sum(1 for _ in cases()), bad))
    return 1 if bad else 0


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'commands':
        commands(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == 'check':
        sys.exit(check(sys.argv[2]))
    else:
        sys.exit(__doc__)
