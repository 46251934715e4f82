#!/usr/bin/python3
"""A local SMTP sink for the mail tests: aiosmtpd on 127.0.0.1.

Each message received is written to OUT as NNNN.eml (the raw bytes) and
NNNN.json (envelope sender, recipients and the AUTH user). The port is
written to OUT/port once the server listens. Options set AUTH LOGIN/PLAIN
credentials, a reply code for MAIL, RCPT or the end of DATA, a number of
messages whose DATA gets no reply (a stall), a close after QUIT without a
reply, a size limit, a pause before each DATA is answered, a certificate
and key for STARTTLS (TLS 1.2 only), and --discard, which only counts the
messages (OUT/count once the sink stops), for load runs.
"""
import argparse
import asyncio
import json
import os
import signal
import ssl
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, args):
        self.args = args
        # A sink started again on the same folder numbers on.
        self.count = len([n for n in os.listdir(args.out) if n.endswith('.eml')])
        self.stalled = 0
        self.lock = threading.Lock()

    async def handle_MAIL(self, server, session, envelope, address, options):
        if self.args.mail_code:
            return '%d refused by the sink' % self.args.mail_code
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return '250 OK'

    async def handle_RCPT(self, server, session, envelope, address, options):
        if self.args.rcpt_code:
            return '%d refused by the sink' % self.args.rcpt_code
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        if self.stalled < self.args.stall:
            self.stalled += 1
            await asyncio.sleep(3600)
        if self.args.data_delay:
            await asyncio.sleep(self.args.data_delay)
        if self.args.data_code:
            return '%d refused by the sink' % self.args.data_code
        with self.lock:
            self.count += 1
            n = self.count
        if self.args.discard:
            return '250 Message accepted'
        base = os.path.join(self.args.out, '%04d' % n)
        with open(base + '.eml.tmp', 'wb') as f:
            f.write(envelope.original_content)
        user = session.auth_data.login.decode() if session.auth_data else ''
        with open(base + '.json', 'w') as f:
            json.dump({'from': envelope.mail_from, 'to': envelope.rcpt_tos,
                       'user': user, 'tls': session.ssl is not None}, f)
        os.rename(base + '.eml.tmp', base + '.eml')
        return '250 Message accepted'


class SinkSMTP(SMTP):
    # The usual LOGIN prompts, "Username:" and "Password:" in base64.
    AuthLoginUsernameChallenge = 'Username:'
    AuthLoginPasswordChallenge = 'Password:'

    async def smtp_QUIT(self, arg):
        if self.quit_close:
            self.transport.close()
            self._handler_coroutine.cancel()
            return
        await super().smtp_QUIT(arg)


def main():
    warnings.simplefilter("ignore")
    p = argparse.ArgumentParser()
    p.add_argument('--out', required=True)
    p.add_argument('--port', type=int, default=0)
    p.add_argument('--auth', default='')  # user:password
    p.add_argument('--mail-code', type=int, default=0)
    p.add_argument('--rcpt-code', type=int, default=0)
    p.add_argument('--data-code', type=int, default=0)
    p.add_argument('--stall', type=int, default=0)
    p.add_argument('--quit-close', action='store_true')
    p.add_argument('--size', type=int, default=0)
    p.add_argument('--data-delay', type=float, default=0)
    p.add_argument('--tls-cert', default='')
    p.add_argument('--tls-key', default='')
    p.add_argument('--discard', action='store_true')
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)

    def authenticator(server, session, envelope, mechanism, auth_data):
        user, _, password = args.auth.partition(':')
        ok = (isinstance(auth_data, LoginPassword) and
              auth_data.login == user.encode() and
              auth_data.password == password.encode())
        return AuthResult(success=ok, auth_data=auth_data)

    handler = Handler(args)
    kwargs = {'auth_require_tls': False, 'data_size_limit': args.size or None}
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(args.tls_cert, args.tls_key)
        kwargs['tls_context'] = context
    if args.auth:
        kwargs['authenticator'] = authenticator
        kwargs['auth_required'] = True

    class Sink(Controller):
        def factory(self):
            s = SinkSMTP(self.handler, **self.SMTP_kwargs)
            s.quit_close = args.quit_close
            return s

    port = args.port
    if not port:
        import socket
        with socket.socket() as s:
            s.bind(('127.0.0.1', 0))
            port = s.getsockname()[1]
    c = Sink(handler, hostname='127.0.0.1', port=port, **kwargs)
    c.start()
    with open(os.path.join(args.out, 'port.tmp'), 'w') as f:
        f.write(str(port))
    os.rename(os.path.join(args.out, 'port.tmp'),
              os.path.join(args.out, 'port'))
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    stop.wait()
    c.stop()
    if args.discard:
        with open(os.path.join(args.out, 'count'), 'w') as f:
            f.write(str(handler.count))


if __name__ == '__main__':
    main()
