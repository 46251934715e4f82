// The conformance vectors of G.729 Annex A, read from the folder named by
// DERAVUD_G729_VECTORS (never kept in the repository); skipped without it.
// .IN and .PST are 16-bit little-endian samples; .BIT frames are 82 words:
// 0x6B21, 80, then one word per bit (0x007F for 0, 0x0081 for 1).
#include <dirent.h>
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/codecs/g729/g729.h"

namespace {

constexpr int serial_words = 82;
constexpr uint16_t sync_word = 0x6b21;
constexpr uint16_t bit_one = 0x0081;

// The file of the folder whose name equals base.ext ignoring case.
std::string find_file(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = readdir(d))
    if (strcasecmp(e->d_name, name.c_str()) == 0) found = dir + "/" + e->d_name;
  closedir(d);
  return found;
}

std::vector<uint16_t> read_words(const std::string& path) {
  std::vector<uint16_t> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  uint8_t b[2];
  while (std::fread(b, 1, 2, f) == 2)
    v.push_back(static_cast<uint16_t>(b[0] | b[1] << 8));
  std::fclose(f);
  return v;
}

// Serial frames to 10-byte frames; false on a malformed frame.
bool serial_to_frames(const std::vector<uint16_t>& words,
                      std::vector<uint8_t>* frames) {
  if (words.size() % serial_words != 0) return false;
  for (size_t f = 0; f < words.size(); f += serial_words) {
    if (words[f] != sync_word || words[f + 1] != 80) return false;
    uint8_t bytes[10] = {};
    for (int i = 0; i < 80; ++i)
      if (words[f + 2 + i] == bit_one) bytes[i / 8] |= 0x80 >> (i % 8);
    frames->insert(frames->end(), bytes, bytes + 10);
  }
  return true;
}

std::string vectors_dir() {
  const char* d = std::getenv("DERAVUD_G729_VECTORS");
  return d ? d : "";
}

class G729Vectors : public ::testing::TestWithParam<const char*> {};

TEST_P(G729Vectors, EncoderWritesTheVectorBits) {
  std::string dir = vectors_dir();
  if (dir.empty()) GTEST_SKIP() << "DERAVUD_G729_VECTORS is not set";
  std::string name = GetParam();
  std::vector<uint16_t> in = read_words(find_file(dir, name + ".in"));
  std::vector<uint8_t> expected;
  ASSERT_TRUE(
      serial_to_frames(read_words(find_file(dir, name + ".bit")), &expected));
  ASSERT_FALSE(in.empty());
  size_t frames = in.size() / 80;
  ASSERT_EQ(expected.size(), frames * 10);
  g729_state e;
  for (size_t f = 0; f < frames; ++f) {
    int16_t samples[80];
    for (int i = 0; i < 80; ++i)
      samples[i] = static_cast<int16_t>(in[f * 80 + i]);
    uint8_t out[10];
    g729_encode(e, samples, out);
    ASSERT_EQ(std::vector<uint8_t>(out, out + 10),
              std::vector<uint8_t>(&expected[f * 10], &expected[f * 10 + 10]))
        << name << " frame " << f;
  }
}

class G729DecoderVectors : public ::testing::TestWithParam<const char*> {};

TEST_P(G729DecoderVectors, DecoderWritesTheVectorSamples) {
  std::string dir = vectors_dir();
  if (dir.empty()) GTEST_SKIP() << "DERAVUD_G729_VECTORS is not set";
  std::string name = GetParam();
  std::vector<uint8_t> frames;
  ASSERT_TRUE(
      serial_to_frames(read_words(find_file(dir, name + ".bit")), &frames));
  std::vector<uint16_t> expected = read_words(find_file(dir, name + ".pst"));
  ASSERT_EQ(expected.size(), frames.size() / 10 * 80);
  g729_state d;
  for (size_t f = 0; f < frames.size() / 10; ++f) {
    int16_t out[80];
    g729_decode(d, &frames[f * 10], out);
    for (int i = 0; i < 80; ++i)
      ASSERT_EQ(out[i], static_cast<int16_t>(expected[f * 80 + i]))
          << name << " frame " << f << " sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Coded, G729Vectors,
                         ::testing::Values("algthm", "fixed", "lsp", "pitch",
                                           "speech", "tame"));
// OVERFLOW only through the decoder; ERASURE and PARITY are left out (the
// decoder is always given a good frame and a correct parity).
INSTANTIATE_TEST_SUITE_P(Decoded, G729DecoderVectors,
                         ::testing::Values("algthm", "fixed", "lsp", "pitch",
                                           "speech", "tame", "overflow"));

}  // namespace
