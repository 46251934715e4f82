#!/usr/bin/python3
"""An SMTP server on 127.0.0.1 that misbehaves in one way (--mode):

  endless     answers EHLO with "250-" lines that never end
  longline    greets with one 10-MB line
  trickle     greets with a reply that comes one byte a second, never ending
  prompts     offers AUTH LOGIN and answers AUTH with "334" lines for ever
  nostarttls  offers STARTTLS, answers it with 502, then takes the mail
  plain       offers AUTH LOGIN without STARTTLS and takes the mail

Writes its port to OUT/port once it listens, and every byte it receives
to OUT/received. Runs until killed.
"""
import argparse
import os
import socket
import threading
import time


def lines_of(conn, log):
    data = b''
    while True:
        while b'\r\n' not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return
            log(chunk)
            data += chunk
        line, data = data.split(b'\r\n', 1)
        yield line


def converse(conn, mode, log):
    if mode == 'longline':
        conn.sendall(b'220 ' + b'x' * (10 << 20) + b'\r\n')
        conn.recv(65536)
        return
    if mode == 'trickle':
        for b in b'220-' + b'slow ' * 100000:
            conn.send(bytes([b]))
            time.sleep(1)
        return
    conn.sendall(b'220 hostile.test ESMTP\r\n')
    in_data = False
    credentials = -1  # credential lines still to come after AUTH LOGIN
    for line in lines_of(conn, log):
        word = line.split(b' ')[0].upper()
        if credentials > 0:
            credentials -= 1
            conn.sendall(b'334 UGFzc3dvcmQ6\r\n' if credentials else b'235 OK\r\n')
            continue
        if in_data:
            if line == b'.':
                in_data = False
                conn.sendall(b'250 queued\r\n')
            continue
        if word == b'EHLO':
            if mode == 'endless':
                while True:
                    conn.sendall(b'250-more and more capabilities\r\n' * 64)
            offers = [b'250-hostile.test', b'250-AUTH LOGIN']
            if mode == 'nostarttls':
                offers.append(b'250-STARTTLS')
            conn.sendall(b'\r\n'.join(offers) + b'\r\n250 OK\r\n')
        elif word == b'STARTTLS':
            conn.sendall(b'502 not here\r\n')
        elif word == b'AUTH':
            if mode == 'prompts':
                while True:
                    conn.sendall(b'334 again\r\n')
                    time.sleep(0.05)
            credentials = 2
            conn.sendall(b'334 VXNlcm5hbWU6\r\n')
        elif word in (b'MAIL', b'RCPT'):
            conn.sendall(b'250 OK\r\n')
        elif word == b'DATA':
            in_data = True
            conn.sendall(b'354 go on\r\n')
        elif word == b'QUIT':
            conn.sendall(b'221 bye\r\n')
            return
        else:
            conn.sendall(b'500 what\r\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', required=True)
    ap.add_argument('--mode', required=True)
    args = ap.parse_args()
    lock = threading.Lock()

    def log(data):
        with lock, open(os.path.join(args.out, 'received'), 'ab') as f:
            f.write(data)

    def serve(conn):
        try:
            converse(conn, args.mode, log)
        except OSError:
            pass
        finally:
            conn.close()

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', 0))
    listener.listen(16)
    tmp = os.path.join(args.out, 'port.tmp')
    with open(tmp, 'w') as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(tmp, os.path.join(args.out, 'port'))
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == '__main__':
    main()
