// The INVITE and the other requests a call leg sends in its dialog.
#include <gtest/gtest.h>

#include "leg_fixture.h"
#include "media/sipleg/sipleg_hooks.h"
#include "registrar/digest.h"
#include "transport/send_packet.h"

namespace media_test {
namespace {

// Sends requests from a call leg and checks them as parsed back from the fake wire, along with the
// state the leg keeps afterwards. A test takes its leg from outgoing(), sets the fields that steer
// the headers, and only then sends, because a packet on the wire no longer follows later changes.
// wire.sent holds the datagrams in sending order, so an index into it is the position of the
// request. The parameterized suites run one body over a table of cases.
TEST_F(leg_test, invite_carries_exactly_the_generic_headers_in_order) {
  set_setting(setting_app_user_agent, str("Deravud"), false);
  call_port& p = outgoing();
  // With this style no identity header is added, as the "false" row of identity_test shows, so the
  // list below holds the generic headers alone.
  p.privacy_style = str("false");
  p.send_invite();
  ASSERT_EQ(wire.sent.size(), 1u);
  const sip_packet& m = wire.sent[0];
  EXPECT_EQ(header_names(m),
            (std::vector<std::string>{"Supported", "Allow-Events", "Allow",
                                      "Accept", "User-Agent"}));
  EXPECT_EQ(header(m, "Supported"), "100rel, replaces, norefersub");
  EXPECT_EQ(header(m, "Allow-Events"), "refer");
  EXPECT_EQ(header(m, "Allow"),
            "INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE");
  EXPECT_EQ(header(m, "Accept"), "application/sdp");
  // The setting supplies only the part before the slash. The version is appended by the sending
  // code, so this text has to change along with it.
  EXPECT_EQ(header(m, "User-Agent"), "Deravud/3.5.0.3301");
  EXPECT_EQ(text_of(m.content_type), "application/sdp");
  ASSERT_EQ(m.sdps().size(), 1u);
  // No media was built by the test, yet the INVITE carries an offer, and the leg has to remember
  // that an answer is due.
  EXPECT_EQ(p.sdp_state, sdp_offer_sent);
  EXPECT_TRUE(p.invite_done);
  EXPECT_TRUE(p.invite_pending);
  EXPECT_EQ(text_of(p.last_invite_sent.method), "INVITE");
  EXPECT_EQ(p.last_invite_sent.cseq, m.cseq);
}

// The Diversion header is held back in one combination only: the leg is on a trunk and
// accept_redirect is off. With an empty trunk the flag makes no difference.
struct diversion_case {
  const char* trunk;
  bool accept_redirect;
  bool expected;
};

class diversion_test : public leg_test,
                       public ::testing::WithParamInterface<diversion_case> {};

TEST_P(diversion_test, diversion_by_trunk_and_redirect) {
  call_port& p = outgoing();
  p.trunk = str(GetParam().trunk);
  p.accept_redirect = GetParam().accept_redirect;
  p.set_diversion(str("<sip:100@example.test>;reason=unconditional"));
  p.send_invite();
  ASSERT_EQ(wire.sent.size(), 1u);
  EXPECT_EQ(wire.sent[0].has_header(str("Diversion")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(leg, diversion_test,
                         ::testing::Values(diversion_case{"", false, true},
                                           diversion_case{"", true, true},
                                           diversion_case{"7", false, false},
                                           diversion_case{"7", true, true}));

TEST_F(leg_test, optional_invite_headers_follow_the_generic_ones) {
  call_port& p = outgoing();
  p.set_related_call_id(str("other@test"));
  p.set_picture(str("http://pbx.test/pic.png"));
  p.send_invite();
  ASSERT_EQ(wire.sent.size(), 1u);
  std::vector<std::string> names = header_names(wire.sent[0]);
  // Five generic headers plus the two optional ones. The check is fatal because names[5] and
  // names[6] are read next.
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names[5], "Related-Call-ID");
  EXPECT_EQ(names[6], "Call-Info");
  EXPECT_EQ(header(wire.sent[0], "Related-Call-ID"), "other@test");
  EXPECT_EQ(header(wire.sent[0], "Call-Info"),
            "<http://pbx.test/pic.png>;purpose=icon");
}

struct ringtone_case {
  const char* name;
  const char* user_agent;
  const char* expected_header;  // empty: none and the log line
  const char* expected_value;
};

// Puts a local ringtone table behind the global pointer leg_ringtones. A ringtone name leads to
// several entries, each with a pattern for the remote User-Agent, the kind of header and its
// value.
class ringtone_test : public leg_test,
                      public ::testing::WithParamInterface<ringtone_case> {
 protected:
  ringtone_table tones;
  void SetUp() override {
    leg_test::SetUp();
    tones[str("intercom")] = {
        ringtone_entry{str("^snom"), str("alert"), str("<http://x>;info=ic")},
        ringtone_entry{str("polycom"), str("call-info"),
                       str("<{from-uri}>;answer-after=0")}};
    tones[str("vendor-only")] = {
        ringtone_entry{str("^nobody$"), str("alert"), str("x")}};
    leg_ringtones = &tones;
  }
  void TearDown() override {
    static const ringtone_table none;
    // The table is a member and dies with the fixture, so the pointer moves to a static empty one
    // that outlives it.
    leg_ringtones = &none;
    leg_test::TearDown();
  }
};

TEST_P(ringtone_test, ring_tone_header) {
  const ringtone_case& c = GetParam();
  call_port& p = outgoing();
  // Must be known before the INVITE goes out, since it decides which entry of the ringtone
  // applies.
  p.remote_user_agent = str(c.user_agent);
  p.set_alert_info(str(c.name));
  p.send_invite();
  ASSERT_EQ(wire.sent.size(), 1u);
  const sip_packet& m = wire.sent[0];
  std::string expected = c.expected_header;
  if (expected.empty()) {
    EXPECT_FALSE(m.has_header(str("Alert-Info")));
    EXPECT_FALSE(m.has_header(str("Call-Info")));
    // An unknown name and a known name without a fitting entry end the same way: the INVITE still
    // leaves, without a ring tone header and with one log line.
    EXPECT_EQ(log_count(std::string("Could not find ringtone ") + c.name, 3),
              1);
  } else {
    EXPECT_EQ(header(m, expected.c_str()), c.expected_value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    leg, ringtone_test,
    ::testing::Values(ringtone_case{"intercom", "snom/8.7", "Alert-Info",
                                    "<http://x>;info=ic"},
                      ringtone_case{"intercom", "my polycom", "Call-Info",
                                    "<sip:alice@example.test>;answer-after=0"},
                      ringtone_case{"vendor-only", "Phone", "", ""},
                      ringtone_case{"unknown", "Phone", "", ""}));

struct identity_case {
  const char* style;
  const char* identity;
  bool hide;
  bool incoming;
  std::vector<std::string> headers;  // "Name: value" of the added headers
  const char* from;                  // the From on the wire
};

class identity_test : public leg_test,
                      public ::testing::WithParamInterface<identity_case> {};

TEST_P(identity_test, identity_and_privacy) {
  const identity_case& c = GetParam();
  call_port& p = outgoing();
  p.privacy_style = str(c.style);
  p.identity = str(c.identity);
  p.hide_identity = c.hide;
  p.incoming = c.incoming;
  // An INFO carries none of the generic headers an INVITE has, so its header list can be compared
  // as a whole with the identity headers expected.
  sip_packet info = p.make_request(str("INFO"));
  p.send_request(info);
  ASSERT_EQ(wire.sent.size(), 1u);
  const sip_packet& m = wire.sent[0];
  std::vector<std::string> added;
  for (const sip_header& h : m.headers)
    added.push_back(text_of(h.name) + ": " + text_of(h.value));
  EXPECT_EQ(added, c.headers);
  EXPECT_EQ(text_of(m.from.to_string()), c.from);
  // The tag identifies the dialog, so it must stay even when the rest of the From is replaced or
  // made anonymous.
  EXPECT_EQ(text_of(m.from.tag()), "own1");
}

const char* const plain_from = "<sip:alice@example.test>;tag=own1";
const char* const anonymous_from =
    "Anonymous <sip:anonymous@anonymous.invalid>;tag=own1";
// Copied as it stands into the P- headers, quotes included, but written without quotes once it has
// become the From.
const char* const id = "\"Sales\" <sip:200@example.test>";

// "rpi", in either case, and "true" put the identity into the From and the leg's own party into
// Remote-Party-ID, with party=called for an incoming leg and privacy=full when hidden. Without an
// identity "rpi" changes nothing, even when hiding is asked for. The other styles leave the From
// alone unless hiding makes it anonymous, which "nohide" prevents while still adding Privacy: id.
// "false" adds no header, and an unknown style such as "xyz" falls back to P-Asserted-Identity.
INSTANTIATE_TEST_SUITE_P(
    leg, identity_test,
    ::testing::Values(
        identity_case{"rpi",
                      id,
                      true,
                      false,
                      {"Remote-Party-ID: <sip:alice@example.test>;"
                       "party=calling;screen=yes;privacy=full"},
                      "Sales <sip:200@example.test>;tag=own1"},
        identity_case{"true",
                      id,
                      false,
                      true,
                      {"Remote-Party-ID: <sip:alice@example.test>;"
                       "party=called;screen=yes"},
                      "Sales <sip:200@example.test>;tag=own1"},
        identity_case{
            "nohide",
            id,
            true,
            false,
            {std::string("P-Preferred-Identity: ") + id, "Privacy: id"},
            plain_from},
        identity_case{"false", id, true, false, {}, anonymous_from},
        identity_case{"rfc3325",
                      id,
                      false,
                      false,
                      {std::string("P-Preferred-Identity: ") + id},
                      plain_from},
        identity_case{"", "", true, false, {"Privacy: id"}, anonymous_from},
        identity_case{"xyz",
                      id,
                      false,
                      false,
                      {std::string("P-Asserted-Identity: ") + id},
                      plain_from},
        identity_case{"RPI",
                      id,
                      false,
                      false,
                      {"Remote-Party-ID: <sip:alice@example.test>;"
                       "party=calling;screen=yes"},
                      "Sales <sip:200@example.test>;tag=own1"},
        identity_case{"rpi", "", true, false, {}, plain_from}));

TEST_F(leg_test, open_requests_are_remembered_and_replaced) {
  call_port& p = outgoing();
  sip_packet first = p.make_request(str("INVITE"));
  p.send_request(first);
  // Nothing has answered the first INVITE, so it is still open here. The leg logs that and keeps
  // the second one in its place.
  sip_packet second = p.make_request(str("INVITE"));
  p.send_request(second);
  EXPECT_EQ(
      log_count("Call call-1@test#own1: Last INVITE request not finished", 5),
      1);
  EXPECT_EQ(p.last_invite_sent.cseq, wire.sent[1].cseq);
  sip_packet info = p.make_request(str("INFO"));
  p.send_request(info);
  sip_packet options = p.make_request(str("OPTIONS"));
  p.send_request(options);
  // INVITEs are remembered apart from other requests. The INFO found no open request although an
  // INVITE was pending, so only the OPTIONS after it causes this line.
  EXPECT_EQ(log_count("Call call-1@test#own1: Last request not finished", 5),
            1);
  EXPECT_EQ(text_of(p.last_request_sent.method), "OPTIONS");
  EXPECT_EQ(p.last_request_sent.cseq, wire.sent[3].cseq);
}

TEST_F(leg_test, answered_qop_challenge_authorizes_later_requests) {
  call_port& p = outgoing();
  // What the transport keeps after answering a qop "auth" challenge.
  p.digest.qop = str("auth");
  // One use of the nonce has already been spent on the answer to the challenge, so the next
  // request must count as the second.
  p.digest.count = 1;
  p.digest.realm = str("carrier.test");
  p.digest.nonce = str("n1");
  p.digest.username = str("101");
  p.digest.password = str("secret");
  p.digest.header = str("Proxy-Authorization");
  sip_packet ack = p.make_request(str("ACK"));
  p.send_request(ack);
  sip_packet bye = p.make_request(str("BYE"));
  p.send_request(bye);
  ASSERT_EQ(wire.sent.size(), 2u);
  std::string a = header(wire.sent[0], "Proxy-Authorization");
  std::string b = header(wire.sent[1], "Proxy-Authorization");
  // The count goes up with each request, the ACK included: 1 becomes 2 here and 3 for the BYE,
  // written as eight digits. A server may refuse a count it has already seen.
  EXPECT_NE(a.find("nc=00000002"), std::string::npos) << a;
  EXPECT_NE(b.find("nc=00000003"), std::string::npos) << b;
  EXPECT_NE(b.find("uri=\"sip:bob@127.0.0.1:5070\""), std::string::npos) << b;
  // Without a qop answer no header is added.
  p.digest = digest_answer();
  sip_packet info = p.make_request(str("INFO"));
  p.send_request(info);
  EXPECT_FALSE(wire.sent[2].has_header(str("Proxy-Authorization")));
  EXPECT_FALSE(wire.sent[2].has_header(str("Authorization")));
}

struct dtmf_case {
  int event;
  const char* body;
};

class dtmf_info_test : public leg_test,
                       public ::testing::WithParamInterface<dtmf_case> {};

// The event may be a number or a character: 3 and '7' both give their digit. 10 and 11 are star
// and hash, letters start with A at 12, so 13 gives B, and 16 gives F.
TEST_P(dtmf_info_test, digit_as_info) {
  call_port& p = outgoing();
  p.send_dtmf_info(GetParam().event);
  ASSERT_EQ(wire.sent.size(), 1u);
  EXPECT_EQ(text_of(wire.sent[0].method), "INFO");
  EXPECT_EQ(text_of(wire.sent[0].content_type), "application/dtmf-relay");
  ASSERT_EQ(wire.sent[0].bodies().size(), 1u);
  EXPECT_EQ(text_of(wire.sent[0].bodies()[0].text), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    leg, dtmf_info_test,
    ::testing::Values(dtmf_case{10, "Signal=*\r\nDuration=160\r\n"},
                      dtmf_case{11, "Signal=#\r\nDuration=160\r\n"},
                      dtmf_case{'7', "Signal=7\r\nDuration=160\r\n"},
                      dtmf_case{3, "Signal=3\r\nDuration=160\r\n"},
                      dtmf_case{13, "Signal=B\r\nDuration=160\r\n"},
                      dtmf_case{16, "Signal=F\r\nDuration=160\r\n"}));

TEST_F(leg_test, advice_of_charge_info) {
  call_port& p = outgoing();
  p.send_info(str("charging;amount=5"));
  ASSERT_EQ(wire.sent.size(), 1u);
  EXPECT_EQ(header(wire.sent[0], "AOC"), "charging;amount=5");
  // The charge text travels in the header alone, so the INFO has neither a body nor an SDP.
  EXPECT_TRUE(wire.sent[0].bodies().empty());
  EXPECT_TRUE(wire.sent[0].sdps().empty());
}

struct cid_case {
  bool callerid;
  bool from_change;
  bool update;
  bool only;
  const char* method;  // empty: nothing sent
  bool body;
  bool parties_changed;
};

// The peer's abilities are tried in order. peer_callerid wins and sends an INFO with a sipfrag
// body, leaving the parties alone. Otherwise peer_from_change lets the leg change its parties and
// send an UPDATE, or an INFO when the peer takes no UPDATE. With neither, nothing is sent.
class cid_test : public leg_test,
                 public ::testing::WithParamInterface<cid_case> {};

TEST_P(cid_test, caller_identity) {
  const cid_case& c = GetParam();
  call_port& p = outgoing();
  p.peer_callerid = c.callerid;
  p.peer_from_change = c.from_change;
  p.peer_update = c.update;
  // The last argument restricts the change to the peer_callerid way: the row with it set has
  // peer_from_change too, but sends nothing and keeps alice.
  p.set_dialog_cid(str("<sip:300@example.test>"), str("<sip:400@example.test>"),
                   c.only);
  std::string method = c.method;
  if (method.empty()) {
    EXPECT_TRUE(wire.sent.empty());
  } else {
    ASSERT_EQ(wire.sent.size(), 1u);
    const sip_packet& m = wire.sent[0];
    EXPECT_EQ(text_of(m.method), method);
    if (c.body) {
      EXPECT_EQ(text_of(m.content_type), "message/sipfrag");
      ASSERT_EQ(m.bodies().size(), 1u);
      EXPECT_EQ(text_of(m.bodies()[0].text),
                "From: <sip:300@example.test>\r\nTo: <sip:400@example.test>"
                "\r\n");
    } else {
      EXPECT_TRUE(m.bodies().empty());
      EXPECT_EQ(text_of(m.from.to_string()), "<sip:300@example.test>;tag=own1");
      EXPECT_EQ(text_of(m.to.get_uri().to_string()), "sip:400@example.test");
    }
  }
  EXPECT_EQ(text_of(p.local_party.get_uri().user()),
            c.parties_changed ? "300" : "alice");
  // The new party text has no tag, so the leg must carry its own tag over to stay in the same
  // dialog.
  EXPECT_EQ(text_of(p.local_party.tag()), "own1");
}

INSTANTIATE_TEST_SUITE_P(
    leg, cid_test,
    ::testing::Values(cid_case{true, true, true, false, "INFO", true, false},
                      cid_case{false, true, true, false, "UPDATE", false, true},
                      cid_case{false, true, false, false, "INFO", false, true},
                      cid_case{false, true, true, true, "", false, false},
                      cid_case{false, false, true, false, "", false, false}));

TEST_F(leg_test, replace_from_to_needs_from_change) {
  call_port& p = outgoing();
  p.replace_from_to(str("<sip:300@example.test>"), str("<sip:400@x.test>"));
  EXPECT_EQ(text_of(p.local_party.get_uri().user()), "alice");
  // The flag was off in the call above, which therefore changed nothing. The same call now takes
  // effect.
  p.peer_from_change = true;
  // outgoing() leaves the remote party without a tag, so one is set to show that it survives the
  // replacement.
  p.remote_party.set_tag(str("far"));
  p.replace_from_to(str("<sip:300@example.test>"), str("<sip:400@x.test>"));
  EXPECT_EQ(text_of(p.local_party.to_string()),
            "<sip:300@example.test>;tag=own1");
  EXPECT_EQ(text_of(p.remote_party.to_string()), "<sip:400@x.test>;tag=far");
  // Only the stored parties change. Telling the peer is left to the caller.
  EXPECT_TRUE(wire.sent.empty());
}

TEST_F(leg_test, answer_sends_with_the_payload_types_of_the_offer) {
  call_port& p = outgoing();
  sdp offer;
  ASSERT_TRUE(offer.parse(
      str("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
          "t=0 0\r\nm=audio 4000 RTP/AVP 0 96\r\n"
          "a=rtpmap:96 telephone-event/8000\r\n")));
  p.remote_sdp = offer;
  ASSERT_TRUE(p.local_sdp.parse(
      str("v=0\r\no=- 2 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
          "t=0 0\r\nm=audio 5000 RTP/AVP 0 101\r\n"
          "a=rtpmap:101 telephone-event/8000\r\n")));
  // The codec map starts with payload 0 alone, so the event mappings checked below can only come
  // from the two SDPs when the local codecs are adopted.
  p.remote_codecs.clear();
  p.remote_codecs.add(0, codec_from_payload(0));
  p.adopt_local_codecs();
  int event = codec_register(str("telephone-event/8000"));
  EXPECT_EQ(p.send_codec, codec_from_payload(0));
  // Each side names the payload type it wants to receive. The offer says 96 for events and the
  // answer says 101, so the leg sends with 96 but must recognise both numbers as the same codec.
  EXPECT_EQ(p.remote_codecs.payload_for_codec(event), 96);
  EXPECT_EQ(p.remote_codecs.codec_for_payload(101), event);
  EXPECT_EQ(p.remote_codecs.codec_for_payload(96), event);
  EXPECT_EQ(p.remote_codecs.payload_for_codec(codec_from_payload(0)), 0);
}

TEST_F(leg_test, keys_leave_only_over_tls) {
  call_port& p = outgoing();
  ASSERT_FALSE(p.local_key.empty());
  p.secure_media = true;
  p.negotiate_codecs();
  p.build_local_media();
  // Makes the next check meaningful: the keys are in the local SDP, so their absence on the wire
  // means they were removed on the way out.
  ASSERT_TRUE(sdp_has_crypto(p.local_sdp));
  p.send_invite();
  ASSERT_EQ(wire.bytes.size(), 1u);
  // Looks at the raw bytes, so a crypto line that the parser might drop would still be found.
  EXPECT_EQ(wire.bytes[0].find("a=crypto"), std::string::npos);
  EXPECT_TRUE(p.last_invite_sent.secure_media);

  // The serializer of the sending path keeps the keys for TLS only.
  for (int transport : {1, 2, 3}) {
    // A fresh copy for each transport, because keep_keys_to_tls changes the packet it is given.
    // The remembered INVITE itself still holds the keys, or transport 3, which is TLS, could not
    // show them.
    sip_packet copy = p.last_invite_sent;
    keep_keys_to_tls(copy, transport);
    bool has = text_of(copy.to_string()).find("a=crypto") != std::string::npos;
    EXPECT_EQ(has, transport == 3) << transport;
  }
}

TEST_F(leg_test, setters_and_single_peer) {
  call_port& p = outgoing();
  p.set_report_dtmf(true);
  p.set_playback_loop(true);
  p.set_playback_alert(true);
  EXPECT_TRUE(p.report_dtmf && p.playback_loop && p.playback_alert);
  // 600 is out of range and leaves -1, the value for no single peer, while 5 is taken.
  p.set_single_peer(600);
  EXPECT_EQ(p.single_peer, -1);
  p.set_single_peer(5);
  EXPECT_EQ(p.single_peer, 5);
  p.peers = {3, 4};
  // The peer list decides, whatever was set before: two peers turn the 5 into -1, and a list of
  // one gives that peer, here 4.
  p.update_single_peer();
  EXPECT_EQ(p.single_peer, -1);
  p.peers = {4};
  p.update_single_peer();
  EXPECT_EQ(p.single_peer, 4);
  EXPECT_TRUE(p.has_route_set());
  p.route_sets.clear();
  EXPECT_FALSE(p.has_route_set());
}

}  // namespace
}  // namespace media_test
