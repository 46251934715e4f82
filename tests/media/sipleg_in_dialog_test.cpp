// Requests inside the dialog of an answered incoming leg.
#include <gtest/gtest.h>

#include "sipleg_fixture.h"

namespace media_test {
namespace {

class in_dialog : public sipleg_test {
 protected:
  // An incoming leg in state 200 whose ACK has arrived.
  call_port& answered(bool acked = true) {
    int i = incoming(received(invite_text()));
    EXPECT_GE(i, 0);
    call_port& port = call_ports[i];
    port.replay_policy_queue();
    port.set_dialog_state(200, str("Ok"));
    if (acked) {
      sip_packet ack = received(request_text("ACK", 1));
      port.receive_request(ack);
    }
    wire();
    return port;
  }
  std::vector<sip_packet> deliver(call_port& port, const std::string& text) {
    sip_packet request = received(text);
    port.receive_request(request);
    return wire();
  }
};

TEST_F(in_dialog, cancel_before_and_after_the_answer) {
  int i = incoming(received(invite_text()));
  ASSERT_GE(i, 0);
  call_port& ringing = call_ports[i];
  ringing.replay_policy_queue();
  ringing.set_dialog_state(180, str("Ringing"));
  wire();
  std::vector<sip_packet> w = deliver(ringing, request_text("CANCEL", 1));
  EXPECT_EQ(firsts(w), (std::vector<std::string>{"200 CANCEL", "487 INVITE"}));
  EXPECT_TRUE(ringing.release_on_ack);
  free_all_ports();

  call_port& connected = answered();
  w = deliver(connected, request_text("CANCEL", 1));
  EXPECT_EQ(firsts(w), (std::vector<std::string>{"200 CANCEL", "BYE"}));
  EXPECT_EQ(text_of(w[1].to.tag()), "caller1");
  EXPECT_FALSE(connected.release_on_ack);
}

TEST_F(in_dialog, bye_is_answered_with_contact_agent_and_statistics) {
  call_port& port = answered();
  port.packets_received = 10;
  port.bytes_received = 1720;
  port.empty_frames = 3;
  sip_packet bye = received(request_text("BYE", 2));
  port.receive_request(bye);
  EXPECT_TRUE(port.release_wanted(bye));
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"200 BYE"});
  EXPECT_FALSE(w[0].contacts.empty());
  EXPECT_EQ(header(w[0], "User-Agent"), "deravud/3.5.0.3301");
  EXPECT_EQ(header(w[0], "RTP-RxStat"), "Dur=0,Pkt=10,Oct=1720,Underun=3");
  EXPECT_EQ(header(w[0], "RTP-TxStat"), "Dur=0,Pkt=0,Oct=0");
}

TEST_F(in_dialog, bye_with_a_silent_single_peer_mails_the_admin) {
  for (int age_ms : {1600, 1400}) {
    call_port& port = answered();
    int q = leg("peer-1@test", "p1");
    ASSERT_GE(q, 0);
    port.peers.insert(q);
    port.media_flowing = true;
    call_ports[q].packets_received = 5;
    call_ports[q].last_rtp_time =
        rtimestamp::now() - rtimestamp::from_ms(age_ms);
    drop_ctrl_queue();
    deliver(port, request_text("BYE", 2));
    std::vector<std::string> posted = ctrl_texts();
    bool mailed = false;
    for (const std::string& t : posted)
      if (t.find("email_bye_no_media") != std::string::npos) {
        mailed = true;
        EXPECT_NE(t.find("User disconnects call "), std::string::npos) << t;
        EXPECT_NE(t.find("did not receive media for 1.6 s"), std::string::npos)
            << t;
      }
    EXPECT_EQ(mailed, age_ms > 1500) << age_ms;
    free_all_ports();
  }
}

TEST_F(in_dialog, info_digits) {
  struct {
    const char* signal;
    int event;
  } rows[] = {{"5", 5},  {"*", 10}, {"#", 11}, {"B", 13},
              {"b", 13}, {"d", 15}, {"X", 16}, {"12", 12}};
  call_port& port = answered();
  int cseq = 2;
  for (const auto& r : rows) {
    log_capture_start();
    std::string body =
        std::string("Signal=") + r.signal + "\r\nDuration=160\r\n";
    std::vector<sip_packet> w = deliver(
        port, request_text("INFO", cseq++,
                           "Content-Type: application/dtmf-relay\n", body));
    EXPECT_EQ(firsts(w), std::vector<std::string>{"200 INFO"}) << r.signal;
    EXPECT_EQ(log_count("Received INFO DTMF " + std::to_string(r.event), 8), 1)
        << r.signal;
  }
}

