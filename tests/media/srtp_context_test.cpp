// The SRTP context: sizes, round trips, RFC 3711's packet index with the
// replay window, and that a rejected packet changes nothing.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/encoding.h"
#include "media/codecs/aes.h"
#include "media/codecs/srtp.h"

namespace {

// Runs RTP packets from a sending SRTP context to a receiving one and checks which are accepted
// and how the receiver's index moves. protect() encrypts a known payload and appends the tag;
// unprotect() checks the tag and the replay window first and decrypts after acceptance. The
// rollover count is not carried in the packet: the sender is told it, while the receiver has to
// work it out from the sequence numbers it has accepted. Both sides therefore need the same key
// and salt, and a rejected packet must leave the index alone.
const str master_key = hex_decode(str("E1D1A04BBDFB00F95C07463AF37BB78B"));
const str master_salt = hex_decode(str("0EC675AD498AFEEBB6960B3AABE6"));
constexpr uint32_t test_ssrc = 0xDEADBEEF;

// Builds the 12-byte RTP header. The sequence number sits in bytes 2 and 3, where unprotect()
// reads it back, and the SSRC fills the last four; the rest is the same in each packet.
str header(int sequence, uint32_t ssrc = test_ssrc) {
  unsigned char h[12] = {0x80,
                         0x00,
                         uint8_t(sequence >> 8),
                         uint8_t(sequence),
                         0,
                         0,
                         0x01,
                         0x40,
                         uint8_t(ssrc >> 24),
                         uint8_t(ssrc >> 16),
                         uint8_t(ssrc >> 8),
                         uint8_t(ssrc)};
  return str(h, 12);
}

str payload_for(int sequence) {
  str p;
  // The first byte is sequence * 7 modulo 256, so neighbouring packets differ: sequence 9 starts
  // at 63. The pattern repeats after 256 packets, so 1 and 257 have equal payloads.
  for (int i = 0; i < 160; ++i) p += char((sequence * 7 + i) & 0xFF);
  return p;
}

// A protected packet as the send path builds it.
str protect(srtp_context& out, int sequence, int rollover, int tag_length,
            uint32_t ssrc = test_ssrc) {
  str body = payload_for(sequence);
  EXPECT_TRUE(out.encrypt_rtp(body, sequence, rollover));
  str packet = header(sequence, ssrc);
  // The body is encrypted before it is appended, because the tag covers the header and the
  // encrypted payload.
  packet += body;
  // The rollover goes into the tag but not into the packet, so a receiver that assumes another
  // value finds the tag wrong.
  packet += out.rtp_tag(packet, rollover, tag_length);
  return packet;
}

// Receives one packet: the check and, when accepted, the decrypted payload.
srtp_check unprotect(srtp_context& in, const str& packet, int tag_length,
                     str* payload = nullptr) {
  int end = packet.length() - tag_length;
  int sequence = packet.get_u16_be(2);
  srtp_check r =
      in.check_rtp(reinterpret_cast<const unsigned char*>(packet.data()), end,
                   reinterpret_cast<const unsigned char*>(packet.data()) + end,
                   tag_length, sequence);
  if (r == srtp_check::accepted && payload) {
    *payload = packet.substr(12, end - 12);
    // No rollover is passed here; the context supplies it, which is why the check has to come
    // first.
    in.decrypt_rtp(*payload, sequence, test_ssrc);
  }
  return r;
}

class srtp_context_test : public ::testing::Test {
 protected:
  srtp_context sender, receiver;
  void SetUp() override {
    // The tables must exist before init(), which derives the session keys with AES.
    aes_init_tables();
    sender.init(master_key, master_salt, test_ssrc);
    // The receiver starts with SSRC 0; the stream's real SSRC is handed to decrypt_rtp with the
    // packet.
    receiver.init(master_key, master_salt, 0);
  }
};

TEST_F(srtp_context_test, sizes_determinism_and_round_trip) {
  // 12 header bytes, 160 payload bytes and a 10-byte tag make 182; the 4-byte tag gives 176.
  EXPECT_EQ(protect(sender, 1, 0, 10).length(), 182);
  EXPECT_EQ(protect(sender, 1, 0, 4).length(), 176);
  EXPECT_EQ(protect(sender, 1, 3, 10), protect(sender, 1, 3, 10));
  EXPECT_NE(protect(sender, 1, 3, 10), protect(sender, 1, 4, 10));
  str body = payload_for(9);
  ASSERT_TRUE(sender.encrypt_rtp(body, 9, 0));
  EXPECT_NE(body, payload_for(9));
  str payload;
  EXPECT_EQ(unprotect(receiver, protect(sender, 9, 0, 10), 10, &payload),
            srtp_check::accepted);
  EXPECT_EQ(payload, payload_for(9));
}

// One arrival order per case: (sequence, rollover the sender used) and
// what the receiver must answer; accepted packets must decrypt.
struct arrival {
  int sequence;
  int rollover;
  srtp_check expected;
};

struct index_case {
  const char* name;
  std::vector<arrival> arrivals;
};

TEST_F(srtp_context_test, packet_index_table) {
  const auto ok = srtp_check::accepted;
  const auto replay = srtp_check::replayed;
  const auto bad = srtp_check::wrong_tag;
  // The window reaches 127 packets back: with 1200 the highest, 1073 is still taken, while 1072 is
  // answered as replayed although it never arrived before. The stale case must stay last, since
  // its arrivals are filled in through cases.back().
  std::vector<index_case> cases = {
      {"in order", {{10, 0, ok}, {11, 0, ok}, {12, 0, ok}}},
      {"across the wrap",
       {{65534, 0, ok}, {65535, 0, ok}, {0, 1, ok}, {1, 1, ok}}},
      {"old packet after the wrap",
       {{65534, 0, ok},
        {0, 1, ok},
        {65535, 0, ok},
        {65535, 0, replay},
        {1, 1, ok}}},
      {"reordered in the window",
       {{100, 0, ok}, {103, 0, ok}, {101, 0, ok}, {102, 0, ok}, {104, 0, ok}}},
      {"duplicate", {{5, 0, ok}, {6, 0, ok}, {6, 0, replay}, {5, 0, replay}}},
      {"older than the window",
       {{1000, 0, ok},
        {1200, 0, ok},
        {1073, 0, ok},
        {1072, 0, replay},
        {1000, 0, replay}}},
      {"jump of 30000", {{10, 0, ok}, {30010, 0, ok}, {30011, 0, ok}}},
      {"stale rollover 0 while at 5", {}},
  };
  // The receiver follows the stream to rollover 5 in steps of 30000, then
  // a packet tagged with rollover 0 arrives before the genuine one.
  std::vector<arrival>& stale = cases.back().arrivals;
  // Steps of 30000 stay below half the sequence range, so the receiver can tell a wrap from an old
  // packet. The last one, k = 11, is 330000 = 5 * 65536 + 2320, which leaves the receiver at
  // rollover 5, sequence 2320.
  for (int k = 0; k <= 11; ++k)
    stale.push_back({k * 30000 % 65536, k * 30000 / 65536, ok});
  // The receiver expects 2321 under rollover 5, so a tag made with 0 does not match. The failed
  // packet must not mark 2321 as seen, or the genuine one after it would be refused as a replay.
  stale.insert(
      stale.end(),
      {{2321, 0, bad}, {2321, 5, ok}, {2322, 5, ok}, {2321, 5, replay}});
  for (const index_case& c : cases) {
    srtp_context tx, rx;
    tx.init(master_key, master_salt, test_ssrc);
    rx.init(master_key, master_salt, 0);
    int step = 0;
    for (const arrival& a : c.arrivals) {
      str packet = protect(tx, a.sequence, a.rollover, 10);
      // Taken before the packet, because a replayed or wrongly tagged one has to leave the index
      // exactly here.
      srtp_index before = rx.receive_index();
      str payload;
      EXPECT_EQ(unprotect(rx, packet, 10, &payload), a.expected)
          << c.name << " step " << step;
      if (a.expected == ok)
        EXPECT_EQ(payload, payload_for(a.sequence))
            << c.name << " step " << step;
      else
        EXPECT_TRUE(rx.receive_index() == before) << c.name << " step " << step;
      ++step;
    }
  }
}

TEST_F(srtp_context_test, rollover_follows_the_wrap) {
  for (int s = 65530; s <= 65535; ++s)
    ASSERT_EQ(unprotect(receiver, protect(sender, s, 0, 4), 4),
              srtp_check::accepted);
  // Sequence 0 after 65535 is read as the next rollover, not as a packet 65535 places back.
  ASSERT_EQ(unprotect(receiver, protect(sender, 0, 1, 4), 4),
            srtp_check::accepted);
  EXPECT_EQ(receiver.receive_index().rollover, 1u);
  EXPECT_EQ(receiver.receive_index().highest_sequence, 0);
}

TEST_F(srtp_context_test, rejected_packets_change_nothing) {
  for (int s = 1; s <= 20; ++s)
    ASSERT_EQ(unprotect(receiver, protect(sender, s, 0, 10), 10),
              srtp_check::accepted);
  srtp_index before = receiver.receive_index();
  str good = protect(sender, 21, 0, 10);
  // Goes through the 1456 bits of header, payload and tag. A flip in the sequence number can turn
  // 21 into 20, which is a replay and not a wrong tag, so the test asks just that nothing is
  // accepted.
  for (int bit = 0; bit < good.length() * 8; ++bit) {
    str flipped = good;
    flipped.set_char(bit / 8, char(flipped[bit / 8] ^ (1 << (bit % 8))));
    EXPECT_NE(unprotect(receiver, flipped, 10), srtp_check::accepted) << bit;
    ASSERT_TRUE(receiver.receive_index() == before) << bit;
  }
  EXPECT_EQ(unprotect(receiver, protect(sender, 20, 0, 10), 10),
            srtp_check::replayed);
  EXPECT_TRUE(receiver.receive_index() == before);
  // After the damaged copies the untouched packet is still taken, so none of them marked sequence
  // 21 as seen.
  EXPECT_EQ(unprotect(receiver, good, 10), srtp_check::accepted);
}

TEST_F(srtp_context_test, rekey_keeps_the_index) {
  for (int s = 65530; s <= 65535; ++s)
    ASSERT_EQ(unprotect(receiver, protect(sender, s, 0, 10), 10),
              srtp_check::accepted);
  str new_key = hex_decode(str("00112233445566778899AABBCCDDEEFF"));
  // The sender can start afresh because protect() is given the rollover; the receiver has to use
  // rekey(), as init() would not carry its index over.
  sender.init(new_key, master_salt, test_ssrc);
  receiver.rekey(new_key, master_salt);
  str payload;
  EXPECT_EQ(unprotect(receiver, protect(sender, 0, 1, 10), 10, &payload),
            srtp_check::accepted);
  EXPECT_EQ(payload, payload_for(0));
  EXPECT_EQ(receiver.receive_index().rollover, 1u);
  // This packet is tagged with the new key, yet it is refused because the replay window has
  // survived the key change.
  EXPECT_EQ(unprotect(receiver, protect(sender, 65535, 0, 10), 10),
            srtp_check::replayed);
}

TEST_F(srtp_context_test, unkeyed_context_refuses) {
  srtp_context none;
  str body("abc");
  EXPECT_FALSE(none.encrypt_rtp(body, 1, 0));
  EXPECT_EQ(body, str("abc"));
  srtp_context wrong;
  // One byte short of the 16-byte key. The context stays unkeyed and then answers wrong_tag to a
  // packet that is otherwise valid.
  wrong.init(master_key.left(15), master_salt, 1);
  EXPECT_FALSE(wrong.keyed());
  EXPECT_EQ(unprotect(wrong, protect(sender, 1, 0, 10), 10),
            srtp_check::wrong_tag);
}

}  // namespace
