// Small palette images written as uncompressed BMP files: the bar chart of
// the "performance" pages and the daily statistics graphs.
#pragma once

#include "foundation/str.h"

// A 4-bit palette image in memory. Pixels are palette indexes, two per byte:
// the even x in the high nibble, the odd x in the low one. Row 0 is the first
// row of the pixel data, which a BMP file shows at the bottom, so y counts
// upwards. A palette entry is blue, green, red and 255. Plain value; no lock.
class bitmap {
 public:
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;  // 4 for every image that can be written
  int row_stride = 0;      // bytes per row of pixels, a multiple of 4
  str pixels;              // row_stride * height bytes, row 0 first
  str palette;             // 4 bytes per colour

  // The empty image: all numbers 0, both strings empty.
  bitmap() = default;

  // Stores the size and depth. For bits above 1 and at most 23 the palette
  // becomes 4 * 2^bits zero bytes (left as it was otherwise). The row stride
  // becomes (w * bits + 31) / 32 * 4 and the pixels row_stride * h zero
  // bytes (every pixel colour 0).
  void create(int w, int h, int bits);

  // Palette entry index becomes c0, c1, c2 (blue, green, red) and 255; the
  // palette grows when the index lies beyond it. A negative index: nothing.
  void set_palette(int index, int c0, int c1, int c2);

  // Pixel (x, y) becomes colour (0 to 15, higher bits dropped), the other
  // nibble of its byte unchanged; nothing outside the image or at a depth
  // other than 4.
  void set_pixel(int x, int y, int colour);

  // count pixels from (x, y) to the right, stopping at the right edge;
  // nothing when (x, y) lies outside or the depth is not 4.
  void horizontal_line(int x, int y, int colour, int count);

  // count pixels from (x, y) upwards (y, y + 1, ...), stopping after the
  // last row; nothing when (x, y) lies outside or the depth is not 4.
  void vertical_line(int x, int y, int colour, int count);

  // The whole BMP file (54-byte headers, palette, pixels; little-endian)
  // at depth 4; the empty string at any other depth.
  str to_bmp() const;

 private:
  bool inside(int x, int y) const {
    return x >= 0 && x < width && y >= 0 && y < height && bits_per_pixel == 4;
  }
  // The pixel's nibble in d (the writable pixel bytes).
  void put(char* d, int x, int y, int colour) const;
};

// The four bytes of a 32-bit value, least significant first.
str le32_bytes(unsigned value);

// A bar chart as a BMP file: one column per byte of letters, byte "a" (97)
// is 0, "b" 1 and so on up to byte 224 (127); other bytes give no bar and do
// not count. Height is the largest value, at least 1; white background,
// column 0 red, every other bar green.
str performance_image(const str& letters);