TEST_F(in_dialog, info_digits_go_to_a_peer_that_takes_info) {
  call_port& port = answered();
  port.remote_codecs.clear();  // this leg's SDP has no telephone-event
  int q = leg("peer-2@test", "p2");
  ASSERT_GE(q, 0);
  call_port& peer = call_ports[q];
  peer.local_party = name_addr("<sip:200@127.0.0.1>;tag=p2");
  peer.remote_party = name_addr("<sip:300@127.0.0.1>;tag=far2");
  peer.route_sets[str("far2")].entries.push_back(
      name_addr("<sip:300@127.0.0.1:5070>"));
  peer.peer_dtmf_info = true;
  port.peers.insert(q);
  std::vector<sip_packet> w = deliver(
      port, request_text("INFO", 2, "Content-Type: application/dtmf-relay\n",
                         "Signal=*\r\nDuration=160\r\n"));
  ASSERT_EQ(firsts(w), (std::vector<std::string>{"INFO", "200 INFO"}));
  EXPECT_EQ(body_of(w[0]), "Signal=*\r\nDuration=160\r\n");
  EXPECT_EQ(text_of(w[0].call_id), "peer-2@test");
  // AOC goes to every peer, without a body.
  w = deliver(port, request_text("INFO", 3, "AOC: x\n"));
  ASSERT_EQ(firsts(w), (std::vector<std::string>{"INFO", "200 INFO"}));
  EXPECT_EQ(header(w[0], "AOC"), "x");
  EXPECT_TRUE(body_of(w[0]).empty());
}

TEST_F(in_dialog, info_record_is_echoed) {
  call_port& port = answered();
  std::vector<sip_packet> w =
      deliver(port, request_text("INFO", 2, "Record: on\n"));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"200 INFO"});
  EXPECT_EQ(header(w[0], "Record"), "on");
  w = deliver(port, request_text("INFO", 3, "X-ClientCode: 42\n"));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"200 INFO"});
  EXPECT_EQ(header(w[0], "Record"), "");
}

TEST_F(in_dialog, refer_notifies_trying_then_the_end_before_the_bye) {
  call_port& port = answered();
  std::vector<sip_packet> w = deliver(
      port, request_text("REFER", 2,
                         "r: <sip:300@127.0.0.1>\nb: <sip:100@127.0.0.1>\n"));
  ASSERT_EQ(firsts(w), (std::vector<std::string>{"202 REFER", "NOTIFY"}));
  EXPECT_EQ(text_of(w[0].reason), "Accepted");
  EXPECT_EQ(body_of(w[1]), "SIP/2.0 100 Trying\r\n");
  EXPECT_EQ(header(w[1], "Subscription-State"), "active;expires=60");
  EXPECT_EQ(header(w[1], "Event"), "refer");
  EXPECT_EQ(text_of(w[1].content_type), "message/sipfrag");
  EXPECT_TRUE(port.answers.refer_pending);
  port.disconnect();
  w = wire();
  ASSERT_EQ(firsts(w), (std::vector<std::string>{"NOTIFY", "BYE"}));
  EXPECT_EQ(body_of(w[0]), "SIP/2.0 200 Ok\r\n");
  EXPECT_EQ(header(w[0], "Subscription-State"), "terminated;reason=noresource");
  EXPECT_FALSE(port.answers.refer_pending);
}

TEST_F(in_dialog, refer_sub_false_sends_no_notify) {
  call_port& port = answered();
  std::vector<sip_packet> w = deliver(
      port, request_text("REFER", 2,
                         "Refer-To: <sip:300@127.0.0.1>\nRefer-Sub: false\n"));
  EXPECT_EQ(firsts(w), std::vector<std::string>{"202 REFER"});
  EXPECT_EQ(text_of(port.refer_sub), "false");
  port.disconnect();
  EXPECT_EQ(firsts(wire()), std::vector<std::string>{"BYE"});
}

