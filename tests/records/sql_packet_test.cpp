// The SQL client's packet layer without a server: framing across pieces,
// the greeting reader's refusals, the answers and the login token.
#include "records/sql_packet.h"

#include <gtest/gtest.h>

#include "records/sql_auth.h"

namespace {

std::string bytes_of(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

std::string greeting_payload(int version, uint32_t caps, size_t cut = 0) {
  std::string p(1, static_cast<char>(version));
  p += std::string("5.5.5-10.11.6-MariaDB") + '\0';
  p += bytes_of({7, 0, 0, 0});
  p += "ABCDEFGH";
  p += '\0';
  p += bytes_of({int(caps & 0xFF), int((caps >> 8) & 0xFF), 8, 2, 0,
                 int((caps >> 16) & 0xFF), int(caps >> 24), 21});
  p += std::string(10, '\0');
  p += "IJKLMNOPQRST";
  p += '\0';
  p += std::string("mysql_native_password") + '\0';
  if (cut) p.resize(p.size() - cut);
  return p;
}

TEST(sql_packet, reader_frames_by_length_across_pieces) {
  std::string a = mysql_packet(0, "first");
  std::string b = mysql_packet(1, std::string(70000, 'z'));
  std::string c = mysql_packet(2, "");
  std::string all = a + b + c;
  for (size_t piece : {size_t(1), size_t(3), size_t(4096), all.size()}) {
    mysql_packet_reader r;
    std::vector<std::string> got;
    std::vector<int> seqs;
    for (size_t at = 0; at < all.size(); at += piece) {
      r.add(all.data() + at, std::min(piece, all.size() - at));
      int seq;
      std::string payload;
      while (r.next(seq, payload) == mysql_packet_reader::packet) {
        got.push_back(payload);
        seqs.push_back(seq);
      }
    }
    ASSERT_EQ(got.size(), 3u) << piece;
    EXPECT_EQ(got[0], "first");
    EXPECT_EQ(got[1].size(), 70000u);
    EXPECT_EQ(got[2], "");
    EXPECT_EQ(seqs, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(r.buffered(), 0u);
  }
  mysql_packet_reader limited(1024);
  std::string big = bytes_of({0x01, 0x04, 0, 0});
  limited.add(big.data(), big.size());
  int seq;
  std::string payload;
  EXPECT_EQ(limited.next(seq, payload), mysql_packet_reader::too_long);
  mysql_packet_reader any;
  std::string huge = bytes_of({0xFF, 0xFF, 0xFF, 0});
  any.add(huge.data(), huge.size());
  EXPECT_EQ(any.next(seq, payload), mysql_packet_reader::too_long);
  EXPECT_EQ(std::string(mysql_packet_header(70001, 0).data(), 4),
            bytes_of({0x71, 0x11, 0x01, 0}));
}

TEST(sql_packet, greeting_reader) {
  const uint32_t good = 0x0000A200 | 0x8000 | 0x200;
  mysql_greeting g;
  EXPECT_EQ(mysql_read_greeting(greeting_payload(10, good), g), "");
  EXPECT_EQ(g.scramble, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(g.connection_id, 7u);
  struct {
    std::string payload;
    const char* why;
  } refused[] = {
      {greeting_payload(9, good), "protocol version is not 10"},
      {greeting_payload(10, 0x8000), "server without CLIENT_PROTOCOL_41"},
      {greeting_payload(10, 0x200), "server without CLIENT_SECURE_CONNECTION"},
      {greeting_payload(10, good, 30), "greeting cut short"},
      {greeting_payload(10, good) + std::string(1024, 'x'),
       "greeting too long"},
      {std::string(1, '\x0a') + "no end", "greeting cut short"},
      {"", "protocol version is not 10"},
  };
  for (auto& c : refused)
    EXPECT_EQ(mysql_read_greeting(c.payload, g), c.why) << c.why;
}

TEST(sql_packet, answers) {
  mysql_answer ok = mysql_read_answer(bytes_of({0, 3, 0, 2, 0, 0, 0}));
  EXPECT_EQ(ok.kind, mysql_answer::ok);
  EXPECT_EQ(ok.affected, 3u);
  mysql_answer err =
      mysql_read_answer(bytes_of({0xFF, 0x15, 0x04}) + "#28000Access denied");
  EXPECT_EQ(err.kind, mysql_answer::error);
  EXPECT_EQ(err.code, 1045);
  EXPECT_EQ(err.state, "28000");
  EXPECT_EQ(err.message, "Access denied");
  EXPECT_EQ(mysql_read_answer(bytes_of({0xFF, 0x15, 0x04}) + "plain").message,
            "plain");
  EXPECT_EQ(mysql_read_answer(bytes_of({0xFE, 0, 0, 2, 0})).kind,
            mysql_answer::eof);
  EXPECT_EQ(mysql_read_answer(bytes_of({0xFE}) + "mysql_old_password").kind,
            mysql_answer::auth_switch);
  mysql_answer infile = mysql_read_answer(bytes_of({0xFB}) + "/etc/passwd");
  EXPECT_EQ(infile.kind, mysql_answer::local_infile);
  EXPECT_EQ(infile.message, "/etc/passwd");
  // A result set, a cut OK, a cut ERR and nothing at all.
  for (std::string other : {bytes_of({1}), bytes_of({0, 0xFC, 1}),
                            bytes_of({0xFF, 1}), std::string()})
    EXPECT_EQ(mysql_read_answer(other).kind, mysql_answer::other);
}

TEST(sql_packet, native_password_token) {
  std::string scramble;
  for (int b = 0x41; b < 0x55; ++b) scramble += static_cast<char>(b);
  // hashlib: SHA1(p) XOR SHA1(scramble + SHA1(SHA1(p))) for p = "s3cret".
  std::string token = mysql_auth_token("s3cret", scramble);
  static const char hex[] = "0123456789abcdef";
  std::string shown;
  for (unsigned char c : token) {
    shown += hex[c >> 4];
    shown += hex[c & 15];
  }
  EXPECT_EQ(shown, "3a3d62d9ef9b3999eccc71fb46e63b446014eeab");
  EXPECT_EQ(mysql_auth_token("", scramble), "");
}

}  // namespace
