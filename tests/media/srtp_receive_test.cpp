// The receive and send paths of keyed ports on real sockets: protected
// packets relayed decrypted (and re-encrypted for a keyed peer), forged,
// malformed and replayed ones dropped and counted, a forged new SSRC
// leaving the stream alone.
#include "bus/dialog_event_messages.h"
#include "foundation/text_util.h"
#include "media/codecs/srtp.h"
#include "media/rtp/rtp_packet.h"
#include "media_log.h"
#include "rtp_fixture.h"

namespace media_test {
namespace {

constexpr int tag80 = 10;

class srtp_receive_test : public rtp_test {
 protected:
  void SetUp() override {
    rtp_test::SetUp();
    a = media_leg("a", far_a);
    b = media_leg("b", far_b);
    now = rtimestamp::now();
    remote = secret_random_bytes(30);
    call_port& p = call_ports[a];
    p.remote_key = remote;
    p.crypto_suite = str("AES_CM_128_HMAC_SHA1_80");
    p.srtp_in.init(remote.left(16), remote.substr(16, 14), 0);
    far_tx.init(remote.left(16), remote.substr(16, 14), 0x11223344);
    bridge_one_way(a, b);
  }
  // What the far end of a sends: sequence, rollover, payload.
  std::string protect(int sequence, int rollover, const std::string& payload,
                      uint32_t ssrc = 0x11223344) {
    rtp_fields f;
    f.sequence = sequence;
    f.timestamp = uint32_t(160 * sequence);
    f.ssrc = ssrc;
    return protect(f, rollover, payload);
  }
  std::string protect(const rtp_fields& f, int rollover,
                      const std::string& payload) {
    int sequence = f.sequence;
    uint32_t ssrc = f.ssrc;
    str body = to_str(payload);
    srtp_context tx;
    tx.init(remote.left(16), remote.substr(16, 14), ssrc);
    EXPECT_TRUE(tx.encrypt_rtp(body, sequence, rollover));
    str packet = to_str(rtp(f, ""));
    packet += body;
    packet += tx.rtp_tag(packet, rollover, tag80);
    return std::string(packet.data(), size_t(packet.length()));
  }
  void feed(const std::string& d, int gap_ms = 20) {
    now += rtimestamp::from_ms(gap_ms);
    call_ports[a].receive_rtp(to_str(d), far_a.address(), now);
  }
  far_end far_a, far_b;
  int a = -1, b = -1;
  rtimestamp now;
  str remote;
  srtp_context far_tx;
};

TEST_F(srtp_receive_test, RelaysDecryptedAcrossTheWrapAndDropsReplays) {
  int sequence = 65533, rollover = 0;
  for (int i = 0; i < 6; ++i) {
    std::string payload = ulaw_bytes(160, char(i + 1));
    std::string packet = protect(sequence, rollover, payload);
    feed(packet);
    std::string got = far_b.receive();
    ASSERT_EQ(got.size(), 172u) << i;
    EXPECT_EQ(got.substr(12), payload);
    feed(packet);  // the same again: a replay
    EXPECT_TRUE(far_b.receive(30).empty());
    if (++sequence > 0xFFFF) {
      sequence = 0;
      ++rollover;
    }
  }
  EXPECT_EQ(call_ports[a].packets_received, 6);
  EXPECT_EQ(call_ports[a].srtp_replays, 6);
  EXPECT_EQ(call_ports[a].srtp_failures, 0);
  EXPECT_EQ(call_ports[a].srtp_in.receive_index().rollover, 1u);
}

TEST_F(srtp_receive_test, BadInputIsDroppedCountedAndTheStreamGoesOn) {
  feed(protect(100, 0, ulaw_bytes(160)));
  ASSERT_EQ(far_b.receive().size(), 172u);
  std::string good = protect(101, 0, ulaw_bytes(160, 'x'));
  std::vector<std::pair<std::string, std::string>> cases;
  rtp_fields f;
  f.sequence = 101;
  cases.push_back({"header only", rtp(f, "")});
  cases.push_back({"shorter than header and tag", rtp(f, "123456789")});
  cases.push_back({"truncated by one", good.substr(0, good.size() - 1)});
  cases.push_back({"random after the header", rtp(f, std::string(170, 'r'))});
  rtp_fields csrc = f;
  csrc.csrc = 15;
  cases.push_back({"CSRC list past the end", rtp(csrc, std::string(40, 'c'))});
  rtp_fields ext = f;
  ext.extension = true;
  cases.push_back(
      {"extension past the end", rtp(ext, std::string("\0\0\0\x30", 4))});
  rtp_fields pad = f;
  pad.padding = true;
  cases.push_back(
      {"padding past the payload", rtp(pad, std::string(170, '\xff'))});
  for (size_t n = 0; n <= 21; ++n)
    cases.push_back({std::to_string(n) + " bytes", good.substr(0, n)});
  {
    // The tag of the other suite: 4 bytes where the suite has 10.
    str body = to_str(ulaw_bytes(160, 'x'));
    srtp_context tx;
    tx.init(remote.left(16), remote.substr(16, 14), 0x11223344);
    tx.encrypt_rtp(body, 101, 0);
    str packet = to_str(rtp(f, ""));
    packet += body;
    packet += tx.rtp_tag(packet, 0, 4);
    cases.push_back({"tag of 4 bytes",
                     std::string(packet.data(), size_t(packet.length()))});
  }
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::string flipped = good;
    flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
    cases.push_back({"bit " + std::to_string(bit), flipped});
  }
  srtp_index before = call_ports[a].srtp_in.receive_index();
  int failures = 0, replays = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.first);
    feed(c.second);
    EXPECT_TRUE(far_b.receive(0).empty());
    ASSERT_TRUE(call_ports[a].srtp_in.receive_index() == before);
    failures = call_ports[a].srtp_failures;
    replays = call_ports[a].srtp_replays;
  }
  // Every case is counted except datagrams that are not RTP: shorter than
  // the fixed header (a keep-alive of four zero bytes is no SRTP failure)
  // or not version 2.
  int not_rtp = 0;
  for (auto& c : cases)
    not_rtp += c.second.size() < 12 || (uint8_t(c.second[0]) & 0xC0) != 0x80;
  EXPECT_EQ(failures + replays, int(cases.size()) - not_rtp);
  EXPECT_EQ(call_ports[a].packets_received, 1);
  feed(good);
  EXPECT_EQ(far_b.receive().substr(12), ulaw_bytes(160, 'x'));
}

