// The SRTP context against libsrtp2 in both directions: the same keys and
// arrival orders give the same decisions and the same payloads.
#include "media/codecs/srtp.h"

#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <cstring>
#include <vector>

#include "foundation/text_util.h"
#include "media/codecs/aes.h"

namespace {

// Runs srtp_context and libsrtp2 sessions against each other on fresh random 30-byte keys, split
// into a 16-byte key and a 14-byte salt. plain_packet derives the whole packet from its sequence
// number, so a test checks a receiver's output by building the packet again. reference_protect and
// our_protect produce the protected packets; our_unprotect and srtp_unprotect judge them. The
// fixture's suite setup has to run before a session or context is used. The sequence runs start
// shortly before 65535, so each test crosses the 16-bit wrap.
constexpr uint32_t stream_ssrc = 0x11223344;

struct suite_case {
  const char* name;
  // Tag size in bytes. Our side cuts and builds tags by this number while libsrtp2 takes its own
  // from the policy, so the two must agree.
  int tag_length;
  void (*policy)(srtp_crypto_policy_t*);
};

const suite_case suites[] = {
    {"AES_CM_128_HMAC_SHA1_80", 10,
     [](srtp_crypto_policy_t* p) {
       // libsrtp2 defines this name as a function-like macro, which has no address to store, hence
       // the lambda.
       srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(p);
     }},
    {"AES_CM_128_HMAC_SHA1_32", 4,
     srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32},
};

// One libsrtp2 session for one direction.
struct reference_session {
  srtp_t session = nullptr;
  reference_session(const suite_case& suite, const str& key, bool inbound) {
    srtp_policy_t policy;
    // Policies form a linked list through next; the zeroing ends it after this one.
    std::memset(&policy, 0, sizeof policy);
    suite.policy(&policy.rtp);
    srtp_crypto_policy_set_rtp_default(&policy.rtcp);
    // The receiving session accepts any SSRC and sets up the stream at its first packet; the
    // sending one is bound to stream_ssrc.
    policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_specific;
    policy.ssrc.value = stream_ssrc;
    policy.key =
        reinterpret_cast<unsigned char*>(const_cast<char*>(key.data()));
    // Both receivers need the same window, or they would disagree about late packets.
    policy.window_size = srtp_index::window_size;
    policy.allow_repeat_tx = 1;
    // EXPECT, because the ASSERT macros return from the function and do not compile in a
    // constructor.
    EXPECT_EQ(srtp_create(&session, &policy), srtp_err_status_ok);
  }
  ~reference_session() { srtp_dealloc(session); }
  void update(const suite_case& suite, const str& key, bool inbound) {
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof policy);
    suite.policy(&policy.rtp);
    srtp_crypto_policy_set_rtp_default(&policy.rtcp);
    policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_specific;
    policy.ssrc.value = stream_ssrc;
    policy.key =
        reinterpret_cast<unsigned char*>(const_cast<char*>(key.data()));
    policy.window_size = srtp_index::window_size;
    policy.allow_repeat_tx = 1;
    // Unlike a new session, srtp_update keeps the rollover and replay state of streams already
    // running and changes their keys.
    EXPECT_EQ(srtp_update(session, &policy), srtp_err_status_ok);
  }
};

str plain_packet(int sequence) {
  // Fixed header of version 2 without CSRC or extension, so the payload always starts at byte 12.
  // Sequence 65300 is 0xFF14: bytes 2 and 3 are FF 14, and the payload runs 20, 23, 26 and so on.
  unsigned char h[12] = {0x80,
                         0x00,
                         uint8_t(sequence >> 8),
                         uint8_t(sequence),
                         0,
                         0,
                         uint8_t(sequence >> 8),
                         uint8_t(sequence),
                         uint8_t(stream_ssrc >> 24),
                         uint8_t(stream_ssrc >> 16),
                         uint8_t(stream_ssrc >> 8),
                         uint8_t(stream_ssrc)};
  str p(h, 12);
  for (int i = 0; i < 160; ++i) p += char((sequence + i * 3) & 0xFF);
  return p;
}

str reference_protect(reference_session& s, const str& plain) {
  // srtp_protect works in place and appends the tag, raising length: 172 bytes become 182 with a
  // 10-byte tag, so the buffer needs room beyond the plain packet.
  unsigned char buffer[256];
  std::memcpy(buffer, plain.data(), plain.length());
  int length = plain.length();
  EXPECT_EQ(srtp_protect(s.session, buffer, &length), srtp_err_status_ok);
  return str(buffer, length);
}

