# Draws the built-in logo (88 x 31, four colours) and writes it as a GIF of
# exactly 1799 bytes (a comment block fills it up) to the standard output;
# src/process/logo.cpp holds its bytes.
import struct, sys

from gif_lzw import lzw, sub_blocks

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

image = lzw(bytes(p for row in pix for p in row), 2)
head = b"GIF89a" + struct.pack("<HHBBB", W, H, 0xf1, 0, 0) + palette
desc = b"," + struct.pack("<HHHHB", 0, 0, W, H, 0) + bytes([2]) + sub_blocks(image)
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
