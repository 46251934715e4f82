# Draws the built-in logo (88 x 31, four colours) and writes it as a GIF of
# exactly 1799 bytes (a comment block fills it up) to the standard output;
# src/process/logo.cpp holds its bytes.
import struct, sys

W, H = 88, 31
BLUE, WHITE, LIGHT, DARK = 0, 1, 2, 3
pix = [[BLUE] * W for _ in range(H)]
def rect(x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pix[y][x] = c
# a handset-like ring and three bars
for y in range(H):
    for x in range(W):
        d = (x - 15) ** 2 + (y - 15) ** 2
        if 36 <= d <= 100: pix[y][x] = WHITE
        elif d < 36: pix[y][x] = LIGHT
rect(30, 8, 82, 11, WHITE)
rect(30, 14, 70, 17, LIGHT)
rect(30, 20, 76, 23, WHITE)
rect(0, 29, 87, 30, DARK)
palette = bytes([0x1f, 0x4e, 0x79, 0xff, 0xff, 0xff, 0x9d, 0xc3, 0xe6, 0x0b, 0x26, 0x3d])

def lzw(data, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    size, nxt = min_size + 1, end + 1
    out, bits, nbits = bytearray(), 0, 0
    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xff); bits >>= 8; nbits -= 8
    emit(clear)
    w = b""
    for b in data:
        wc = w + bytes([b])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if nxt < 4096:
            table[wc] = nxt; nxt += 1
            if nxt > (1 << size) and size < 12: size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            size, nxt = min_size + 1, end + 1
        w = bytes([b])
    emit(table[w]); emit(end)
    if nbits: out.append(bits & 0xff)
    return bytes(out)

def blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk)); out += chunk
    return bytes(out) + b"\0"

image = lzw(bytes(p for row in pix for p in row), 2)
head = b"GIF89a" + struct.pack("<HHBBB", W, H, 0xf1, 0, 0) + palette
desc = b"," + struct.pack("<HHHHB", 0, 0, W, H, 0) + bytes([2]) + blocks(image)
fixed = len(head) + len(desc) + 1
filler = 1799 - fixed
# comment extension: 0x21 0xfe, sub-blocks, terminator
text = bytearray()
need = filler - 3
comment = bytearray()
while need > 0:
    n = min(255, need - 1)
    comment.append(n); comment += b"deravud " * 40
    comment = comment[:len(comment) - (len(b"deravud " * 40) - n)]
    need -= n + 1
gif = head + b"\x21\xfe" + bytes(comment) + b"\0" + desc + b";"
assert len(gif) == 1799, len(gif)
sys.stdout.buffer.write(gif)
