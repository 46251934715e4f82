/*
 * Checks the SDP that a call leg writes and what it takes from the SDP it receives. Most tests
 * create a leg, turn offer text into an sdp with parse_sdp, pass it to apply_remote_sdp and then
 * look at the port's fields or at the text built for the reply. The order is fixed: the remote
 * description is applied first, then the codecs are negotiated, then the local media are built.
 * Further tests cover the choice and renewal of SRTP keys from a=crypto lines, the relaying of
 * non-audio media to the peer leg, and which leg is asked for a re-INVITE. Legs are found by name,
 * so tables that reuse a name free the leg after each row.
 */
#include <string>
#include <vector>

#include "foundation/encoding.h"
#include "foundation/ip_address.h"
#include "foundation/text_util.h"
#include "media/codecs/codec_mapping.h"
#include "media/codecs/codec_preference.h"
#include "port_fixture.h"
#include "sip/placeholders.h"

namespace {

using media_test::port_test;

std::string text(const str& s) { return media_test::text_of(s); }

// Lets the tests write plain line feeds: a carriage return is put before each one, as SDP lines
// end in both. Text that already has carriage returns would get them twice. A failed parse is
// recorded with the body, and the test goes on with what was read.
sdp parse_sdp(const std::string& body) {
  sdp s;
  std::string crlf;
  for (char c : body) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_TRUE(s.parse(str(crlf.data(), int(crlf.size())))) << body;
  return s;
}

// The payload texts of the first audio line, joined by blanks.
std::string payloads(const sdp& s) {
  // Lines of other media are passed over and the search ends at the first audio line, so a second
  // one never shows. Without an audio line the result is empty.
  std::string out;
  for (const m_line& m : s.media) {
    if (!(m.media == "audio")) continue;
    for (const str& p : m.payloads) out += (out.empty() ? "" : " ") + text(p);
    break;
  }
  return out;
}

// Compares whole lines, prefix included, and looks only at the lines kept with each media part,
// not at the session part.
bool has_line(const sdp& s, const std::string& line) {
  for (const m_line& m : s.media)
    for (const str& a : m.attributes)
      if (text(a) == line) return true;
  return false;
}

// Fixture for the offer and answer tests; send and answer run the steps in the order a leg needs
// them.
class SdpOffer : public port_test {
 protected:
  // The SDP the leg sends next: negotiate, count the version up, build.
  std::string send(call_port& p, bool crypto = false) {
    // Negotiation comes before building, as it settles send_codecs, the codecs that the media part
    // then lists.
    p.negotiate_codecs();
    p.local_sdp.origin_version =
        increment_number_text(p.local_sdp.origin_version);
    p.build_local_media();
    return text(p.local_sdp.to_string(crypto));
  }
  // The answer to a received offer.
  std::string answer(call_port& p, const std::string& offer, bool tls = false) {
    // tls says whether the offer came over TLS, which decides if its key may be used. The reply is
    // written with crypto off, so a test that wants the key line calls send itself.
    p.apply_remote_sdp(parse_sdp(offer), tls);
    return send(p);
  }
};

// The session part shared by most offers; the tests append their media lines. Its c= line gives
// the address for media that bring none of their own.
const char* const phone_offer_head =
    "v=0\n"
    "o=phone 1 1 IN IP4 192.0.2.10\n"
    "s=call\n"
    "c=IN IP4 192.0.2.10\n"
    "t=0 0\n";

TEST_F(SdpOffer, GoldenOffer) {
  call_port& p = call_ports[leg("offer", "t")];
  std::string id = text(p.local_sdp.origin_id);
  // A new leg's version equals its id, and send counts it up once before building, so the first
  // text carries id + 1.
  std::string version = text(increment_number_text(p.local_sdp.origin_id));
  std::string port = std::to_string(p.rtp_socket4.local_port());
  // The whole text is compared, so any change of line order, spelling or default codecs shows
  // here. Address and family are still placeholders at this stage.
  EXPECT_EQ(send(p),
            "v=0\r\n"
            "o=- " +
                id + " " + version +
                " IN {x-pre-ipv} {x-pre-adrs}\r\n"
                "s=-\r\n"
                "c=IN {x-pre-ipv} {x-pre-adrs}\r\n"
                "t=0 0\r\n"
                "m=audio " +
                port +
                " RTP/AVP 0 8 9 18 2 3 101\r\n"
                "a=rtpmap:0 pcmu/8000\r\n"
                "a=rtpmap:8 pcma/8000\r\n"
                "a=rtpmap:9 g722/8000\r\n"
                "a=rtpmap:18 g729/8000\r\n"
                "a=fmtp:18 annexb=no\r\n"
                "a=rtpmap:2 g726-32/8000\r\n"
                "a=rtpmap:3 gsm/8000\r\n"
                "a=rtpmap:101 telephone-event/8000\r\n"
                "a=fmtp:101 0-16\r\n"
                "a=sendrecv\r\n");

  // Filled as the transport fills it for an IPv4 socket on 127.0.0.1.
  sip_placeholders values;
  values.adrs = str("127.0.0.1");
  values.ipv = str("IP4");
  // Filling works on the finished text and leaves the leg's own SDP with its placeholders.
  std::string filled =
      text(fill_placeholders(p.local_sdp.to_string(false), values));
  // Taking in the start of the s= line ties this match to the o= line; the next check covers the
  // c= line.
  EXPECT_NE(filled.find("IN IP4 127.0.0.1\r\ns=-"), std::string::npos);
  EXPECT_NE(filled.find("c=IN IP4 127.0.0.1\r\n"), std::string::npos);
}

TEST_F(SdpOffer, FullOfferWithEveryCoder) {
  call_port& p = call_ports[leg("offer", "full")];
  std::string body = send(p);
  EXPECT_NE(body.find(" RTP/AVP 0 8 9 18 2 3 101\r\n"), std::string::npos);
  // Matched as one piece because the fmtp line must directly follow the rtpmap line of its codec.
  EXPECT_NE(body.find("a=rtpmap:18 g729/8000\r\na=fmtp:18 annexb=no\r\n"),
            std::string::npos);
  EXPECT_NE(body.find("a=rtpmap:9 g722/8000\r\n"), std::string::npos);
  EXPECT_NE(body.find("a=rtpmap:2 g726-32/8000\r\n"), std::string::npos);
}

TEST_F(SdpOffer, EachSendCountsTheVersionUp) {
  call_port& p = call_ports[leg("offer", "v")];
  // 9 to 10 shows that the version is counted as a number though it is held as text: it gains a
  // digit.
  p.local_sdp.origin_version = str("9");
  send(p);
  EXPECT_EQ(p.local_sdp.origin_version, "10");
  send(p);
  EXPECT_EQ(p.local_sdp.origin_version, "11");
}

TEST_F(SdpOffer, PreferenceText) {
  call_port& p = call_ports[leg("pref", "t")];
  // Codecs may be given by payload number or by name, and the unknown word is dropped. The
  // telephone event is appended in any case, so naming 101 as well lists it twice; negotiation
  // then keeps one.
  codec_preference_parse(p, str("8 0 bogus 101"), true);
  EXPECT_EQ(p.offer_codecs,
            (std::vector<int>{codec_alaw, codec_ulaw, codec_dtmf, codec_dtmf}));
  EXPECT_TRUE(p.codec_locked);
  p.negotiate_codecs();
  EXPECT_EQ(p.send_codecs,
            (std::vector<int>{codec_alaw, codec_ulaw, codec_dtmf}));

  // Tabs, repeated blanks and line ends all separate entries. No 101 is given here, so the event
  // appears just once.
  codec_preference_parse(p, str("\t gsm  pcmu\r\n"), false);
  EXPECT_EQ(p.offer_codecs,
            (std::vector<int>{codec_gsm, codec_ulaw, codec_dtmf}));
  // A null text brings back the default list, while the lock still follows the argument: first
  // set, then cleared.
  codec_preference_parse(p, str::null, true);
  EXPECT_EQ(p.offer_codecs, local_codec_maping.list);
  EXPECT_TRUE(p.codec_locked);
  codec_preference_parse(p, str::null, false);
  EXPECT_FALSE(p.codec_locked);
}

// A new default list reaches later negotiations only.
TEST_F(SdpOffer, DefaultListChangeLeavesExistingPorts) {
  // The start-up wires the setting to the codec preference.
  set_setting_change_hook(114, codec_preference_changed);
  // This leg is created before the change and keeps the list it was given then; the one created
  // after it gets the new list.
  call_port& p = call_ports[leg("pref", "old")];
  set_setting(114, str("8"), false);
  call_port& q = call_ports[leg("pref", "new")];
  EXPECT_EQ(p.offer_codecs.front(), codec_ulaw);
  EXPECT_EQ(q.offer_codecs, (std::vector<int>{codec_alaw, codec_dtmf}));
  // The default list is restored while the hook is still in place, as the hook is what carries the
  // setting into the list. Removing the hook first would leave the short list for later tests.
  set_setting(114, str("0 8 9 18 2 3"), false);
  set_setting_change_hook(114, nullptr);
}

// Each row gives an offer's media part, the payloads expected in the answer, and whether digits
// must travel as audio because no telephone event was agreed. Payload 101 counts as an event only
// with its rtpmap line. An event offered as 96 is answered with our own number 101. Offered 3 0 is
// answered 0 3, in our order of preference.
TEST_F(SdpOffer, AnswersToReceivedOffers) {
  struct {
    const char* media;  // the media part of the offer
    const char* payloads;
    bool inband_dtmf;
  } cases[] = {
      {"m=audio 4000 RTP/AVP 8 101\na=rtpmap:101 telephone-event/8000\n",
       "8 101", false},
      {"m=audio 4000 RTP/AVP 8 101\n", "8", true},
      {"m=audio 4000 RTP/AVP 0 96\na=rtpmap:96 telephone-event/8000\n", "0 101",
       false},
      {"m=audio 4000 RTP/AVP 18\n", "18", true},
      {"m=audio 4000 RTP/AVP 9\n", "9", true},
      {"m=audio 4000 RTP/AVP 2\n", "2", true},
      {"m=audio 4000 RTP/AVPF 8\nm=audio 4002 RTP/AVP 0 3\n", "0 3", true},
      {"m=video 5000 RTP/AVP 31\nm=audio 4000 RTP/AVP 3 0\n", "0 3", true},
  };
  // The last two rows depend on searching: the RTP/AVPF line and the video line come first, and
  // the usable audio line is the second.
  set_setting_raw(setting_search_audio, str("true"));
  for (const auto& c : cases) {
    call_port& p = call_ports[leg("answer", "t")];
    std::string body = answer(p, std::string(phone_offer_head) + c.media);
    EXPECT_EQ(payloads(p.local_sdp), c.payloads) << c.media;
    EXPECT_EQ(p.inband_dtmf, c.inband_dtmf) << c.media;
    if (std::string(c.payloads).find("101") != std::string::npos)
      EXPECT_NE(body.find("a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 "
                          "0-16\r\n"),
                std::string::npos);
    EXPECT_EQ(p.sdp_state, sdp_offer_received);
    // Every row creates its leg under the same name, so the old one must go for the next row to
    // start fresh.
    call_port_free(p.index);
  }
}

TEST_F(SdpOffer, RemoteCodecsOfAnOffer) {
  call_port& p = call_ports[leg("remote", "t")];
  // The list holds a repeated 0, a known name at an unusual rate (97) and a dynamic number without
  // a description (120). The codec list keeps the offered order, names 0 once and leaves out 120.
  p.apply_remote_sdp(parse_sdp(std::string(phone_offer_head) +
                               "m=audio 4000 RTP/AVP 96 0 8 0 97 120\n"
                               "a=rtpmap:96 telephone-event/8000\n"
                               "a=rtpmap:97 PCMU/16000\n"
                               "a=rtpmap:8 PCMA/8000\n"),
                     false);
  const codec_mapping& r = p.remote_codecs;
  // Payload 0 has no rtpmap line here; its static number is enough.
  EXPECT_EQ(r.codec_for_payload(0), codec_ulaw);
  EXPECT_EQ(r.codec_for_payload(8), codec_alaw);
  EXPECT_EQ(r.codec_for_payload(96), codec_dtmf);
  EXPECT_EQ(r.payload_for_codec(codec_dtmf), 96);
  // PCMU at 16000 Hz is not the built-in codec, so it gets a codec number of its own, with the
  // name in lower case.
  int wide = r.codec_for_payload(97);
  EXPECT_EQ(codec_name(wide), "pcmu/16000");
  EXPECT_EQ(r.codec_for_payload(120), -1);  // dynamic without rtpmap
  EXPECT_EQ(r.list,
            (std::vector<int>{codec_dtmf, codec_ulaw, codec_alaw, wide}));
  // The learned name leaves "pcmu" to the built-in codec.
  EXPECT_EQ(codec_from_text(str("pcmu")), codec_ulaw);
  EXPECT_EQ(p.remote_rtp.address, ip_from_text("192.0.2.10"));
  EXPECT_EQ(p.remote_rtp.port, 4000);
}

// A length that can't be used, here 25 or 0, leaves the packet size at 20 and logs a message. The
// answer names the packet time when it differs from 20 or when the setting asks for it always.
TEST_F(SdpOffer, PacketTime) {
  // One capture serves all rows: each expected message names its own value, so it is counted once
  // over the whole table.
  media_test::log_capture_start(2);
  struct {
    const char* ptime;   // the offer's a=ptime value, "" for none
    const char* always;  // setting always_send_ptime
    int packet_size;
    const char* answered;  // the answer's a=ptime line, "" for none
    const char* log;
    int level;
  } cases[] = {
      {"30", "false", 30, "a=ptime:30", "Set packet length to 30", 7},
      {"25", "false", 20, "", "Cannot process ptime 25", 4},
      {"0", "false", 20, "", "Cannot process ptime 0", 4},
      {"", "true", 20, "a=ptime:20", "", 0},
      {"", "false", 20, "", "", 0},
  };
  for (const auto& c : cases) {
    set_setting_raw(setting_always_send_ptime, str(c.always));
    call_port& p = call_ports[leg("ptime", "t")];
    std::string offer =
        std::string(phone_offer_head) + "m=audio 4000 RTP/AVP 0\n";
    if (*c.ptime) offer += std::string("a=ptime:") + c.ptime + "\n";
    std::string body = answer(p, offer);
    EXPECT_EQ(p.packet_size, c.packet_size) << c.ptime;
    if (*c.answered)
      EXPECT_NE(body.find(std::string(c.answered) + "\r\n"), std::string::npos)
          << c.ptime;
    else
      EXPECT_EQ(body.find("a=ptime"), std::string::npos) << c.ptime;
    if (*c.log) EXPECT_EQ(media_test::log_count(c.log, c.level), 1) << c.ptime;
    call_port_free(p.index);
  }
}

// The answer turns the direction round: an offerer that only sends gets a leg that only receives.
// No direction line means both ways.
TEST_F(SdpOffer, DirectionMirrorsTheOffer) {
  struct {
    const char* offer_lines;
    const char* answer_direction;
  } cases[] = {
      {"m=audio 4000 RTP/AVP 0\na=sendonly\n", "a=recvonly"},
      {"m=audio 4000 RTP/AVP 0\na=recvonly\n", "a=sendonly"},
      {"m=audio 4000 RTP/AVP 0\na=inactive\n", "a=inactive"},
      {"m=audio 4000 RTP/AVP 0\n", "a=sendrecv"},
  };
  for (const auto& c : cases) {
    call_port& p = call_ports[leg("dir", "t")];
    answer(p, std::string(phone_offer_head) + c.offer_lines);
    EXPECT_TRUE(has_line(p.local_sdp, c.answer_direction)) << c.offer_lines;
    call_port_free(p.index);
  }
  // Hold by the address 0.0.0.0.
  call_port& p = call_ports[leg("dir", "hold")];
  answer(p,
         "v=0\no=- 1 2 IN IP4 0.0.0.0\ns=-\nc=IN IP4 0.0.0.0\nt=0 0\n"
         "m=audio 4000 RTP/AVP 0\n");
  // The zero address reads as sendonly although no direction line is present, so the answer is
  // recvonly, as for a hold by attribute.
  EXPECT_EQ(p.remote_sdp.audio_direction(), "sendonly");
  EXPECT_TRUE(has_line(p.local_sdp, "a=recvonly"));
}

TEST_F(SdpOffer, MediaLevelConnectionLineGivesTheRemoteAddress) {
  call_port& p = call_ports[leg("addr", "t")];
  p.apply_remote_sdp(
      parse_sdp(std::string(phone_offer_head) +
                "m=audio 4000 RTP/AVP 0\nc=IN IP4 198.51.100.7\n"),
      false);
  // The media part's own c= line wins over the one in the session part.
  EXPECT_EQ(p.remote_rtp.address, ip_from_text("198.51.100.7"));
}

TEST_F(SdpOffer, AnswerToOurOffer) {
  media_test::log_capture_start(2);
  call_port& p = call_ports[leg("ours", "answer")];
  send(p);
  // Nothing really goes out here, so the state is set by hand; it is what makes the next SDP count
  // as the answer rather than as a new offer.
  p.sdp_state = sdp_offer_sent;
  p.apply_remote_sdp(
      parse_sdp(std::string(phone_offer_head) + "m=audio 4000 RTP/AVP 18 0\n"),
      false);
  EXPECT_EQ(p.sdp_state, sdp_answer_received);
  // The answer lists 18 before 0, and its first codec is used for sending, although our own offer
  // had 0 in front.
  EXPECT_EQ(p.send_codec, codec_g729);
  EXPECT_EQ(media_test::log_count("Send codec=g729/8000 after answer", 6), 1);
}

TEST_F(SdpOffer, SingleSharedCodecComesFirst) {
  int a = leg("peer", "a");
  int b = leg("peer", "b");
  // The peer's far end knows only PCMA. Moving it to the front of a's list lets both sides settle
  // on one codec without transcoding; the others keep their order.
  call_ports[b].remote_codecs.add(8, codec_alaw);
  call_port& p = call_ports[a];
  p.single_peer = b;
  p.negotiate_codecs();
  EXPECT_EQ(p.send_codecs,
            (std::vector<int>{codec_alaw, codec_ulaw, codec_g722, codec_g729,
                              codec_g726, codec_gsm, codec_dtmf}));
}

// Tests of keys exchanged in a=crypto lines. A key is 30 bytes: a 16-byte cipher key followed by a
// 14-byte salt.
class Sdes : public SdpOffer {
 protected:
  void SetUp() override { SdpOffer::SetUp(); }
};

// The inline text is 40 base64 characters for 30 bytes; what follows the bar is the key's lifetime
// and not part of the key.
const char* const crypto80 =
    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
    "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz|2^31\n";

TEST_F(Sdes, KeyOnlyOverTls) {
  call_port& p = call_ports[leg("sdes", "udp")];
  // A leg starts with a local key of its own. The offer that comes without TLS makes it drop that
  // key too, so neither direction is encrypted and no a=crypto line is written.
  ASSERT_EQ(p.local_key.length(), 30);
  std::string offer =
      std::string(phone_offer_head) + "m=audio 4000 RTP/SAVP 0\n" + crypto80;
  std::string body = answer(p, offer, false);
  EXPECT_TRUE(p.remote_key.empty());
  EXPECT_TRUE(p.local_key.empty());
  EXPECT_EQ(body.find("a=crypto"), std::string::npos);

  // A second leg is needed, as the first has given up its local key.
  call_port& q = call_ports[leg("sdes", "tls")];
  q.apply_remote_sdp(parse_sdp(offer), true);
  EXPECT_EQ(q.crypto_suite, "AES_CM_128_HMAC_SHA1_80");
  EXPECT_EQ(q.crypto_tag, 1);
  EXPECT_EQ(q.media_profile, "RTP/SAVP");
  EXPECT_EQ(q.remote_key,
            base64_decode(str("WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz")));
  EXPECT_EQ(q.remote_key.length(), 30);
  EXPECT_EQ(q.local_key.length(), 30);
  // The 80 in the suite's name is the tag length in bits, which makes 10 bytes.
  EXPECT_EQ(q.auth_tag_length(), 10);
  // Taken before sending, so the check below also shows that building the SDP does not replace the
  // key.
  std::string key_text = text(base64_encode(q.local_key, 18));
  std::string sent = send(q, true);
  EXPECT_NE(sent.find("m=audio " + std::to_string(q.rtp_socket4.local_port()) +
                      " RTP/SAVP 0"),
            std::string::npos);
  EXPECT_NE(sent.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + key_text +
                      "\r\n"),
            std::string::npos);
  // 30 bytes divide evenly by three and give 40 characters with no padding.
  EXPECT_EQ(key_text.size(), 40u);
}

