// RFC 4733 events from a peer reach a port whose far end takes no
// telephone-event as the key's tone: spandsp's receiver recognises each key
// once in the decoded packets, and the tone runs on without a phase jump.
#include "media/audio/media_objects.h"
#include "rtp_fixture.h"

// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
#include <spandsp/logging.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/dtmf.h>
}
// clang-format on

namespace media_test {
namespace {

class event_tone_test : public rtp_test {
 protected:
  void SetUp() override {
    rtp_test::SetUp();
    a = media_leg("a", far_a);
    b = media_leg("b", far_b);
    call_ports[b].add_peer(key_of(a));
    call_ports[a].remote_codecs.clear();
    call_ports[a].remote_codecs.add(0, codec_ulaw);
  }
  void batch() { call_port::next_rtp_batch(); }
  far_end far_a, far_b;
  int a = -1, b = -1;
};

TEST_F(event_tone_test, EventsSoundAsTheirKeysWithoutPhaseJumps) {
  call_port& p = call_ports[a];
  p.start_rtp();
  batch();
  far_a.drain();
  const char keys[] = "0123456789*#";
  std::vector<int16_t> heard;
  for (int code = 0; code < 12; ++code) {
    char stamp[4] = {0, 0, char(code + 1), 0};
    std::string payloads;
    for (int n = 0; n < 5; ++n) {  // 100 ms of one event
      output_slot_put_event(p, b, uint32_t(256 * (code + 1)), str(stamp, 4),
                            code);
      batch();
      batch();
      for (const std::string& d : far_a.drain()) {
        ASSERT_EQ(payload_type_of(d), 0);
        payloads += d.substr(12);
      }
    }
    output_slot_end_event(p, b);
    for (int n = 0; n < 6; ++n) {  // the end, then silence
      batch();
      batch();
      far_a.drain();
    }
    // The tone is the generator's walk from the start of the event.
    tone_generator g;
    g.reset();
    std::string expected;
    while (expected.size() < payloads.size()) {
      str s = g.next(code);
      const int16_t* v = reinterpret_cast<const int16_t*>(s.data());
      for (int i = 0; i < 80; ++i) expected += char(linear_to_ulaw(v[i]));
    }
    expected.resize(payloads.size());
    EXPECT_EQ(payloads, expected) << "key " << keys[code];
    EXPECT_GE(payloads.size(), 640u) << "key " << keys[code];
    for (char c : payloads) heard.push_back(ulaw_to_linear(uint8_t(c)));
    heard.insert(heard.end(), 800, 0);
  }
  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
  dtmf_rx(rx, heard.data(), int(heard.size()));
  char got[64] = {};
  dtmf_rx_get(rx, got, 63);
  dtmf_rx_free(rx);
  EXPECT_STREQ(got, keys);
}

}  // namespace
}  // namespace media_test