// An authentic packet whose pad count runs past its payload is dropped and
// counted as malformed; the stream goes on.
TEST_F(srtp_receive_test, AuthenticPacketWithPaddingPastItsPayloadIsCounted) {
  feed(protect(300, 0, ulaw_bytes(160)));
  ASSERT_EQ(far_b.receive().size(), 172u);
  rtp_fields f;
  f.sequence = 301;
  f.timestamp = 160 * 301;
  f.padding = true;
  feed(protect(f, 0, ulaw_bytes(159) + char(200)));
  EXPECT_TRUE(far_b.receive(30).empty());
  EXPECT_EQ(call_ports[a].srtp_failures, 1);
  feed(protect(302, 0, ulaw_bytes(160, 'z')));
  EXPECT_EQ(far_b.receive().substr(12), ulaw_bytes(160, 'z'));
}

TEST_F(srtp_receive_test, WrongTagsAndReplaysAreLoggedApart) {
  feed(protect(1, 0, ulaw_bytes(160)));
  std::string forged = protect(2, 0, ulaw_bytes(160));
  forged[forged.size() - 1] ^= 1;
  for (int i = 0; i < 10; ++i) feed(forged);
  std::string old = protect(1, 0, ulaw_bytes(160));
  for (int i = 0; i < 10; ++i) feed(old);
  EXPECT_EQ(log_count("Dropped 10 SRTP packets with wrong MAC", 4), 1);
  EXPECT_EQ(log_count("Dropped 10 replayed SRTP packets", 4), 1);
}

