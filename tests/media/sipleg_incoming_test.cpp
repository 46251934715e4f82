// An incoming leg: the policy and decision phases, the dialog state the
// application sets, and the end of an undecided leg.
#include <gtest/gtest.h>

#include "media/sipleg/leg_messages.h"
#include "sipleg_fixture.h"
#include "transport/response_repetition.h"

namespace media_test {
namespace {

class incoming_leg : public sipleg_test {
 protected:
  // An incoming leg past the policy (no password), waiting for the
  // decision with its INVITE queued.
  call_port& undecided(const char* extra = "") {
    int i = incoming(received(invite_text("1", extra)));
    EXPECT_GE(i, 0);
    call_ports[i].replay_policy_queue();
    return call_ports[i];
  }
};

TEST_F(incoming_leg, invite_gets_one_trying_and_waits_for_the_policy) {
  int i = incoming(received(invite_text()));
  ASSERT_GE(i, 0);
  call_port& port = call_ports[i];
  sip_packet cancel = received(request_text("CANCEL", 1));
  port.receive_request(cancel);
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"100 INVITE"});
  EXPECT_TRUE(port.policy_asked);
  ASSERT_EQ(port.policy_queue.size(), 2u);
  EXPECT_EQ(text_of(port.policy_queue[0].method), "INVITE");
  EXPECT_EQ(text_of(port.policy_queue[1].method), "CANCEL");
  // Both replayed in arrival order: they now wait for the decision.
  port.replay_policy_queue();
  EXPECT_TRUE(port.policy_queue.empty());
  EXPECT_TRUE(port.state_asked);
  ASSERT_EQ(port.state_queue.size(), 2u);
  EXPECT_EQ(text_of(port.state_queue[0].method), "INVITE");
  EXPECT_EQ(text_of(port.state_queue[1].method), "CANCEL");
  EXPECT_TRUE(wire().empty());
}

TEST_F(incoming_leg, eleventh_waiting_request_pushes_out_the_first) {
  int i = incoming(received(invite_text()));
  ASSERT_GE(i, 0);
  call_port& port = call_ports[i];
  for (int n = 2; n <= 11; ++n) {
    sip_packet info = received(request_text("INFO", n));
    port.receive_request(info);
  }
  EXPECT_EQ(log_count("Security has 11 pending packets", 4), 1);
  ASSERT_EQ(port.policy_queue.size(), 10u);
  EXPECT_EQ(port.policy_queue.front().cseq, 2u);
}

TEST_F(incoming_leg, a_password_challenges_the_invite_once) {
  int i = incoming(received(invite_text()));
  ASSERT_GE(i, 0);
  call_port& port = call_ports[i];
  wire();
  port.realm = str("127.0.0.1");
  port.auth_user = str("100");
  port.auth_password = str("secret");
  port.replay_policy_queue();
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"401 INVITE"});
  EXPECT_TRUE(port.state_queue.empty());
  EXPECT_FALSE(port.state_asked);
  // A request marked authenticated (a replay) is not challenged again.
  sip_packet again = received(invite_text("2"));
  again.authenticated = true;
  port.receive_request(again);
  EXPECT_TRUE(wire().empty());
  ASSERT_EQ(port.state_queue.size(), 1u);
}

// A caller that gives up after the challenge (or has no password) sends
// nothing more: its port goes after 64*T1 instead of the connected-call
// time-out, unless an INVITE passes the challenge first.
TEST_F(incoming_leg, a_challenged_leg_is_freed_unless_an_invite_passes) {
  int i = incoming(received(invite_text()));
  ASSERT_GE(i, 0);
  call_port& port = call_ports[i];
  port.realm = str("127.0.0.1");
  port.auth_user = str("100");
  port.auth_password = str("secret");
  port.replay_policy_queue();
  ASSERT_TRUE(port.release_job.is_armed());
  int32_t left = port.release_job.remaining_s();
  EXPECT_GE(left, 30);
  EXPECT_LE(left, 32);
  str key = port.key;
  transaction_layer_reset();  // the 401's own re-sends wait on the queue too
  sip_thread_queue.fire_first();
  EXPECT_TRUE(port.is_free());
  EXPECT_EQ(call_port_find_key(key), -1);

  i = incoming(received(invite_text()));
  ASSERT_GE(i, 0);
  call_port& again = call_ports[i];
  again.realm = str("127.0.0.1");
  again.auth_user = str("100");
  again.auth_password = str("secret");
  again.replay_policy_queue();
  ASSERT_TRUE(again.release_job.is_armed());
  sip_packet answered = received(invite_text("2"));
  answered.authenticated = true;
  again.receive_request(answered);
  EXPECT_TRUE(again.state_asked);
  EXPECT_FALSE(again.release_job.is_armed());
}

