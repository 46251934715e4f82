// libFuzzer target: the SQL client's packet layer. The first byte seeds the
// split; the rest is a server's byte stream, fed to the packet reader in
// pieces of random sizes; the first packet goes to the greeting reader and
// every packet to the answer reader. Properties: no read past a buffer
// (sanitizers); the packets handed out, written again, are the bytes fed up
// to there; the same packets as one read of the whole stream; an accepted
// greeting has a 20-byte scramble and gives a login packet.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "records/sql_auth.h"
#include "records/sql_packet.h"

namespace {

struct framed {
  std::vector<std::pair<int, std::string>> packets;
  bool too_long = false;
};

void drain(mysql_packet_reader& r, framed& f) {
  int seq;
  std::string payload;
  for (;;) {
    mysql_packet_reader::result res = r.next(seq, payload);
    if (res == mysql_packet_reader::need_more) return;
    if (res == mysql_packet_reader::too_long) {
      f.too_long = true;
      return;
    }
    f.packets.emplace_back(seq, payload);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t seed = data[0];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  int limit = seed & 1 ? mysql_max_greeting : mysql_max_payload;
  mysql_packet_reader pieces(limit);
  framed split;
  for (size_t fed = 0; fed < bytes.size() && !split.too_long;) {
    seed = seed * 1103515245u + 12345u;
    size_t n = std::min<size_t>(1 + (seed >> 16) % 61, bytes.size() - fed);
    pieces.add(bytes.data() + fed, n);
    fed += n;
    drain(pieces, split);
  }
  mysql_packet_reader whole(limit);
  whole.add(bytes.data(), bytes.size());
  framed once;
  drain(whole, once);
  fuzz_check(once.packets == split.packets, "the same packets in pieces");
  fuzz_check(once.too_long == split.too_long, "the same refusal in pieces");
  std::string again;
  for (auto& [seq, payload] : once.packets) {
    again += mysql_packet(seq, payload);
    mysql_read_answer(payload);
  }
  fuzz_check(bytes.compare(0, again.size(), again) == 0,
             "packets are the bytes fed");
  if (!once.packets.empty()) {
    mysql_greeting g;
    if (mysql_read_greeting(once.packets[0].second, g).empty()) {
      fuzz_check(g.scramble.size() == mysql_scramble_size, "20-byte scramble");
      std::string login = mysql_auth_packet(g, "cdr", "pw");
      fuzz_check(login.size() == 4 + 32 + 4 + 21, "login packet size");
    }
  }
  return 0;
}