TEST_F(srtp_receive_test, ForgedNewSsrcLeavesTheStreamAndAGenuineOneIsTaken) {
  for (int s = 10; s < 13; ++s) feed(protect(s, 0, ulaw_bytes(160)));
  far_b.drain();
  srtp_index before = call_ports[a].srtp_in.receive_index();
  std::string forged = protect(5000, 0, ulaw_bytes(160), 0x99999999);
  forged[forged.size() - 2] ^= 0x40;
  feed(forged, 300);
  EXPECT_TRUE(far_b.receive(30).empty());
  EXPECT_TRUE(call_ports[a].srtp_in.receive_index() == before);
  feed(protect(13, 0, ulaw_bytes(160, 'g')), 20);
  EXPECT_EQ(far_b.receive().substr(12), ulaw_bytes(160, 'g'));
  // A genuine new stream after a pause starts a fresh index.
  feed(protect(7, 0, ulaw_bytes(160, 'n'), 0x55555555), 300);
  EXPECT_EQ(far_b.receive().substr(12), ulaw_bytes(160, 'n'));
  EXPECT_EQ(call_ports[a].srtp_in.receive_index().highest_sequence, 7);
}

TEST_F(srtp_receive_test, KeyedPeerGetsItReEncrypted) {
  str own = secret_random_bytes(30);
  call_port& q = call_ports[b];
  q.local_key = own;
  q.crypto_suite = str("AES_CM_128_HMAC_SHA1_32");
  q.srtp_out.init(
      own.left(16), own.substr(16, 14),
      rtp_get32(reinterpret_cast<const unsigned char*>(q.ssrc.data())));
  srtp_context far_rx;
  far_rx.init(own.left(16), own.substr(16, 14), 0);
  for (int i = 0; i < 3; ++i) {
    std::string payload = ulaw_bytes(160, char('a' + i));
    feed(protect(200 + i, 0, payload));
    std::string got = far_b.receive();
    ASSERT_EQ(got.size(), 176u);
    int end = int(got.size()) - 4;
    const unsigned char* g = reinterpret_cast<const unsigned char*>(got.data());
    ASSERT_EQ(far_rx.check_rtp(g, end, g + end, 4, get16(got, 2)),
              srtp_check::accepted);
    str body = to_str(got.substr(12, 160));
    far_rx.decrypt_rtp(body, get16(got, 2), get32(got, 8));
    EXPECT_EQ(body, to_str(payload));
  }
}

// The keyed peer tags each relayed packet under the rollover of its own
// index: a packet lost just before the wrap, or one arriving after it,
// still verifies at the far end (it had been sent under the old rollover
// for the rest of the call).
TEST_F(srtp_receive_test,
       KeyedPeerKeepsItsIndexAcrossTheWrapWithLossAndLatePackets) {
  str own = secret_random_bytes(30);
  call_port& q = call_ports[b];
  q.local_key = own;
  q.crypto_suite = str("AES_CM_128_HMAC_SHA1_32");
  q.srtp_out.init(
      own.left(16), own.substr(16, 14),
      rtp_get32(reinterpret_cast<const unsigned char*>(q.ssrc.data())));
  q.rtp_sequence = 65530;  // relayed numbers equal the far end's
  q.rtp_rollover = 0;
  srtp_context far_rx;
  far_rx.init(own.left(16), own.substr(16, 14), 0);
  // (sequence, rollover) as the far end of a sends them; 65533 and 1 lost.
  const int arrivals[][2] = {{65530, 0}, {65531, 0}, {65532, 0}, {65534, 0},
                             {0, 1},     {65535, 0}, {2, 1},     {1, 1},
                             {3, 1},     {4, 1}};
  int n = 0;
  for (const auto& a : arrivals) {
    SCOPED_TRACE(a[0]);
    std::string payload = ulaw_bytes(160, char('a' + n++));
    feed(protect(a[0], a[1], payload));
    std::string got = far_b.receive();
    ASSERT_EQ(got.size(), 176u);
    EXPECT_EQ(get16(got, 2), a[0]);
    int end = int(got.size()) - 4;
    const unsigned char* g = reinterpret_cast<const unsigned char*>(got.data());
    ASSERT_EQ(far_rx.check_rtp(g, end, g + end, 4, get16(got, 2)),
              srtp_check::accepted);
    str body = to_str(got.substr(12, 160));
    far_rx.decrypt_rtp(body, get16(got, 2), get32(got, 8));
    EXPECT_EQ(body, to_str(payload));
  }
  EXPECT_EQ(q.rtp_rollover, 1);
}

