#include "web/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "../support/bmp_reader.h"
#include "../support/text.h"

namespace {

uint32_t le32(const std::string& b, int at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint32_t le16(const std::string& b, int at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}

TEST(Bitmap, CreateSetsStridePaletteAndBlankPixels) {
  struct {
    int w, h, bits, stride, palette;
  } cases[] = {
      {241, 101, 4, 124, 64}, {1, 1, 4, 4, 64},   {8, 2, 4, 4, 64},
      {9, 2, 4, 8, 64},       {3, 3, 8, 4, 1024}, {5, 1, 1, 4, 0},
      {2, 1, 24, 8, 0},
  };
  for (const auto& c : cases) {
    bitmap b;
    b.create(c.w, c.h, c.bits);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits);
    EXPECT_EQ(b.row_stride, c.stride);
    EXPECT_EQ(b.pixels.length(), c.stride * c.h);
    EXPECT_EQ(b.palette.length(), c.palette);
    EXPECT_EQ(s(b.pixels), std::string(size_t(c.stride * c.h), '\0'));
  }
  // A depth without a palette of its own keeps the one it had.
  bitmap b;
  b.set_palette(1, 1, 2, 3);
  b.create(4, 4, 24);
  EXPECT_EQ(s(b.palette), std::string("\0\0\0\0\1\2\3\xff", 8));
}

TEST(Bitmap, PixelsAreNibblesWithEvenXHigh) {
  bitmap b;
  b.create(5, 2, 4);
  b.set_pixel(0, 0, 0x5);
  b.set_pixel(1, 0, 0xa);
  b.set_pixel(3, 1, 0x7);
  b.set_pixel(2, 1, 0x1f);  // only the low four bits count
  // Outside the image: nothing.
  for (auto [x, y] : {std::pair{-1, 0}, {5, 0}, {0, -1}, {0, 2}})
    b.set_pixel(x, y, 0xf);
  std::string p = s(b.pixels);
  ASSERT_EQ(p.size(), 8u);
  EXPECT_EQ(uint8_t(p[0]), 0x5a);
  EXPECT_EQ(uint8_t(p[4 + 1]), 0xf7);
  EXPECT_EQ(p.substr(1, 3), std::string(3, '\0'));
  // Rewriting one nibble leaves its neighbour.
  b.set_pixel(0, 0, 0x3);
  EXPECT_EQ(uint8_t(s(b.pixels)[0]), 0x3a);
}

TEST(Bitmap, LinesStopAtTheEdgesAndNeedAStartInside) {
  bitmap b;
  b.create(4, 3, 4);
  b.horizontal_line(1, 0, 2, 10);
  b.vertical_line(0, 1, 3, 10);
  b.horizontal_line(4, 2, 5, 2);  // start outside: nothing
  b.vertical_line(1, -1, 5, 3);   // start outside: nothing
  b.vertical_line(3, 2, 4, 0);    // no pixels
  std::string p = s(b.pixels);
  EXPECT_EQ(uint8_t(p[0]), 0x02);
  EXPECT_EQ(uint8_t(p[1]), 0x22);
  EXPECT_EQ(uint8_t(p[4]), 0x30);
  EXPECT_EQ(uint8_t(p[8]), 0x30);
  EXPECT_EQ(uint8_t(p[9]), 0x00);
  // Other depths draw nothing and write no file.
  bitmap deep;
  deep.create(4, 3, 8);
  deep.set_pixel(0, 0, 1);
  deep.horizontal_line(0, 0, 1, 4);
  EXPECT_EQ(s(deep.pixels), std::string(12, '\0'));
  EXPECT_TRUE(deep.to_bmp().empty());
}

TEST(Bitmap, FileHeaderFields) {
  bitmap b;
  b.create(241, 101, 4);
  b.set_palette(0, 10, 20, 30);
  std::string f = s(b.to_bmp());
  ASSERT_EQ(f.size(), 54u + 64u + 124u * 101u);
  EXPECT_EQ(f.substr(0, 2), "BM");
  struct {
    int offset, size;
    uint32_t value;
  } fields[] = {
      {2, 4, uint32_t(f.size())},
      {6, 4, 0},
      {10, 4, 118},
      {14, 4, 40},
      {18, 4, 241},
      {22, 4, 101},
      {26, 2, 1},
      {28, 2, 4},
      {30, 4, 0},
      {34, 4, 0},
      {38, 4, 3780},
      {42, 4, 3780},
      {46, 4, 16},
      {50, 4, 16},
  };
  for (const auto& field : fields)
    EXPECT_EQ(field.size == 4 ? le32(f, field.offset) : le16(f, field.offset),
              field.value)
        << "offset " << field.offset;
  EXPECT_EQ(f.substr(54, 4), std::string("\x0a\x14\x1e\xff", 4));
  EXPECT_EQ(s(le32_bytes(0x01020304u)), std::string("\4\3\2\1", 4));
}

TEST(Bitmap, BarChartAsAnOutsideReaderSeesIt) {
  // "a" is 0 (no bar), "d" 3, "b" 1, "A" no bar and no height, "c" 2.
  decoded_bmp d = decode_bmp(s(performance_image(str("adbAc"))));
  ASSERT_TRUE(d.ok) << d.mode;
  EXPECT_EQ(d.width, 5);
  EXPECT_EQ(d.height, 3);
  EXPECT_EQ(d.mode, "P");
  // White, black, red, green (given blue first).
  EXPECT_EQ(d.palette.substr(0, 27), "ffffff 000000 ff0000 00ff00");
  std::vector<std::string> want = {"000", "333", "300", "000", "330"};
  EXPECT_EQ(d.columns, want);
  // Column 0 is red when it has a bar.
  d = decode_bmp(s(performance_image(str("cb"))));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.columns, (std::vector<std::string>{"22", "30"}));
  // Letters beyond byte 224 give no bar; nothing at all gives height 1.
  d = decode_bmp(s(performance_image(str("\xe1\xe0"))));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.height, 127);
  EXPECT_EQ(d.at(0, 0), 0);
  EXPECT_EQ(d.at(1, 126), 3);
  EXPECT_EQ(s(performance_image(str())).size(), 54u + 64u);
}

}  // namespace