TEST_F(Sdes, UnknownSuiteSkippedAndSecondLineIgnored) {
  call_port& p = call_ports[leg("sdes", "suites")];
  // The first line names a suite that is not supported, the second is usable, and the third is
  // usable too but comes late: the first usable line wins, not the strongest.
  p.apply_remote_sdp(
      parse_sdp(std::string(phone_offer_head) + "m=audio 4000 RTP/SAVP 0\n" +
                "a=crypto:1 F8_128_HMAC_SHA1_80 "
                "inline:MTIzNDU2Nzg5QUJDREUwMTIzNDU2Nzg5QUJjZGVm\n" +
                "a=crypto:2 AES_CM_128_HMAC_SHA1_32 "
                "inline:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNk\n" +
                "a=crypto:3 AES_CM_128_HMAC_SHA1_80 "
                "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\n"),
      true);
  EXPECT_EQ(p.crypto_tag, 2);
  EXPECT_EQ(p.crypto_suite, "AES_CM_128_HMAC_SHA1_32");
  EXPECT_EQ(p.auth_tag_length(), 4);
  EXPECT_EQ(p.remote_key,
            base64_decode(str("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNk")));
  // Written straight to the port, since a received line with this suite is passed over. It has no
  // tag, so the length is 0.
  p.crypto_suite = str("AES_CM_128_HMAC_SHA1_0");
  EXPECT_EQ(p.auth_tag_length(), 0);
}

