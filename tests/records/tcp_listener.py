# A TCP listener for the tests: accepts COUNT connections on 127.0.0.1:PORT,
# reads each to its end (after waiting DELAY seconds), and writes the byte
# texts, one hex line per connection, to OUT. Writes OUT.ready once it
# listens. Gives up after 20 seconds.
import socket
import sys
import time

port, count, out, delay = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", port))
s.listen(16)
s.settimeout(20)
open(out + ".ready", "w").close()
lines = []
try:
    for _ in range(count):
        c, _ = s.accept()
        c.settimeout(20)
        time.sleep(delay)
        data = b""
        while True:
            chunk = c.recv(65536)
            if not chunk:
                break
            data += chunk
        c.close()
        lines.append(data.hex())
except OSError:
    pass
with open(out + ".tmp", "w") as f:
    f.write("\n".join(lines) + "\n")
import os
os.rename(out + ".tmp", out)