// A source outside the policy's trusted list is refused whatever it sends:
// its leg goes at the ACK of the 403, and nothing follows the 403.
TEST_F(incoming_leg, an_untrusted_source_is_freed_at_the_ack) {
  int i = incoming(received(invite_text()));
  ASSERT_GE(i, 0);
  call_port& port = call_ports[i];
  wire();
  port.trusted = str("127.0.0.9");
  port.realm = str("127.0.0.1");
  port.auth_user = str("100");
  port.auth_password = str("secret");
  port.replay_policy_queue();
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"403 INVITE"});
  EXPECT_TRUE(port.release_job.is_armed());  // in case no ACK comes
  sip_packet ack = received(request_text("ACK", 1));
  port.receive_request(ack);
  EXPECT_TRUE(port.release_wanted(ack));
  port.set_dialog_state(180, str("Ringing"));
  EXPECT_TRUE(wire().empty());
}

TEST_F(incoming_leg, dialog_states_on_the_wire) {
  struct row {
    std::vector<std::pair<int, const char*>> states;
    std::vector<std::string> sent;
    int sdp_state;
    bool release_on_ack;
  } rows[] = {
      {{{183, "Ringing"}}, {"183 INVITE"}, sdp_answer_early, false},
      {{{183, "Ringing"}, {200, "Ok"}},
       {"183 INVITE", "200 INVITE"},
       sdp_answer_final,
       false},
      {{{200, "Ok"}}, {"200 INVITE"}, sdp_answer_final, false},
      {{{180, "Ringing"}, {180, "Ringing"}},
       {"180 INVITE"},
       sdp_answer_early,
       false},
      {{{200, "Ok"}, {180, "Ringing"}},
       {"200 INVITE"},
       sdp_answer_final,
       false},
      {{{486, "Busy Here"}}, {"486 INVITE"}, sdp_offer_received, true},
  };
  for (const row& r : rows) {
    call_port& port = undecided();
    wire();
    for (const auto& [code, reason] : r.states)
      port.set_dialog_state(code, str(reason));
    std::vector<sip_packet> w = wire();
    EXPECT_EQ(firsts(w), r.sent) << r.states.size() << " " << r.sent.back();
    EXPECT_EQ(port.sdp_state, r.sdp_state) << r.sent.back();
    EXPECT_EQ(port.release_on_ack, r.release_on_ack) << r.sent.back();
    for (const sip_packet& m : w) {
      bool with_sdp = m.code != 486;
      EXPECT_EQ(!m.sdps().empty(), with_sdp) << m.code;
      EXPECT_FALSE(m.contacts.empty()) << m.code;
    }
    free_all_ports();
  }
}

// A CANCEL ends the INVITE with 487: a dialog state that comes after it
// (the application's answer still on its way) sends nothing more on the
// leg, whether the CANCEL waited for the decision and was replayed by that
// state or was handled on a decided leg.
TEST_F(incoming_leg, nothing_follows_the_487_of_a_cancel) {
  for (bool replayed : {true, false}) {
    call_port& port = undecided();
    wire();
    if (!replayed) port.set_dialog_state(180, str("Ringing"));
    sip_packet cancel = received(request_text("CANCEL", 1));
    port.receive_request(cancel);
    std::vector<std::string> cancelled = {"200 CANCEL", "487 INVITE"};
    if (!replayed) {
      std::vector<sip_packet> w = wire();
      ASSERT_FALSE(w.empty()) << replayed;
      EXPECT_EQ(firsts(w).back(), "487 INVITE") << replayed;
    }
    port.set_dialog_state(183, str("Ringing"));
    port.set_dialog_state(200, str("Ok"));
    std::vector<sip_packet> w = wire();
    if (replayed)
      EXPECT_EQ(firsts(w), cancelled);
    else
      EXPECT_TRUE(w.empty()) << firsts(w).front();
    EXPECT_TRUE(port.release_on_ack) << replayed;
    EXPECT_TRUE(port.connect_time.is_zero()) << replayed;
    free_all_ports();
  }
}

TEST_F(incoming_leg, ack_empties_the_invite_and_an_ack_after_486_frees) {
  call_port& port = undecided();
  port.set_dialog_state(200, str("Ok"));
  EXPECT_FALSE(port.invite_received.is_empty());
  sip_packet ack = received(request_text("ACK", 1));
  port.receive_request(ack);
  EXPECT_TRUE(port.invite_received.is_empty());
  EXPECT_FALSE(port.release_wanted(ack));
  free_all_ports();
  call_port& busy = undecided();
  busy.set_dialog_state(486, str("Busy Here"));
  sip_packet ack2 = received(request_text("ACK", 1));
  busy.receive_request(ack2);
  EXPECT_TRUE(busy.release_wanted(ack2));
}

TEST_F(incoming_leg, no_common_codec_rejects_with_415) {
  call_port& port = undecided();
  wire();
  port.offer_codecs = {codec_g729};  // the offer has PCMU, PCMA only
  port.send_codecs.clear();
  port.set_dialog_state(183, str("Ringing"));
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"415 INVITE"});
  EXPECT_EQ(text_of(w[0].reason), "Unsupported Media Type");
  EXPECT_EQ(port.state_code, 415);
  EXPECT_TRUE(port.release_on_ack);
}