TEST_F(in_dialog, update_options_notify_and_others) {
  call_port& port = answered();
  std::vector<sip_packet> w =
      deliver(port, request_text("UPDATE", 2, "Content-Type: application/sdp\n",
                                 offer_sdp()));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"200 UPDATE"});
  EXPECT_FALSE(w[0].sdps().empty());
  EXPECT_EQ(port.sdp_state, sdp_answer_final);
  w = deliver(port, request_text("UPDATE", 3));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"200 UPDATE"});
  EXPECT_TRUE(w[0].sdps().empty());
  struct {
    const char* method;
    const char* answer;
  } rows[] = {{"OPTIONS", "200 OPTIONS"},
              {"NOTIFY", "200 NOTIFY"},
              {"MESSAGE", "501 MESSAGE"}};
  int cseq = 4;
  for (const auto& r : rows)
    EXPECT_EQ(firsts(deliver(port, request_text(r.method, cseq++))),
              std::vector<std::string>{r.answer})
        << r.method;
}

TEST_F(in_dialog, hold_and_resume) {
  call_port& port = answered();
  std::string sendonly = offer_sdp("sendonly");
  std::vector<sip_packet> w =
      deliver(port, invite_text("2", "").replace(invite_text("2").find("v=0"),
                                                 std::string::npos, sendonly));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"200 INVITE"});
  EXPECT_NE(body_of(w[0]).find("a=recvonly"), std::string::npos)
      << body_of(w[0]);
  EXPECT_TRUE(port.remote_hold);
  EXPECT_EQ(port.hold_packets, 0);
  EXPECT_EQ(port.media_timeout, get_setting(setting_timeout_hold).to_int());
  sip_packet ack = received(request_text("ACK", 2));
  port.receive_request(ack);
  port.spurt_started = true;
  w = deliver(port, invite_text("3"));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"200 INVITE"});
  EXPECT_NE(body_of(w[0]).find("a=sendrecv"), std::string::npos);
  EXPECT_FALSE(port.remote_hold);
  EXPECT_FALSE(port.spurt_started);
  EXPECT_EQ(port.media_timeout,
            get_setting(setting_timeout_connected).to_int());
}

TEST_F(in_dialog, overlapping_invites) {
  // A new INVITE while the first still waits for its final response.
  int i = incoming(received(invite_text()));
  ASSERT_GE(i, 0);
  call_port& port = call_ports[i];
  port.replay_policy_queue();
  port.set_dialog_state(180, str("Ringing"));
  wire();
  std::vector<sip_packet> w = deliver(port, invite_text("2"));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"500 INVITE"});
  int retry = std::stoi(header(w[0], "Retry-After"));
  EXPECT_GE(retry, 0);
  EXPECT_LE(retry, 10);
  EXPECT_EQ(port.invite_received.cseq, 1u);
  free_all_ports();
  // A re-INVITE while the leg's own re-INVITE waits.
  call_port& connected = answered();
  connected.last_invite_sent = received(invite_text("9"));
  w = deliver(connected, invite_text("2"));
  ASSERT_EQ(firsts(w), std::vector<std::string>{"491 INVITE"});
  EXPECT_TRUE(connected.invite_received.is_empty());
}

TEST_F(in_dialog, capabilities_of_the_other_side) {
  set_setting_raw(setting_support_update, str("true"));
  call_port& port = answered();
  EXPECT_FALSE(port.peer_callerid);
  deliver(port, request_text("OPTIONS", 2,
                             "k: callerid, 100rel, from-change\n"
                             "u: telephone-event;x=y\n"
                             "Allow: INVITE, update\n"
                             "User-Agent: phone/1\n"));
  EXPECT_TRUE(port.peer_callerid);
  EXPECT_TRUE(port.peer_100rel);
  EXPECT_TRUE(port.peer_from_change);
  EXPECT_TRUE(port.peer_dtmf_info);
  EXPECT_TRUE(port.peer_update);
  EXPECT_EQ(text_of(port.remote_user_agent), "phone/1");
  // Flags are never cleared; support_update "false" keeps UPDATE off.
  free_all_ports();
  set_setting_raw(setting_support_update, str("false"));
  call_port& other = answered();
  other.peer_update = false;
  deliver(other, request_text("OPTIONS", 2, "Allow: UPDATE\n"));
  EXPECT_FALSE(other.peer_update);
}

}  // namespace
}  // namespace media_test
