# Draws the menu bar images and the icon of the built-in pages and writes
# them under the folder given (src/web/files): img/main_*.gif, img/sub_*.gif
# (separators 10 x 24 / 8 x 20, slices 4 x 24 / 4 x 20) and favicon.ico.
import os, struct, sys

from gif_lzw import lzw, sub_blocks

def gif(pix, palette):
    h, w = len(pix), len(pix[0])
    data = lzw(bytes(p for row in pix for p in row), 2)
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0xf1, 0, 0) + palette
    out += b"," + struct.pack("<HHHHB", 0, 0, w, h, 0) + bytes([2])
    return out + sub_blocks(data) + b";"

# palette: 0 bar, 1 current item, 2 edge, 3 light line
MAIN = bytes([0xdb, 0xe4, 0xee, 0x27, 0x49, 0x6d, 0x9f, 0xb3, 0xc8, 0xff, 0xff, 0xff])
SUB = bytes([0xee, 0xf2, 0xf6, 0x4f, 0x7c, 0xa8, 0xb8, 0xc8, 0xd8, 0xff, 0xff, 0xff])

def separator(w, h, left, right):
    # left half in the colour of the item before, right half of the one after,
    # a slanted edge between them
    pix = []
    for y in range(h):
        edge = w // 2 + (y * 3) // h - 1
        row = [left if x < edge else right for x in range(w)]
        row[max(0, min(w - 1, edge))] = 2
        pix.append(row)
    return pix

def slice_(w, h, colour):
    return [[3 if y == 0 else colour] * w for y in range(h)]

def ico():
    size = 16
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(size):
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            if d <= 16: c = (0xe6, 0xc3, 0x9d, 0xff)
            elif d <= 56: c = (0xff, 0xff, 0xff, 0xff)
            else: c = (0x6d, 0x49, 0x27, 0xff)
            row += bytes(c)
        rows.append(row)
    pixels = b"".join(rows)
    mask = b"\0" * (4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image

def main(folder):
    os.makedirs(os.path.join(folder, "img"), exist_ok=True)
    files = {}
    for bar, pal, w, h in (("main", MAIN, 10, 24), ("sub", SUB, 8, 20)):
        files["img/%s_sel0.gif" % bar] = gif(separator(w, h, 0, 0), pal)
        files["img/%s_sel1.gif" % bar] = gif(separator(w, h, 0, 1), pal)
        files["img/%s_sel2.gif" % bar] = gif(separator(w, h, 1, 0), pal)
        files["img/%s_slice1.gif" % bar] = gif(slice_(4, h, 0), pal)
        files["img/%s_slice2.gif" % bar] = gif(slice_(4, h, 1), pal)
    files["favicon.ico"] = ico()
    for name, data in sorted(files.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/web/files")
