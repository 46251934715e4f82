// libFuzzer target: a keyed SRTP receive context fed input-chosen
// datagrams and valid protected packets with input-chosen bytes changed. A
// rejected packet must leave the context's index unchanged; a changed packet
// must never pass.
#include <cstdint>

#include "fuzz_check.h"
#include "media/codecs/aes.h"
#include "media/codecs/srtp.h"

namespace {

const str key("0123456789abcdef");
const str salt("ABCDEFGHIJKLMN");

str protect(srtp_context& tx, int sequence, int rollover) {
  unsigned char h[12] = {0x80,
                         0,
                         uint8_t(sequence >> 8),
                         uint8_t(sequence),
                         0,
                         0,
                         0,
                         0,
                         0x11,
                         0x22,
                         0x33,
                         0x44};
  str body(char(0x5A), 160);
  tx.encrypt_rtp(body, sequence, rollover);
  str packet(h, 12);
  packet += body;
  packet += tx.rtp_tag(packet, rollover, 10);
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool tables = (aes_init_tables(), true);
  (void)tables;
  srtp_context tx, rx;
  tx.init(key, salt, 0x11223344);
  rx.init(key, salt, 0);
  int sequence = 65530, rollover = 0;
  size_t at = 0;
  while (at + 3 <= size) {
    uint8_t op = data[at];
    int n = data[at + 1] | (data[at + 2] & 0x07) << 8;
    at += 3;
    if (n > int(size - at)) n = int(size - at);
    str packet;
    bool changed = false;
    if (op & 1) {
      packet = str(data + at, n);
    } else {
      int step = 1 + (op >> 1) % 40;
      for (int i = 0; i < step; ++i)
        if (++sequence > 0xFFFF) {
          sequence = 0;
          ++rollover;
        }
      str good = protect(tx, sequence, rollover);
      packet = good;
      for (int i = 0; i + 1 < n; i += 2) {
        int pos = data[at + i] % packet.length();
        packet.set_char(pos, char(packet[pos] ^ data[at + i + 1]));
      }
      changed = packet != good;
    }
    at += size_t(n);
    int tag = 10;
    if (packet.length() < 12 + tag) continue;
    srtp_index before = rx.receive_index();
    int end = packet.length() - tag;
    const unsigned char* b =
        reinterpret_cast<const unsigned char*>(packet.data());
    srtp_check r = rx.check_rtp(b, end, b + end, tag, packet.get_u16_be(2));
    if (r != srtp_check::accepted)
      fuzz_check(rx.receive_index() == before, "rejected packet changed index");
    else
      fuzz_check(!changed, "a changed packet passed");
  }
  return 0;
}