// One table of received a=crypto lines over TLS: which line is taken.
TEST_F(Sdes, WhichCryptoLineIsTaken) {
  // One key of the right length, one shorter and one longer; only the first may be taken.
  const std::string key30 = "WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz";
  const std::string key29 = "WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubA==";
  const std::string key31 = "WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVzeg==";
  struct kase {
    const char* name;
    std::string lines;
    int tag;  // crypto tag taken; 0: none
    const char* suite;
  };
  // A lifetime after the key is accepted, a key identifier after that is not. Where a line is
  // passed over, the next usable one is taken with its own tag and suite.
  const kase cases[] = {
      {"_80", "a=crypto:4 AES_CM_128_HMAC_SHA1_80 inline:" + key30 + "\n", 4,
       "AES_CM_128_HMAC_SHA1_80"},
      {"_32", "a=crypto:5 AES_CM_128_HMAC_SHA1_32 inline:" + key30 + "\n", 5,
       "AES_CM_128_HMAC_SHA1_32"},
      {"_0 skipped",
       "a=crypto:1 AES_CM_128_HMAC_SHA1_0 inline:" + key30 +
           "\na=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:" + key30 + "\n",
       2, "AES_CM_128_HMAC_SHA1_80"},
      {"29 bytes", "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + key29 + "\n",
       0, ""},
      {"31 bytes", "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + key31 + "\n",
       0, ""},
      {"lifetime",
       "a=crypto:3 AES_CM_128_HMAC_SHA1_80 inline:" + key30 + "|2^31\n", 3,
       "AES_CM_128_HMAC_SHA1_80"},
      {"MKI skipped",
       "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + key30 +
           "|2^20|1:4\na=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:" + key30 +
           "\n",
       2, "AES_CM_128_HMAC_SHA1_32"},
      {"only _0", "a=crypto:1 AES_CM_128_HMAC_SHA1_0 inline:" + key30 + "\n", 0,
       ""},
  };
  for (const kase& k : cases) {
    SCOPED_TRACE(k.name);
    call_port& p = call_ports[leg("sdes", k.name)];
    p.apply_remote_sdp(parse_sdp(std::string(phone_offer_head) +
                                 "m=audio 4000 RTP/SAVP 0\n" + k.lines),
                       true);
    // With no usable line the leg must not encrypt, so the local key goes as well, even over TLS.
    if (k.tag == 0) {
      EXPECT_TRUE(p.remote_key.empty());
      EXPECT_TRUE(p.local_key.empty());
      continue;
    }
    EXPECT_EQ(p.crypto_tag, k.tag);
    EXPECT_EQ(p.crypto_suite, k.suite);
    // Holds for the lifetime row as well: what follows the bar must not get into the key.
    EXPECT_EQ(p.remote_key, base64_decode(str(key30.c_str())));
    EXPECT_EQ(p.local_key.length(), 30);
  }
}

