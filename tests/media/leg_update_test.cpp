// Offer and answer of a leg: send_update by state code, SDP state and the
// far end's UPDATE support.
#include <gtest/gtest.h>

#include "leg_fixture.h"

namespace media_test {
namespace {

struct update_case {
  const char* name;
  int code;
  bool peer_update;
  bool codecs;
  const char* method;  // empty: nothing sent
  bool invite_done;
};

class update_test : public leg_test,
                    public ::testing::WithParamInterface<update_case> {};

TEST_P(update_test, new_offer_without_waiting_invite) {
  const update_case& c = GetParam();
  call_port& p = outgoing();
  p.remote_party.set_tag(str("far"));
  p.route_sets[str("far")].entries = {name_addr("<sip:bob@127.0.0.1:5070>")};
  p.route_sets[str("far")].fixed = true;
  codec_preference_parse(p, str(), false);
  if (c.codecs) p.negotiate_codecs();
  p.build_local_media();
  p.sdp_state = sdp_answer_final;
  p.state_code = c.code;
  p.peer_update = c.peer_update;
  p.send_update();
  std::string method = c.method;
  if (method.empty()) {
    EXPECT_TRUE(wire.sent.empty());
  } else {
    ASSERT_EQ(wire.sent.size(), 1u);
    const sip_packet& m = wire.sent[0];
    EXPECT_EQ(text_of(m.method), method);
    EXPECT_EQ(text_of(m.content_type), "application/sdp");
    ASSERT_EQ(m.sdps().size(), 1u);
    EXPECT_EQ(text_of(m.sdps()[0].origin_id), text_of(p.local_sdp.origin_id));
    EXPECT_EQ(header(m, "Allow"),
              "INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE");
    EXPECT_EQ(text_of(m.to.tag()), "far");
  }
  EXPECT_EQ(p.invite_done, c.invite_done);
  if (c.code >= 300)
    EXPECT_EQ(log_count("Update: Don't update codecs because call is in "
                        "state " +
                            std::to_string(c.code),
                        8),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    leg, update_test,
    ::testing::Values(
        update_case{"update", 200, true, true, "UPDATE", false},
        update_case{"reinvite", 200, false, true, "INVITE", true},
        update_case{"ringing_no_update", 180, false, true, "", false},
        update_case{"ringing_update", 180, true, true, "UPDATE", false},
        update_case{"rejected", 486, true, true, "", false},
        update_case{"no_codecs", 200, true, false, "", false},
        update_case{"trying", 100, true, true, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// An INVITE waits for its answer: the answer carries the SDP (the answer
// itself is the response code's), the state follows the code, and the leg
// sends with the codec of its answer.
TEST_F(leg_test, answer_to_waiting_invite_moves_the_sdp_state) {
  call_port& p = outgoing();
  p.invite_received = p.make_request(str("INVITE"));
  codec_preference_parse(p, str(), false);
  sdp offer;
  ASSERT_TRUE(offer.parse(
      str("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
          "t=0 0\r\nm=audio 4000 RTP/AVP 8 0\r\n")));
  p.incoming = true;
  p.apply_remote_sdp(offer, false);
  p.sdp_state = sdp_offer_received;
  p.negotiate_codecs();
  p.build_local_media();
  p.send_codec = -1;
  p.state_code = 183;
  p.send_update();
  EXPECT_EQ(p.sdp_state, sdp_answer_early);
  // The first codec of our answer, mapped through the offer's types.
  ASSERT_FALSE(p.local_sdp.media[0].payloads.empty());
  EXPECT_EQ(p.send_codec,
            codec_from_payload(p.local_sdp.media[0].payloads[0].to_int()));
  EXPECT_GE(p.send_codec, 0);
  p.state_code = 200;
  p.send_update();
  EXPECT_EQ(p.sdp_state, sdp_answer_final);
  EXPECT_TRUE(wire.sent.empty());  // answers, no new offer
}

TEST_F(leg_test, ring180_trunk_rings_without_sdp) {
  srvtrunks[str("9")].ring180 = true;
  call_port& p = outgoing();
  p.trunk = str("9");
  p.invite_received = p.make_request(str("INVITE"));
  codec_preference_parse(p, str(), false);
  p.negotiate_codecs();
  p.sdp_state = sdp_offer_received;
  p.state_code = 183;
  p.send_update();
  EXPECT_EQ(p.sdp_state, sdp_offer_received);
  // Without the flag the same leg answers with its SDP.
  srvtrunks[str("9")].ring180 = false;
  p.send_update();
  EXPECT_EQ(p.sdp_state, sdp_answer_early);
}

}  // namespace
}  // namespace media_test
