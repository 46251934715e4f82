#include "web/bitmap.h"

#include <cstring>

namespace {

constexpr int bmp_header_size = 54;
constexpr int bmp_info_header_size = 40;
constexpr int bmp_pixels_per_metre = 3780;
constexpr int palette_entry_size = 4;
constexpr int largest_palette_depth = 23;

// Bar chart letters: "a" is 0, byte 224 is 127.
constexpr int letter_zero = 97;
constexpr int letter_last = 224;

str le16_bytes(unsigned value) {
  return str(char(value & 0xff), char((value >> 8) & 0xff));
}

}  // namespace

str le32_bytes(unsigned value) {
  return str(char(value & 0xff), char((value >> 8) & 0xff),
             char((value >> 16) & 0xff), char((value >> 24) & 0xff));
}

void bitmap::create(int w, int h, int bits) {
  width = w;
  height = h;
  bits_per_pixel = bits;
  if (bits > 1 && bits <= largest_palette_depth)
    palette = str(char(0), palette_entry_size << bits);
  row_stride = (w * bits + 31) / 32 * 4;
  pixels = str(char(0), row_stride * h);
}

void bitmap::set_palette(int index, int c0, int c1, int c2) {
  if (index < 0) return;
  int at = palette_entry_size * index;
  palette.set_char(at, char(c0));
  palette.set_char(at + 1, char(c1));
  palette.set_char(at + 2, char(c2));
  palette.set_char(at + 3, char(255));
}

void bitmap::put(char* d, int x, int y, int colour) const {
  unsigned char& b =
      reinterpret_cast<unsigned char&>(d[y * row_stride + x / 2]);
  unsigned c = unsigned(colour) & 0x0f;
  b = (x % 2 == 0) ? ((b & 0x0f) | (c << 4)) : ((b & 0xf0) | c);
}

void bitmap::set_pixel(int x, int y, int colour) {
  if (!inside(x, y)) return;
  put(pixels.writable_data(), x, y, colour);
}

void bitmap::horizontal_line(int x, int y, int colour, int count) {
  if (!inside(x, y)) return;
  char* d = pixels.writable_data();
  for (int i = 0; i < count && x + i < width; i++) put(d, x + i, y, colour);
}

void bitmap::vertical_line(int x, int y, int colour, int count) {
  if (!inside(x, y)) return;
  char* d = pixels.writable_data();
  for (int i = 0; i < count && y + i < height; i++) put(d, x, y + i, colour);
}

str bitmap::to_bmp() const {
  if (bits_per_pixel != 4) return str();
  unsigned colours = 1u << bits_per_pixel;
  unsigned data_offset = bmp_header_size + palette.length();
  str out("BM");
  out += le32_bytes(data_offset + pixels.length());
  out += le32_bytes(0);
  out += le32_bytes(data_offset);
  out += le32_bytes(bmp_info_header_size);
  out += le32_bytes(unsigned(width));
  out += le32_bytes(unsigned(height));
  out += le16_bytes(1);
  out += le16_bytes(unsigned(bits_per_pixel));
  out += le32_bytes(0);
  out += le32_bytes(0);
  out += le32_bytes(bmp_pixels_per_metre);
  out += le32_bytes(bmp_pixels_per_metre);
  out += le32_bytes(colours);
  out += le32_bytes(colours);
  out += palette;
  out += pixels;
  return out;
}

str performance_image(const str& letters) {
  int n = letters.length();
  int height = 1;
  for (int i = 0; i < n; i++) {
    int v = letters[i];
    if (v >= letter_zero && v <= letter_last && v - letter_zero > height)
      height = v - letter_zero;
  }
  bitmap image;
  image.create(n, height, 4);
  image.set_palette(0, 255, 255, 255);
  image.set_palette(1, 0, 0, 0);
  image.set_palette(2, 0, 0, 255);
  image.set_palette(3, 0, 255, 0);
  for (int x = 0; x < n; x++) {
    int v = letters[x];
    if (v < letter_zero || v > letter_last) continue;
    v -= letter_zero;
    if (v >= 1 && v <= height) image.vertical_line(x, 0, x == 0 ? 2 : 3, v);
  }
  return image.to_bmp();
}
