#include "foundation/encoding.h"

#include <gtest/gtest.h>

#include <ctime>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "peer_process.h"

namespace {

std::string crlf_lines(std::string text) {
  // base64(1) ends every line with LF; ours uses CRLF between lines only.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(Hex, EncodeCases) {
  EXPECT_EQ(to_std(hex_encode(str("\x00\xab\xff", 3), 0)), "00abff");
  EXPECT_EQ(to_std(hex_encode(str("\x00\xab\xff", 3), 1)), "00ABFF");
  EXPECT_TRUE(hex_encode(str(), 0).empty());
  EXPECT_TRUE(hex_encode(str(), 1).empty());
}

TEST(Hex, EncodeMatchesXxd) {
  std::mt19937 rng(16);
  for (int n : {1, 2, 17, 255, 1024, 4999}) {
    std::string data = random_bytes(rng, n);
    std::string out = run_peer("xxd -p -c 10000", data);
    ASSERT_NE(out, "<failed>");
    out.erase(out.find_last_not_of('\n') + 1);
    EXPECT_EQ(to_std(hex_encode(to_str(data), 0)), out) << n;
  }
}

TEST(Hex, DecodeCases) {
  const struct {
    std::string text;
    bool fails;
    std::string bytes;
  } cases[] = {
      {"4142", false, "AB"},
      {"414", false, "A"},  // odd last digit dropped
      {"41x2", true, ""},   // bad digit anywhere fails
      {"41 42", true, ""},  // a blank is no digit
      {"4", false, ""},     // a lone digit gives no byte
      {"", false, ""},
      {"00aBcD", false, std::string("\x00\xab\xcd", 3)},
      {std::string("41\0"
                   "zz",
                   5),
       false, "A"},       // a NUL ends decoding
      {"41g", true, ""},  // the odd digit is still validated
  };
  for (const auto& c : cases) {
    str r = hex_decode(to_str(c.text));
    if (c.fails) {
      EXPECT_TRUE(r.empty()) << c.text;
    } else {
      EXPECT_EQ(to_std(r), c.bytes) << c.text;
    }
  }
  // Round trip of every byte value.
  std::string all;
  for (int i = 0; i < 256; i++) all += char(i);
  EXPECT_EQ(to_std(hex_decode(hex_encode(to_str(all), 0))), all);
  EXPECT_EQ(to_std(hex_decode(hex_encode(to_str(all), 1))), all);
}

TEST(Hex, DigitValue) {
  const std::pair<char, int> cases[] = {
      {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
      {'g', 0}, {'G', 0}, {' ', 0},  {':', 0},  {'\0', 0}, {char(0xe0), 0}};
  for (auto [c, v] : cases) EXPECT_EQ(hex_digit_value(c), v) << int(c);
}

TEST(Hex, UnixTimeHex) {
  time_t before = time(nullptr);
  std::string text = to_std(unix_time_hex());
  time_t after = time(nullptr);
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
  unsigned long v = std::stoul(text, nullptr, 16);
  EXPECT_GE(v, (unsigned long)before);
  EXPECT_LE(v, (unsigned long)after);
}

TEST(Hex, SteadyClockTimeText) {
  EXPECT_EQ(to_std(rtimestamp(1).to_hex()), "0100000000000000");
  EXPECT_EQ(rtimestamp::from_hex(str("0100000000000000")).value, 1);
  EXPECT_EQ(to_std(rtimestamp(0x0102030405060708).to_hex()),
            "0807060504030201");
  const rtimestamp samples[] = {rtimestamp::now(), rtimestamp(-1),
                                rtimestamp(INT64_MIN), rtimestamp()};
  for (rtimestamp t : samples)
    EXPECT_EQ(rtimestamp::from_hex(t.to_hex()).value, t.value);
  // Anything but exactly 8 bytes reads as "not set".
  for (const char* bad : {"010000000000000", "01000000000000000000", "",
                          "01000000000000zz", "0100000000000g00"})
    EXPECT_EQ(rtimestamp::from_hex(str(bad)).value, 0) << bad;
}

TEST(Hex, SteadyClockTrace) {
  log_reset_state();
  log_up = true;
  set_log_level(4);
  rtimestamp(1).trace();
  EXPECT_EQ(log_entry_count(), 0);
  set_log_level(5);
  rtimestamp(1).trace();
  ASSERT_EQ(log_entry_count(), 1);
  log_mutex.lock();
  std::string text = to_std(log_entries.back().text);
  log_mutex.unlock();
  EXPECT_EQ(text, "tick: 0100000000000000");
  log_reset_state();
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : cases) {
    EXPECT_EQ(to_std(base64_encode(str(plain), 18)), encoded) << plain;
    EXPECT_EQ(to_std(base64_decode(str(encoded))), plain) << encoded;
  }
}

TEST(Base64, LineBreaks) {
  std::string b54(54, 'x'), b55(55, 'x');
  std::string e54 = to_std(base64_encode(to_str(b54), 18));
  EXPECT_EQ(e54.size(), 72u);
  EXPECT_EQ(e54.find('\r'), std::string::npos);
  std::string e55 = to_std(base64_encode(to_str(b55), 18));
  ASSERT_EQ(e55.size(), 72u + 2 + 4);
  EXPECT_EQ(e55.substr(72, 2), "\r\n");
  EXPECT_EQ(e55.substr(74), "eA==");
  // One group per line.
  EXPECT_EQ(to_std(base64_encode(str("foobar!"), 1)), "Zm9v\r\nYmFy\r\nIQ==");
}

// base64 -w 72 wraps after 18 groups as we do; its output read back with
// base64 -w 76 line breaks.
TEST(Base64, MatchesCoreutils) {
  std::mt19937 rng(4648);
  for (int n : {1, 2, 3, 53, 54, 55, 56, 108, 109, 1000, 4097}) {
    std::string data = random_bytes(rng, n);
    std::string out = run_peer("base64 -w 72", data);
    ASSERT_NE(out, "<failed>");
    EXPECT_EQ(to_std(base64_encode(to_str(data), 18)), crlf_lines(out)) << n;
    std::string wide = run_peer("base64 -w 76", data);
    EXPECT_EQ(to_std(base64_decode(to_str(wide))), data) << n;
    EXPECT_EQ(to_std(base64_decode(to_str(crlf_lines(wide)))), data) << n;
  }
}

TEST(Base64, DecodeSkipsJunkAndStopsAtFill) {
  EXPECT_EQ(to_std(base64_decode(str(" Zm9v\r\nYm\tFy \n"))), "foobar");
  EXPECT_EQ(to_std(base64_decode(str("Zm9v*Ym-Fy"))), "foobar");
  EXPECT_EQ(to_std(base64_decode(str("Zg==Zm9v"))),
            "f");  // after the first "=" nothing counts
  EXPECT_EQ(to_std(base64_decode(str("Zm8=YmFy"))), "fo");
  EXPECT_EQ(to_std(base64_decode(str("Zm9"))), "fo");  // leftover bits dropped
  EXPECT_EQ(to_std(base64_decode(str("Z"))), "");
  EXPECT_TRUE(base64_decode(str("!!!")).empty());
  EXPECT_TRUE(base64_decode(str("=Zm9v")).empty());
  EXPECT_TRUE(base64_decode(str()).empty());
}

TEST(Bytes, UintToBytes) {
  EXPECT_EQ(to_std(uint_to_bytes(258, 2)), "\x01\x02");
  EXPECT_EQ(to_std(uint_to_bytes(0x01020304, 2)),
            "\x03\x04");  // high bytes dropped
  EXPECT_EQ(to_std(uint_to_bytes(0x01020304, 3)), "\x02\x03\x04");
  EXPECT_EQ(to_std(uint_to_bytes(0xdeadbeef, 4)), "\xde\xad\xbe\xef");
  EXPECT_EQ(to_std(uint_to_bytes(1, 6)), std::string("\0\0\0\0\0\x01", 6));
  EXPECT_TRUE(uint_to_bytes(5, 0).empty());
  EXPECT_TRUE(uint_to_bytes(5, -1).empty());
}

TEST(Paths, StripTrailingSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/", "a/b"}, {"a\\b\\", "a\\b"}, {"a//", "a/"},
      {"/", ""},       {"", ""},           {"abc", "abc"},
  };
  for (auto [in, out] : cases)
    EXPECT_EQ(to_std(strip_trailing_slash(str(in))), out) << in;
}

}  // namespace