// Our receive steps: tag check, then the payload decrypted.
srtp_check our_unprotect(srtp_context& rx, const str& packet, int tag,
                         str& plain) {
  // Offset where the tag starts: 182 - 10 = 172.
  int end = packet.length() - tag;
  const unsigned char* b =
      reinterpret_cast<const unsigned char*>(packet.data());
  int sequence = packet.get_u16_be(2);
  // The tag is checked on the still encrypted bytes, so this comes before decryption. On a refusal
  // plain stays untouched.
  srtp_check r = rx.check_rtp(b, end, b + end, tag, sequence);
  if (r != srtp_check::accepted) return r;
  str body = packet.substr(12, end - 12);
  rx.decrypt_rtp(body, sequence, stream_ssrc);
  plain = packet.left(12);
  plain += body;
  return r;
}

// Our send steps, the rollover moving at the wrap as the send path does.
str our_protect(srtp_context& tx, int sequence, int rollover, int tag) {
  str plain = plain_packet(sequence);
  str body = plain.substr(12);
  EXPECT_TRUE(tx.encrypt_rtp(body, sequence, rollover));
  str packet = plain.left(12);
  packet += body;
  // The tag covers the header and the encrypted body, so it is computed last.
  packet += tx.rtp_tag(packet, rollover, tag);
  return packet;
}

// Arrival order over a wrap: neighbours swapped, some sent twice, one late
// by 40 and one older than the window.
std::vector<int> arrival_order(int first, int count) {
  std::vector<int> order;
  for (int i = 0; i < count; ++i) order.push_back(i);
  // Swaps 10 with 11, 47 with 48 and so on; the bound keeps i + 1 inside the list.
  for (int i = 10; i + 1 < count; i += 37) std::swap(order[i], order[i + 1]);
  std::vector<int> out;
  for (size_t i = 0; i < order.size(); ++i) {
    out.push_back(order[i]);
    if (i % 53 == 0) out.push_back(order[i]);
    // First at i = 311, repeating the entry from position 271. Each extra copy here repeats an
    // entry already put out, so every number is fresh exactly once.
    if (i % 211 == 100 && i >= 200) out.push_back(order[i - 40]);
    // First at i = 300, repeating position 100.
    if (i % 499 == 300) out.push_back(order[i - 200]);
  }
  for (int& v : out) v += first;
  return out;
}

class srtp_libsrtp_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    aes_init_tables();
    srtp_init();
  }
};

TEST_F(srtp_libsrtp_test, libsrtp_protects_we_unprotect) {
  for (const suite_case& suite : suites) {
    str key = secret_random_bytes(30);
    reference_session tx(suite, key, false);
    reference_session reference_rx(suite, key, true);
    srtp_context rx;
    rx.init(key.left(16), key.substr(16, 14), 0);
    std::vector<str> sent;
    // Everything is protected in order before the shuffling, so the sender wraps once, at i = 536.
    // The receivers have to work out the rollover from the shuffled arrivals.
    for (int i = 0; i < 3000; ++i)
      sent.push_back(reference_protect(tx, plain_packet((65000 + i) & 0xFFFF)));
    int accepted = 0, replays = 0;
    for (int n : arrival_order(0, 3000)) {
      str plain;
      srtp_check ours = our_unprotect(rx, sent[n], suite.tag_length, plain);
      unsigned char buffer[256];
      std::memcpy(buffer, sent[n].data(), sent[n].length());
      int length = sent[n].length();
      srtp_err_status_t theirs =
          srtp_unprotect(reference_rx.session, buffer, &length);
      // Only accept or refuse is compared: libsrtp2 has separate codes for a repeat inside the
      // window and a packet older than it, while ours must say replayed for both.
      ASSERT_EQ(ours == srtp_check::accepted, theirs == srtp_err_status_ok)
          << suite.name << " packet " << n;
      if (ours == srtp_check::accepted) {
        ++accepted;
        ASSERT_EQ(plain, plain_packet((65000 + n) & 0xFFFF));
        ASSERT_EQ(plain, str(buffer, length));
      } else {
        ++replays;
        ASSERT_EQ(ours, srtp_check::replayed);
      }
    }
    EXPECT_EQ(accepted, 3000) << suite.name;
    EXPECT_GT(replays, 0) << suite.name;
  }
}