// A new key in a later SDP must not restart the receive index. The sender goes on counting, and
// SRTP derives each packet's index from the sequence number and its rollovers, so a restart near
// the wrap would make valid packets fail.
TEST_F(Sdes, ANewKeyForTheSameStreamKeepsItsIndex) {
  call_port& p = call_ports[leg("sdes", "rekey")];
  const std::string head =
      std::string(phone_offer_head) + "m=audio 4000 RTP/SAVP 0\n";
  p.apply_remote_sdp(
      parse_sdp(head + "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                       "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\n"),
      true);
  str old_key = p.remote_key;
  srtp_context tx;
  // Stands in for the far end: it signs with the key the leg has just learned, split into 16 bytes
  // of key and 14 of salt, for source 7.
  tx.init(old_key.left(16), old_key.substr(16, 14), 7);
  // Two packets just below the wrap bring the highest sequence seen to 65535. Each is a bare
  // 12-byte header: flags, payload type, sequence, a zero timestamp and source 7.
  for (int s = 65534; s <= 65535; ++s) {
    str packet(char(0x80), 1);
    packet += str("\x00", 1);
    packet += char(s >> 8);
    packet += char(s & 0xFF);
    packet += str("\0\0\0\0\0\0\0\x07", 8);
    str tag = tx.rtp_tag(packet, 0, 10);
    // Checking a valid tag is what moves the receive index on, so a failure here would make the
    // checks after the key change meaningless.
    ASSERT_TRUE(p.srtp_in.check_rtp_tag(packet, tag, s));
  }
  p.apply_remote_sdp(
      parse_sdp(head + "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                       "inline:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNk\n"),
      true);
  // Shows that the key really was exchanged; otherwise a kept index would prove nothing.
  EXPECT_NE(p.remote_key, old_key);
  EXPECT_EQ(p.srtp_in.receive_index().highest_sequence, 65535);
  EXPECT_TRUE(p.srtp_in.receive_index().started);
}

TEST_F(Sdes, RefreshReplacesOnlyTheFirstCryptoLine) {
  call_port& p = call_ports[leg("sdes", "refresh")];
  send(p);
  // A foreign line at the end must survive the refresh, which is meant for the leg's own line in
  // front.
  p.local_sdp.media[0].attributes.push_back(str("a=crypto:9 OTHER inline:x"));
  // With a different key, the first line can only match if it was rebuilt from the current one.
  p.local_key = secret_random_bytes(30);
  p.refresh_crypto_line();
  const std::vector<str>& lines = p.local_sdp.media[0].attributes;
  EXPECT_EQ(text(lines[0]), "a=crypto:1 AES_CM_128_HMAC_SHA1_32 inline:" +
                                text(base64_encode(p.local_key, 18)));
  EXPECT_EQ(text(lines.back()), "a=crypto:9 OTHER inline:x");
}

// Tests of offers with media other than audio, which one leg hands on to its peer instead of
// answering them itself.
class SdpRelay : public SdpOffer {};

TEST_F(SdpRelay, NonAudioMediaIsRelayedToThePeer) {
  int a = leg("relay", "a");
  int b = leg("relay", "b");
  // Each leg names the other, so that offer and answer can both find the opposite side.
  call_ports[a].peers.insert(b);
  call_ports[b].peers.insert(a);
  const std::string offer = std::string(phone_offer_head) +
                            "m=audio 4000 RTP/AVP 0\n"
                            "m=video 4002 RTP/AVP 31\n"
                            "c=IN IP4 198.51.100.9\n";
  call_port& p = call_ports[a];
  p.apply_remote_sdp(parse_sdp(offer), false);
  // Both legs take the same state, so the peer knows that its next SDP is the answer to this
  // offer.
  EXPECT_EQ(p.relay_state, relay_offer_pending);
  EXPECT_EQ(call_ports[b].relay_state, relay_offer_pending);
  EXPECT_TRUE(p.remote_sdp.media.empty());  // the audio path did not run
  ASSERT_EQ(p.relay_sdp.media.size(), 2u);
  // Each media line gets a socket on both legs, under the line's index.
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(p.relay_sockets.count(k));
    ASSERT_TRUE(call_ports[b].relay_sockets.count(k));
    const relay_endpoint& own = p.relay_sockets[k];
    const relay_endpoint& theirs = call_ports[b].relay_sockets[k];
    EXPECT_TRUE(own.socket.is_open());
    EXPECT_TRUE(theirs.socket.is_open());
    EXPECT_EQ(own.socket.local_address(), str::null);
    // The relayed text goes to the peer's far end, so it must name the ports of the peer's
    // sockets, not those of the leg that got the offer.
    EXPECT_EQ(p.relay_sdp.media[k].port, str(theirs.socket.local_port(), 1));
  }
  EXPECT_EQ(p.relay_sockets[0].destination.address, ip_from_text("192.0.2.10"));
  EXPECT_EQ(p.relay_sockets[0].destination.port, 4000);
  EXPECT_EQ(p.relay_sockets[1].destination.address,
            ip_from_text("198.51.100.9"));
  // The far end's addresses must not pass through, or media would bypass the relay. Placeholders
  // replace them in the o= line, the session's c= line and the c= line of the video part.
  EXPECT_EQ(p.relay_sdp.connection_address, "{x-pre-adrs}");
  EXPECT_EQ(p.relay_sdp.origin_address, "{x-pre-adrs}");
  EXPECT_TRUE(has_line(p.relay_sdp, "c=IN {x-pre-ipv} {x-pre-adrs}"));

  // The answer comes back through the peer and completes the relay.
  call_ports[b].apply_remote_sdp(parse_sdp(offer), false);
  EXPECT_EQ(call_ports[b].relay_state, relay_answered);
  EXPECT_EQ(p.relay_state, relay_answered);
}

TEST_F(SdpRelay, AudioPathWhenSearchingAudioOrWithoutPeer) {
  const std::string offer = std::string(phone_offer_head) +
                            "m=audio 4000 RTP/AVP 0\nm=video 4002 RTP/AVP 31\n";
  int a = leg("relay", "c");
  // Without a peer there is nobody to relay to, so the leg handles the audio itself.
  call_ports[a].apply_remote_sdp(parse_sdp(offer), false);  // no peer
  EXPECT_EQ(call_ports[a].relay_state, relay_none);
  EXPECT_EQ(call_ports[a].remote_rtp.port, 4000);

  // Here a peer is present, so it is the setting alone that keeps the offer on the audio path. The
  // answer then holds just the audio part.
  set_setting_raw(setting_search_audio, str("true"));
  int b = leg("relay", "d");
  int c = leg("relay", "e");
  call_ports[b].peers.insert(c);
  std::string body = answer(call_ports[b], offer);
  EXPECT_EQ(call_ports[b].relay_state, relay_none);
  EXPECT_TRUE(call_ports[b].relay_sockets.empty());
  EXPECT_EQ(payloads(call_ports[b].local_sdp), "0");
  EXPECT_EQ(body.find("video"), std::string::npos);
}

class Reinvite : public port_test {};

// Each row sets the trunks and SDP states of both legs and names the leg that must be asked. When
// both states are 2, the leg without a trunk is asked; with two trunks the setting must allow it,
// and with none nobody is.
TEST_F(Reinvite, WhichLegIsAsked) {
  media_test::log_capture_start(1);
  enum { none, this_port, peer };
  struct {
    const char* this_trunk;
    const char* peer_trunk;
    int this_state, peer_state;
    const char* trunk_reinvite;
    int target;
    const char* log;
    int level;
  } cases[] = {
      {"", "", 4, 2, "false", peer, "Performing Re-INVITE", 7},
      {"", "", 5, 0, "false", peer, "Performing Re-INVITE", 7},
      {"", "", 2, 4, "false", this_port, "Performing Re-INVITE", 7},
      {"", "", 2, 2, "false", none, "Cannot perform Re-INVITE", 5},
      {"", "lo", 2, 2, "false", this_port, "Performing Re-INVITE", 7},
      {"7", "", 2, 2, "false", peer, "Performing Re-INVITE", 7},
      {"7", "8", 2, 2, "true", this_port, "Re-INVITE on trunk", 5},
      {"7", "8", 2, 2, "false", none, "Cannot perform Re-INVITE", 5},
      {"", "", 4, 3, "false", none,
       "Cannot send Re-INVITE (offer has already been sent and UA does not "
       "support UPDATE)",
       5},
  };
  for (const auto& c : cases) {
    // Restarted for each row, as many rows expect the same message and count it once.
    media_test::log_capture_start(1);
    set_setting_raw(setting_trunk_reinvite, str(c.trunk_reinvite));
    int a = leg("re", "a"), b = leg("re", "b");
    call_port &p = call_ports[a], &o = call_ports[b];
    p.peers.insert(b);
    o.peers.insert(a);
    p.trunk = str(c.this_trunk);
    o.trunk = str(c.peer_trunk);
    p.sdp_state = c.this_state;
    o.sdp_state = c.peer_state;
    // Both versions start at 5. Asking a leg builds a new SDP for it, so a 6 shows which one was
    // asked, and two 5s show that neither was.
    p.local_sdp.origin_version = str("5");
    o.local_sdp.origin_version = str("5");
    p.reinvite();
    std::string what = std::string(c.this_trunk) + "/" + c.peer_trunk + "/" +
                       std::to_string(c.this_state) + "/" +
                       std::to_string(c.peer_state);
    EXPECT_EQ(media_test::log_count(c.log, c.level), 1) << what;
    EXPECT_EQ(p.local_sdp.origin_version, c.target == this_port ? "6" : "5")
        << what;
    EXPECT_EQ(o.local_sdp.origin_version, c.target == peer ? "6" : "5") << what;
    // The trunk row logs its own message and this one, so it is checked apart from the row's text.
    if (c.target != none)
      EXPECT_EQ(media_test::log_count("Performing Re-INVITE", 7), 1) << what;
    // The next row uses the same two names and must not inherit peers, trunks or states.
    call_port_free(a);
    call_port_free(b);
  }
  // The peer at state 3 may still be asked when it takes UPDATE.
  int a = leg("re", "c"), b = leg("re", "d");
  call_ports[a].peers.insert(b);
  call_ports[b].sdp_state = 3;
  // The same states, 4 and 3, failed in the table's last row; support for UPDATE is the only thing
  // that changes the outcome.
  call_ports[b].peer_update = true;
  call_ports[a].sdp_state = 4;
  media_test::log_capture_start(1);
  call_ports[a].reinvite();
  EXPECT_EQ(media_test::log_count("Performing Re-INVITE", 7), 1);

  media_test::log_capture_start(1);
  // With no peer left there is no leg to choose, and the call ends with a message only.
  call_ports[a].peers.clear();
  call_ports[a].reinvite();
  EXPECT_EQ(media_test::log_count(
                "Re-INVITE is not possible because there is no other side", 8),
            1);
}

}  // namespace