// RTCP is not protected on a keyed leg: a plain report from the far end
// keeps the media alive and neither counts as an SRTP failure nor touches
// the receive context.
TEST_F(srtp_receive_test, PlainRtcpPassesOnAKeyedLeg) {
  feed(protect(40, 0, ulaw_bytes(160)));
  ASSERT_EQ(far_b.receive().size(), 172u);
  srtp_index before = call_ports[a].srtp_in.receive_index();
  // A receiver report without SRTCP trailer or tag.
  std::string report("\x81\xc9\x00\x07", 4);
  report += std::string("\x11\x22\x33\x44", 4) + std::string(24, '\0');
  rtimestamp later = plus_ms(now, 5000);
  call_ports[a].receive_rtcp(to_str(report), far_a.address(), later);
  EXPECT_EQ(call_ports[a].last_rtp_time.value, later.value);
  EXPECT_EQ(call_ports[a].srtp_failures, 0);
  EXPECT_EQ(call_ports[a].srtp_replays, 0);
  EXPECT_TRUE(call_ports[a].srtp_in.receive_index() == before);
  EXPECT_TRUE(far_b.receive(30).empty());
  feed(protect(41, 0, ulaw_bytes(160, 'r')));
  EXPECT_EQ(far_b.receive().substr(12), ulaw_bytes(160, 'r'));
}

// The end of a telephone event is sent three times as one packet (one
// sequence number): the first passes, the other two are replays, and the
// application hears of the digit once.
TEST_F(srtp_receive_test, RepeatedEventEndGivesOneDigitAndTwoReplays) {
  soap_dialog_dtmf(str("probe#x"), str("1"));
  bool posts = !ctrl_texts().empty();
  drop_ctrl_queue();
  if (!posts) GTEST_SKIP() << "DialogDTMF";
  call_ports[a].report_dtmf = true;
  feed(protect(300, 0, ulaw_bytes(160)));
  far_b.drain();
  rtp_fields f;
  f.payload_type = 101;
  f.timestamp = 160 * 301;
  std::vector<std::string> packets;
  for (int i = 0; i < 3; ++i) {
    f.sequence = 301 + i;
    f.marker = i == 0;
    int duration = 160 * (i + 1);
    std::string event("\x05\x0a", 2);
    event += char(duration >> 8);
    event += char(duration & 0xFF);
    packets.push_back(protect(f, 0, event));
  }
  std::string end_payload("\x05\x8a\x02\x80", 4);
  f.sequence = 304;
  f.marker = false;
  std::string end = protect(f, 0, end_payload);
  for (const std::string& p : packets) feed(p);
  for (int i = 0; i < 3; ++i) feed(end, 0);
  std::vector<std::string> relayed;
  for (std::string d = far_b.receive(); !d.empty(); d = far_b.receive(30))
    relayed.push_back(d);
  ASSERT_EQ(relayed.size(), 4u);
  EXPECT_EQ(relayed.back().substr(12), end_payload);
  EXPECT_EQ(call_ports[a].srtp_replays, 2);
  EXPECT_EQ(call_ports[a].srtp_failures, 0);
  std::vector<std::string> posted = ctrl_texts();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NE(posted[0].find(">5<"), std::string::npos) << posted[0];
  EXPECT_EQ(call_ports[a].srtp_in.receive_index().highest_sequence, 304);
}

}  // namespace
}  // namespace media_test
