// Test helper: a BMP file as an outside reader (Pillow of the Debian package
// python3-pil, hence the system python) decodes it.
#pragma once

#include <string>
#include <vector>

#include "shell.h"
#include "temp_dir.h"

// What Pillow reads from a BMP file.
struct decoded_bmp {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::string mode;                  // "P" for a palette image
  std::vector<std::string> columns;  // per x, the palette indexes bottom-up
                                     // as hexadecimal digits
  std::string palette;               // "rrggbb" per index, blank-separated
  // The palette index at (x, y), y counting from the bottom; -1 outside.
  int at(int x, int y) const {
    if (x < 0 || x >= int(columns.size()) || y < 0 ||
        y >= int(columns[x].size()))
      return -1;
    return std::stoi(columns[x].substr(y, 1), nullptr, 16);
  }
};

inline decoded_bmp decode_bmp(const std::string& bytes) {
  decoded_bmp d;
  temp_dir dir;
  dir.write("image.bmp", bytes);
  std::string out = shell_output(
      "/usr/bin/python3 -c '\n"
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "w, h = im.size\n"
      "print(w, h, im.mode)\n"
      "pal = im.getpalette() or []\n"
      "print(\" \".join(\"%02x%02x%02x\" % tuple(pal[i:i + 3])"
      " for i in range(0, min(len(pal), 48), 3)))\n"
      "px = im.load()\n"
      "for x in range(w):\n"
      "    print(\"\".join(\"%x\" % px[x, h - 1 - y] for y in range(h)))\n"
      "' " +
      dir.file("image.bmp") + " 2>&1");
  size_t line_end = out.find('\n');
  if (line_end == std::string::npos) return d;
  std::string first = out.substr(0, line_end);
  char mode[16] = {};
  if (sscanf(first.c_str(), "%d %d %15s", &d.width, &d.height, mode) != 3)
    return d;
  d.mode = mode;
  size_t pos = line_end + 1;
  line_end = out.find('\n', pos);
  if (line_end == std::string::npos) return d;
  d.palette = out.substr(pos, line_end - pos);
  pos = line_end + 1;
  while (pos < out.size()) {
    line_end = out.find('\n', pos);
    if (line_end == std::string::npos) line_end = out.size();
    d.columns.push_back(out.substr(pos, line_end - pos));
    pos = line_end + 1;
  }
  d.ok = int(d.columns.size()) == d.width;
  return d;
}
