# Draws the small icons of the call, message and conference lists and
# writes them under the folder given (src/web/files/img): 16 x 16, one
# shape in one colour on a transparent ground, GIF for the administration
# style and PNG for the links of the call lists and the personal style.
import os, struct, sys, zlib

from gif_lzw import lzw, sub_blocks

SHAPES = {
    # a handset
    "call": ["................", "..##............", ".####...........",
             ".####...........", ".###............", ".##.............",
             ".##.............", ".###............", "..###...........",
             "...###.....##...", "....####..####..", ".....#########..",
             "......#######...", "........####....", "................",
             "................"],
    # a floppy disk
    "save": ["................", ".#############..", ".#..#######..#..",
             ".#..#######..#..", ".#..#######..#..", ".#...........#..",
             ".#############..", ".#############..", ".##.........##..",
             ".##.........##..", ".##.........##..", ".##.........##..",
             ".##.........##..", ".#############..", "................",
             "................"],
    # a loudspeaker
    "speaker": ["................", "........#.......", ".......##...#...",
                "......###....#..", "..#######..#..#.", "..#######...#.#.",
                "..#######...#.#.", "..#######...#.#.", "..#######...#.#.",
                "..#######..#..#.", "......###....#..", ".......##...#...",
                "........#.......", "................", "................",
                "................"],
    # a star
    "new": ["................", ".......##.......", ".......##.......",
            "......####......", "######....######", ".##############.",
            "..############..", "...##########...", "...##########...",
            "..#####..#####..", "..####....####..", ".###........###.",
            ".#............#.", "................", "................",
            "................"],
    # an exclamation mark
    "urgent": ["................", ".......##.......", "......####......",
               "......####......", "......####......", "......####......",
               ".......##.......", ".......##.......", ".......##.......",
               "................", ".......##.......", "......####......",
               ".......##.......", "................", "................",
               "................"],
    # a padlock
    "private": ["................", ".....######.....", "....##....##....",
                "....#......#....", "....#......#....", "...##########...",
                "...##########...", "...#####.####...", "...####...###...",
                "...#####.####...", "...#####.####...", "...##########...",
                "...##########...", "................", "................",
                "................"],
    # a recording dot
    "record": ["................", "................", ".....######.....",
               "....########....", "...##########...", "...##########...",
               "...##########...", "...##########...", "...##########...",
               "...##########...", "....########....", ".....######.....",
               "................", "................", "................",
               "................"],
    # a calendar sheet
    "calendar": ["................", "..#..#..#..#....", ".############...",
                 ".############...", ".#..........#...", ".#.##.##.##.#...",
                 ".#..........#...", ".#.##.##.##.#...", ".#..........#...",
                 ".#.##.##.##.#...", ".#..........#...", ".############...",
                 "................", "................", "................",
                 "................"],
    # a cross
    "delete": ["................", ".##..........##.", ".###........###.",
               "..###......###..", "...###....###...", "....###..###....",
               ".....######.....", "......####......", "......####......",
               ".....######.....", "....###..###....", "...###....###...",
               "..###......###..", ".###........###.", ".##..........##.",
               "................"],
}

COLOURS = {"call": (0x2e, 0x8b, 0x57), "save": (0x27, 0x49, 0x6d),
           "speaker": (0x27, 0x49, 0x6d), "new": (0xe0, 0x9a, 0x00),
           "urgent": (0xb0, 0x00, 0x20), "private": (0x55, 0x55, 0x55),
           "record": (0xb0, 0x00, 0x20), "calendar": (0x27, 0x49, 0x6d),
           "delete": (0xb0, 0x00, 0x20)}

def pixels(shape):
    return [[1 if c == "#" else 0 for c in row] for row in SHAPES[shape]]

def gif(shape):
    pix = pixels(shape)
    palette = bytes([0xff, 0xff, 0xff]) + bytes(COLOURS[shape]) + bytes(6)
    data = lzw(bytes(p for row in pix for p in row), 2)
    out = b"GIF89a" + struct.pack("<HHBBB", 16, 16, 0xf1, 0, 0) + palette
    # colour 0 is transparent
    out += b"!\xf9\x04\x01\x00\x00\x00\x00"
    out += b"," + struct.pack("<HHHHB", 0, 0, 16, 16, 0) + bytes([2])
    return out + sub_blocks(data) + b";"

def png(shape):
    r, g, b = COLOURS[shape]
    raw = b""
    for row in pixels(shape):
        raw += b"\0" + b"".join(bytes((r, g, b, 255)) if p else bytes(4)
                                for p in row)
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(
            ">I", zlib.crc32(body) & 0xffffffff)
    header = struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

FILES = {
    "img/call.png": (png, "call"), "img/save.png": (png, "save"),
    "img/speaker_trans.gif": (gif, "speaker"),
    "img/new_trans.gif": (gif, "new"),
    "img/urgent_trans.gif": (gif, "urgent"),
    "img/private_trans.gif": (gif, "private"),
    "img/record_trans.gif": (gif, "record"),
    "img/calendar.gif": (gif, "calendar"),
    "img/pac_del_adr.png": (png, "delete"),
    "img/pac_speaker.png": (png, "speaker"),
    "img/pac_new_vm.png": (png, "new"),
}

def main(folder):
    os.makedirs(os.path.join(folder, "img"), exist_ok=True)
    for name, (make, shape) in sorted(FILES.items()):
        assert all(len(r) == 16 for r in SHAPES[shape]) and len(SHAPES[shape]) == 16, shape
        with open(os.path.join(folder, name), "wb") as f:
            f.write(make(shape))

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/web/files")