TEST_F(srtp_libsrtp_test, we_protect_libsrtp_unprotects) {
  for (const suite_case& suite : suites) {
    str key = secret_random_bytes(30);
    srtp_context tx;
    tx.init(key.left(16), key.substr(16, 14), stream_ssrc);
    reference_session rx(suite, key, true);
    // The wrap comes after 236 packets. Our sender is handed the rollover with each call, so this
    // loop has to count it.
    int sequence = 65300, rollover = 0;
    for (int i = 0; i < 600; ++i) {
      str packet = our_protect(tx, sequence, rollover, suite.tag_length);
      // An event's end packet goes out three times under one number.
      int copies = i % 100 == 99 ? 3 : 1;
      for (int c = 0; c < copies; ++c) {
        unsigned char buffer[256];
        std::memcpy(buffer, packet.data(), packet.length());
        int length = packet.length();
        srtp_err_status_t r = srtp_unprotect(rx.session, buffer, &length);
        if (c == 0) {
          ASSERT_EQ(r, srtp_err_status_ok) << suite.name << " " << sequence;
          ASSERT_EQ(str(buffer, length), plain_packet(sequence));
        } else {
          ASSERT_EQ(r, srtp_err_status_replay_fail);
        }
      }
      // A flipped tag bit is refused by libsrtp2.
      if (i % 97 == 0) {
        // The next number is used because libsrtp2 checks for replays before the tag; a number
        // already received would fail as a replay. The refusal must not mark the number as seen,
        // since the genuine packet follows in the next round.
        str bad = our_protect(tx, (sequence + 1) & 0xFFFF,
                              sequence == 0xFFFF ? rollover + 1 : rollover,
                              suite.tag_length);
        bad.set_char(bad.length() - 1, char(bad[bad.length() - 1] ^ 1));
        unsigned char buffer[256];
        std::memcpy(buffer, bad.data(), bad.length());
        int length = bad.length();
        ASSERT_EQ(srtp_unprotect(rx.session, buffer, &length),
                  srtp_err_status_auth_fail);
      }
      if (++sequence > 0xFFFF) {
        sequence = 0;
        ++rollover;
      }
    }
  }
}

TEST_F(srtp_libsrtp_test, rekey_before_the_wrap_both_ways) {
  const suite_case& suite = suites[0];
  str key = secret_random_bytes(30), new_key = secret_random_bytes(30);
  // libsrtp2 sends and updates its key; we follow with rekey.
  reference_session tx(suite, key, false);
  srtp_context rx;
  rx.init(key.left(16), key.substr(16, 14), 0);
  // Ours sends and re-keys; libsrtp2 follows with srtp_update.
  srtp_context our_tx;
  our_tx.init(key.left(16), key.substr(16, 14), stream_ssrc);
  reference_session reference_rx(suite, key, true);
  int rollover = 0;
  for (int i = 0; i < 80; ++i) {
    int sequence = (65500 + i) & 0xFFFF;
    // Raised before packet 0 is protected, at i = 36.
    if (sequence == 0) ++rollover;
    // Sequence 65530, so six packets use the new key before the wrap. All four ends change before
    // this round's packet is protected; one left on the old key would fail the tag check.
    if (i == 30) {
      tx.update(suite, new_key, false);
      rx.rekey(new_key.left(16), new_key.substr(16, 14));
      // A fresh init is enough for the sender, as sequence and rollover come from this loop with
      // each packet.
      our_tx.init(new_key.left(16), new_key.substr(16, 14), stream_ssrc);
      reference_rx.update(suite, new_key, true);
    }
    str plain;
    ASSERT_EQ(our_unprotect(rx, reference_protect(tx, plain_packet(sequence)),
                            10, plain),
              srtp_check::accepted)
        << sequence;
    ASSERT_EQ(plain, plain_packet(sequence));
    // The tag length 10 here and above belongs to suites[0].
    str packet = our_protect(our_tx, sequence, rollover, 10);
    unsigned char buffer[256];
    std::memcpy(buffer, packet.data(), packet.length());
    int length = packet.length();
    ASSERT_EQ(srtp_unprotect(reference_rx.session, buffer, &length),
              srtp_err_status_ok)
        << sequence;
  }
}

}  // namespace