TEST_F(incoming_leg, disconnect_of_an_undecided_leg_sends_480) {
  // Waiting in the policy queue, and waiting for the decision.
  for (bool policy : {false, true}) {
    int i = incoming(received(invite_text()));
    ASSERT_GE(i, 0);
    call_port& port = call_ports[i];
    if (policy) port.replay_policy_queue();
    wire();
    port.disconnect();
    std::vector<sip_packet> w = wire();
    ASSERT_EQ(firsts(w), std::vector<std::string>{"480 INVITE"}) << policy;
    EXPECT_EQ(text_of(w[0].reason), "Temporarily Unavailable");
    EXPECT_EQ(port.state_code, 480);
    EXPECT_TRUE(port.release_on_ack);
    EXPECT_FALSE(port.sip_active);
    // The application's later decision sends no second final response.
    port.set_dialog_state(200, str("Ok"));
    EXPECT_TRUE(wire().empty()) << policy;
    free_all_ports();
  }
}

TEST_F(incoming_leg, bye_before_the_decision_waits_and_keeps_its_port) {
  call_port& port = undecided();
  sip_packet bye = received(request_text("BYE", 2));
  port.receive_request(bye);
  EXPECT_FALSE(port.release_wanted(bye));
  ASSERT_EQ(port.state_queue.size(), 2u);
  wire();
  port.set_dialog_state(200, str("Ok"));
  std::vector<sip_packet> w = wire();
  // The INVITE is answered once, then the BYE.
  EXPECT_EQ(firsts(w), (std::vector<std::string>{"200 INVITE", "200 BYE"}));
  EXPECT_TRUE(port.answers.bye_answered);
  // The port is freed by a job, not under the replaying handler.
  EXPECT_FALSE(port.is_free());
  EXPECT_TRUE(port.release_job.is_armed());
}

TEST_F(incoming_leg, a_request_looping_back_gets_482) {
  call_port& port = undecided();
  port.set_dialog_state(200, str("Ok"));
  wire();
  port.last_request_sent = received(request_text("BYE", 7));
  sip_packet loop = received(request_text("BYE", 7));
  port.receive_request(loop);
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"482 BYE"});
  EXPECT_FALSE(port.answers.bye_answered);
}

TEST_F(incoming_leg, reliable_provisionals_wait_for_the_prack) {
  call_port& port = undecided("Supported: 100rel\n");
  wire();
  port.set_dialog_state(180, str("Ringing"));
  std::vector<sip_packet> w = wire();
  ASSERT_EQ(firsts(w), std::vector<std::string>{"180 INVITE"});
  EXPECT_EQ(header(w[0], "Require"), "100rel");
  unsigned long first = std::stoul(header(w[0], "RSeq"));
  EXPECT_GE(first, 1u);
  EXPECT_LE(first, 0x7FFFFFFFu);
  // The 183 waits while the 180 is unacknowledged.
  port.set_dialog_state(183, str("Ringing"));
  EXPECT_TRUE(wire().empty());
  // A PRACK naming another response changes nothing but its answer.
  sip_packet stale = received(request_text(
      "PRACK", 2, "RAck: " + std::to_string(first + 7) + " 1 INVITE\n"));
  port.receive_request(stale);
  EXPECT_EQ(firsts(wire()), std::vector<std::string>{"200 PRACK"});
  sip_packet prack = received(request_text(
      "PRACK", 3, "RAck: " + std::to_string(first) + " 1 INVITE\n"));
  port.receive_request(prack);
  w = wire();
  ASSERT_EQ(firsts(w), (std::vector<std::string>{"200 PRACK", "183 INVITE"}));
  EXPECT_EQ(std::stoul(header(w[1], "RSeq")), first + 1);
  EXPECT_FALSE(w[1].sdps().empty());
  // A final response is never held, and drops a held provisional.
  free_all_ports();
  call_port& other = undecided("Supported: 100rel\n");
  other.set_dialog_state(180, str("Ringing"));
  other.set_dialog_state(183, str("Ringing"));
  wire();
  other.set_dialog_state(200, str("Ok"));
  EXPECT_EQ(firsts(wire()), std::vector<std::string>{"200 INVITE"});
  EXPECT_TRUE(other.answers.held.is_empty());
}

TEST_F(incoming_leg, privacy_asks_id_only_for_an_id_item) {
  struct {
    const char* value;
    bool id;
  } rows[] = {{"id", true},         {"id;critical", true}, {"header; id", true},
              {"header;id", false}, {"ID", false},         {"none", false},
              {"", false}};
  for (const auto& r : rows)
    EXPECT_EQ(privacy_asks_id(str(r.value)), r.id) << r.value;
}

}  // namespace
}  // namespace media_test
