#include <gtest/gtest.h>

#include <set>

#include "sip/methods.h"
#include "transaction_fixture.h"
#include "transport/dispatch_hooks.h"

namespace {

struct schedule_case {
  const char* method;
  const char* target;
  int request_timeout_ms;
  std::vector<int64_t> sends;  // virtual ms of every send
  int64_t final_at_ms;         // the made-up 408
};

class schedule_test : public transaction_test,
                      public ::testing::WithParamInterface<schedule_case> {};

TEST_P(schedule_test, resends_and_times_out) {
  const schedule_case& c = GetParam();
  sip_packet r = request(c.method, c.target);
  r.request_timeout = c.request_timeout_ms;
  send_request_packet(r);
  int64_t made_up_at = -1;
  while (clock.now_ms < 40000 && wire.delivered.empty()) {
    clock.run_until(clock.now_ms + 50);
    if (!wire.delivered.empty()) made_up_at = clock.now_ms;
  }
  std::vector<int64_t> got = send_times();
  ASSERT_EQ(got.size(), c.sends.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], c.sends[i], 100) << "send " << i;
  ASSERT_EQ(wire.delivered.size(), 1u);
  EXPECT_NEAR(made_up_at, c.final_at_ms, 100);
  const sip_packet& f = wire.delivered[0];
  EXPECT_EQ(f.code, 408);
  EXPECT_EQ(text(f.reason), "Request Timeout");
  EXPECT_TRUE(f.made_up);
  EXPECT_EQ(text(f.call_id), "call-1@test");
  EXPECT_TRUE(pending_packets.empty());
}

INSTANTIATE_TEST_SUITE_P(
    timers, schedule_test,
    ::testing::Values(
        // Non-INVITE: 0.5, 1, 2, 4, 4, ... s apart, 408 at 32 s.
        schedule_case{"OPTIONS",
                      "sip:127.0.0.1:5070",
                      0,
                      {0, 500, 1500, 3500, 7500, 11500, 15500, 19500, 23500,
                       27500, 31500},
                      32000},
        // INVITE: 0.5, 1, 2, 4, 8, 16 s apart, 408 at 32 s.
        schedule_case{"INVITE",
                      "sip:127.0.0.1:5070",
                      0,
                      {0, 500, 1500, 3500, 7500, 15500, 31500},
                      32000},
        // Streams: one send.
        schedule_case{
            "OPTIONS", "sip:127.0.0.1:5070;transport=tcp", 0, {0}, 32000},
        schedule_case{
            "INVITE", "sip:127.0.0.1:5070;transport=tcp", 0, {0}, 32000},
        // A trunk's request time-out replaces Timer B and F.
        schedule_case{
            "INVITE", "sip:127.0.0.1:5070", 5000, {0, 500, 1500, 3500}, 5000}));

TEST_F(transaction_test,
       provisional_response_stops_invite_resends_and_timeout) {
  send_request_packet(request("INVITE", "sip:127.0.0.1:5070"));
  clock.run_until(1000);
  ASSERT_EQ(wire.sent.size(), 2u);
  sip_packet ringing = answer(wire.sent[0], 180, "Ringing");
  EXPECT_FALSE(message_repetition(ringing));  // goes on to the owner
  clock.run_until(60000);
  EXPECT_EQ(wire.sent.size(), 2u);
  EXPECT_TRUE(wire.delivered.empty());
  // The final still matches and ends the transaction.
  sip_packet ok = answer(wire.sent[0], 200, "OK");
  EXPECT_FALSE(message_repetition(ok));
  EXPECT_TRUE(pending_packets.empty());
}

TEST_F(transaction_test, ringing_invite_without_final_is_forgotten_quietly) {
  send_request_packet(request("INVITE", "sip:127.0.0.1:5070"));
  sip_packet ringing = answer(wire.sent[0], 180, "Ringing");
  message_repetition(ringing);
  clock.run_until(170000);
  message_repetition(ringing);  // each provisional keeps it another 180 s
  clock.run_until(340000);
  EXPECT_EQ(pending_packets.size(), 1u);
  clock.run_until(360000);
  EXPECT_TRUE(pending_packets.empty());
  EXPECT_TRUE(wire.delivered.empty());
  EXPECT_EQ(sip_thread_queue.entry_count(), 0);
}

TEST_F(transaction_test, provisional_response_slows_non_invite_to_t2) {
  send_request_packet(request("OPTIONS", "sip:127.0.0.1:5070"));
  clock.run_until(600);  // sends at 0 and 500
  sip_packet trying = answer(wire.sent[0], 100, "Trying");
  message_repetition(trying);
  clock.run_until(40000);
  std::vector<int64_t> got = send_times();
  // The re-send already due at 1500 goes out, then every 4 s.
  std::vector<int64_t> want = {0,     500,   1500,  5500,  9500,
                               13500, 17500, 21500, 25500, 29500};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 100);
  ASSERT_EQ(wire.delivered.size(), 1u);
  EXPECT_EQ(wire.delivered[0].code, 408);
}

TEST_F(transaction_test,
       final_response_ends_transaction_and_repeats_are_absorbed) {
  send_request_packet(request("OPTIONS", "sip:127.0.0.1:5070"));
  sip_packet ok = answer(wire.sent[0], 200, "OK");
  EXPECT_FALSE(message_repetition(ok));  // first final: to the owner
  EXPECT_TRUE(message_repetition(ok));   // repeat within T4: absorbed
  clock.run_until(40000);
  EXPECT_EQ(wire.sent.size(), 1u);
  EXPECT_TRUE(wire.delivered.empty());
  EXPECT_TRUE(pending_packets.empty());
  // After T4 the repeat is nobody's.
  EXPECT_FALSE(message_repetition(ok));
}

TEST_F(transaction_test, response_with_other_branch_or_method_does_not_match) {
  send_request_packet(request("INVITE", "sip:127.0.0.1:5070"));
  sip_packet other = answer(wire.sent[0], 180, "Ringing");
  other.vias[0] = "SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKother;rport";
  message_repetition(other);
  sip_packet cancel_answer = answer(wire.sent[0], 200, "OK");
  cancel_answer.cseq_method = m_cancel;
  message_repetition(cancel_answer);
  clock.run_until(2000);
  EXPECT_EQ(wire.sent.size(), 3u);  // still re-sending
  EXPECT_EQ(pending_packets.size(), 1u);
}

TEST_F(transaction_test, via_has_branch_rport_and_the_sending_address) {
  send_request_packet(request("OPTIONS", "sip:127.0.0.1:5070"));
  send_request_packet(request("OPTIONS", "sip:127.0.0.1:5070"));
  ASSERT_EQ(wire.sent.size(), 2u);
  std::set<std::string> branches;
  for (const sent_message& m : wire.sent) {
    ASSERT_EQ(m.packet.vias.size(), 1u);
    std::string via = text(m.packet.vias[0]);
    EXPECT_EQ(via.rfind("SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK", 0), 0u)
        << via;
    EXPECT_NE(via.find(";rport"), std::string::npos);
    std::string b = text(via_branch(m.packet.vias[0]));
    EXPECT_EQ(b.size(), 7u + 16u);
    branches.insert(b);
  }
  EXPECT_EQ(branches.size(), 2u);
  // A request's own Vias stay below ours.
  sip_packet r = request("OPTIONS", "sip:127.0.0.1:5070;transport=tcp");
  r.vias.push_back("SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKold");
  send_request_packet(r);
  ASSERT_EQ(wire.sent.back().packet.vias.size(), 2u);
  EXPECT_EQ(text(wire.sent.back().packet.vias[0]).rfind("SIP/2.0/TCP ", 0), 0u);
  EXPECT_EQ(text(wire.sent.back().packet.vias[1]),
            "SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKold");
}

TEST_F(transaction_test, cseq_numbers_follow_the_dialog_counter) {
  send_request_packet(request("INVITE", "sip:127.0.0.1:5070"));
  unsigned first = wire.sent[0].packet.cseq;
  EXPECT_LE(first, 32767u);
  str invite_branch = via_branch(wire.sent[0].packet.vias[0]);
  send_request_packet(request("CANCEL", "sip:127.0.0.1:5070"));
  const sip_packet& cancel = wire.sent.back().packet;
  EXPECT_EQ(cancel.cseq, first);
  EXPECT_EQ(text(cancel.cseq_method), "CANCEL");
  EXPECT_EQ(text(via_branch(cancel.vias[0])), text(invite_branch));
  send_request_packet(request("INFO", "sip:127.0.0.1:5070"));
  EXPECT_EQ(wire.sent.back().packet.cseq, first + 1);
  // The INVITE's ACK of a 2xx: the INVITE's number, a new branch.
  sip_packet ok = answer(wire.sent[0], 200, "OK");
  message_repetition(ok);
  send_request_packet(request("ACK", "sip:127.0.0.1:5070"));
  EXPECT_EQ(wire.sent.back().packet.cseq, first);
  EXPECT_NE(text(via_branch(wire.sent.back().packet.vias[0])),
            text(invite_branch));
  // A new INVITE records its number; the ACK of its non-2xx reuses number
  // and branch.
  send_request_packet(request("INVITE", "sip:127.0.0.1:5070"));
  const sent_message reinvite = wire.sent.back();
  EXPECT_EQ(reinvite.packet.cseq, first + 2);
  sip_packet busy = answer(reinvite, 486, "Busy Here");
  message_repetition(busy);
  send_request_packet(request("ACK", "sip:127.0.0.1:5070"));
  EXPECT_EQ(wire.sent.back().packet.cseq, first + 2);
  EXPECT_EQ(text(via_branch(wire.sent.back().packet.vias[0])),
            text(via_branch(reinvite.packet.vias[0])));
  // An ACK is sent once and is no transaction.
  clock.run_until(3000);
  int acks = 0;
  for (const sent_message& m : wire.sent)
    if (text(m.packet.method) == "ACK") acks++;
  EXPECT_EQ(acks, 2);
}

TEST_F(transaction_test, cseq_entries_set_erase_and_on_the_fly) {
  dialog_cseqs_set("c2");
  unsigned start = dialog_cseqs["c2"].next;
  dialog_cseqs_set("c2");  // an existing entry stays
  EXPECT_EQ(dialog_cseqs["c2"].next, start);
  send_request_packet(request("NOTIFY", "sip:127.0.0.1:5070", "c2"));
  EXPECT_EQ(wire.sent.back().packet.cseq, start);
  dialog_cseqs_erase("c2");
  EXPECT_EQ(dialog_cseqs.count("c2"), 0u);
  // Fresh Call-IDs start in 0..32767 and not all at one number.
  std::set<unsigned> starts;
  for (int i = 0; i < 20; ++i) {
    send_request_packet(request("OPTIONS", "sip:127.0.0.1:5070", "x"));
    dialog_cseqs_erase("x");
    EXPECT_LE(wire.sent.back().packet.cseq, 32767u);
    starts.insert(wire.sent.back().packet.cseq);
  }
  EXPECT_GT(starts.size(), 10u);
}

TEST_F(transaction_test, challenge_is_answered_once_with_new_branch_and_cseq) {
  sip_packet r = request("REGISTER", "sip:127.0.0.1:5070");
  r.auth_username = "alice";
  r.auth_password = "secret";
  r.append_header("Authorization", "Digest stale");
  send_request_packet(r);
  const sent_message first = wire.sent[0];
  sip_packet challenge = answer(first, 401, "Unauthorized");
  challenge.append_header("WWW-Authenticate", "Digest realm=\"t\",nonce=\"n\"");
  EXPECT_TRUE(message_repetition(challenge));
  ASSERT_EQ(wire.sent.size(), 2u);
  const sent_message retry = wire.sent[1];
  EXPECT_EQ(retry.packet.cseq, first.packet.cseq + 1);
  EXPECT_NE(text(via_branch(retry.packet.vias[0])),
            text(via_branch(first.packet.vias[0])));
  EXPECT_EQ(text(retry.packet.call_id), text(first.packet.call_id));
  EXPECT_EQ(text(retry.packet.from.tag()), "f1");
  EXPECT_EQ(text(retry.packet.get_header("Authorization")),
            "Digest username=\"alice\",response=\"x\"");
  EXPECT_EQ(
      retry.packet.get_header_values("Authorization", str::null, false).size(),
      1u);
  // A second challenge reaches the owner.
  sip_packet again = answer(retry, 401, "Unauthorized");
  again.append_header("WWW-Authenticate", "Digest realm=\"t\",nonce=\"m\"");
  EXPECT_FALSE(message_repetition(again));
  EXPECT_EQ(wire.sent.size(), 2u);
  EXPECT_EQ(wire.answers, 1);
}

TEST_F(transaction_test, challenge_not_answered_goes_on_as_final) {
  struct {
    const char* user;
    bool fake_answers;
    bool with_header;
  } cases[] = {
      {"", true, true}, {"alice", false, true}, {"alice", true, false}};
  for (const auto& c : cases) {
    transaction_layer_reset();
    wire.sent.clear();
    wire.answer = c.fake_answers;
    sip_packet r = request("OPTIONS", "sip:127.0.0.1:5070");
    r.auth_username = c.user;
    send_request_packet(r);
    sip_packet challenge =
        answer(wire.sent[0], 407, "Proxy Authentication Required");
    if (c.with_header)
      challenge.append_header("Proxy-Authenticate",
                              "Digest realm=\"t\",nonce=\"n\"");
    EXPECT_FALSE(message_repetition(challenge)) << c.user;
    EXPECT_EQ(wire.sent.size(), 1u);
  }
}

TEST_F(transaction_test, invite_challenge_is_acked_before_the_retry) {
  sip_packet r = request("INVITE", "sip:bob@127.0.0.1:5070");
  r.auth_username = "alice";
  send_request_packet(r);
  sip_packet challenge = answer(wire.sent[0], 401, "Unauthorized");
  challenge.append_header("WWW-Authenticate", "Digest realm=\"t\",nonce=\"n\"");
  EXPECT_TRUE(message_repetition(challenge));
  ASSERT_EQ(wire.sent.size(), 3u);
  const sip_packet& ack = wire.sent[1].packet;
  EXPECT_EQ(text(ack.method), "ACK");
  EXPECT_EQ(ack.cseq, wire.sent[0].packet.cseq);
  EXPECT_EQ(text(via_branch(ack.vias[0])),
            text(via_branch(wire.sent[0].packet.vias[0])));
  EXPECT_EQ(text(ack.to.tag()), "t1");
  EXPECT_EQ(text(ack.request_uri.to_string()), "sip:bob@127.0.0.1:5070");
  const sip_packet& retry = wire.sent[2].packet;
  EXPECT_EQ(text(retry.method), "INVITE");
  EXPECT_EQ(retry.cseq, wire.sent[0].packet.cseq + 1);
  // A later CANCEL follows the retried INVITE.
  send_request_packet(request("CANCEL", "sip:bob@127.0.0.1:5070"));
  EXPECT_EQ(wire.sent.back().packet.cseq, retry.cseq);
  EXPECT_EQ(text(via_branch(wire.sent.back().packet.vias[0])),
            text(via_branch(retry.vias[0])));
}

TEST_F(transaction_test, placeholders_take_the_sending_address) {
  sip_packet r = request("INVITE", "sip:bob@127.0.0.1:5070");
  r.contacts.push_back(name_addr(
      "<sip:alice@{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>"));
  r.content_type = "application/sdp";
  r.bodies().push_back(
      sip_body{"text/plain", "v=0\r\nc=IN {x-pre-ipv} {x-pre-adrs}\r\n"});
  send_request_packet(r);
  const sent_message& m = wire.sent[0];
  EXPECT_EQ(text(m.packet.contacts[0].get_uri().to_string()),
            "sip:alice@127.0.0.1:5060;transport=udp");
  EXPECT_NE(text(m.bytes).find("c=IN IP4 127.0.0.1\r\n"), std::string::npos)
      << text(m.bytes);
  // The advertised address of a trunk wins over the socket's.
  sip_packet t = request("OPTIONS", "sip:127.0.0.1:5070");
  t.contacts.push_back(name_addr("<sip:alice@{x-pre-adr}:{x-pre-port}>"));
  t.public_address.address = ip_from_text("198.51.100.7");
  t.public_address.port = 6000;
  send_request_packet(t);
  EXPECT_EQ(text(wire.sent.back().packet.contacts[0].get_uri().to_string()),
            "sip:alice@198.51.100.7:6000");
  EXPECT_NE(text(wire.sent.back().packet.vias[0]).find("198.51.100.7:6000"),
            std::string::npos);
}

struct route_case {
  const char* request_uri;
  const char* route;  // first Route, may be empty
  const char* proxy;  // outbound proxy, may be empty
  const char* flow;   // flow text, may be empty
  bool strict;
  const char* destination;
};

TEST_F(transaction_test, next_hop_order) {
  route_case cases[] = {
      {"sip:bob@127.0.0.1:5070", "", "", "", false, "udp:127.0.0.1:5070"},
      {"sip:bob@127.0.0.1:5070", "<sip:127.0.0.1:5081;lr>", "", "", false,
       "udp:127.0.0.1:5081"},
      {"sip:bob@127.0.0.1:5070", "<sip:127.0.0.1:5081;lr>",
       "sip:127.0.0.1:5080;transport=tcp", "", false, "tcp:127.0.0.1:5080"},
      {"sip:bob@127.0.0.1:5070", "", "127.0.0.1:5082", "", false,
       "udp:127.0.0.1:5082"},
      {"sip:bob@127.0.0.1:5070", "<sip:127.0.0.1:5081;lr>",
       "sip:127.0.0.1:5080", "tls:127.0.0.1:5090", false, "tls:127.0.0.1:5090"},
      {"sip:bob@127.0.0.1:5070", "", "", "udp:[::1]:5091", false,
       "udp:[::1]:5091"},
      // Strict routing: the Request-URI is the router already.
      {"sip:127.0.0.1:5083", "<sip:bob@127.0.0.1:5070>", "", "", true,
       "udp:127.0.0.1:5083"},
      // A first Route without lr is not a loose route.
      {"sip:bob@127.0.0.1:5070", "<sip:127.0.0.1:5081>", "", "", false,
       "udp:127.0.0.1:5070"},
  };
  for (const route_case& c : cases) {
    wire.sent.clear();
    sip_packet r = request("OPTIONS", c.request_uri);
    if (*c.route) r.routes.push_back(name_addr(c.route));
    r.outbound_proxy = c.proxy;
    r.flow = c.flow;
    r.strict_route = c.strict;
    send_request_packet(r);
    ASSERT_EQ(wire.sent.size(), 1u) << c.destination;
    EXPECT_EQ(text(destination_text(wire.sent[0].destination)), c.destination);
    EXPECT_EQ(text(wire.sent[0].packet.request_uri.to_string()), c.request_uri);
  }
}

TEST_F(transaction_test, status_list_names_open_transactions) {
  send_request_packet(request("INVITE", "sip:127.0.0.1:5070", "abc@host"));
  str s = pending_packets_status_list();
  EXPECT_EQ(text(s), "INVITE abc@host udp:127.0.0.1:5070 trying 0 s\n");
  transaction_layer_reset();
  EXPECT_TRUE(pending_packets_status_list().empty());
}

TEST_F(transaction_test, reset_stops_every_resend) {
  send_request_packet(request("INVITE", "sip:127.0.0.1:5070"));
  send_request_packet(request("OPTIONS", "sip:127.0.0.1:5071", "c3"));
  sip_packet ok = answer(wire.sent[0], 200, "OK");
  sip_destination d;
  d.transport = 1;
  d.address = wire_log::local(str(), 1, str());
  response_repetition_start(ok, str(), d, ok.to_string());
  clock.run_until(1000);
  size_t before = wire.sent.size();
  transaction_layer_reset();
  EXPECT_EQ(sip_thread_queue.entry_count(), 0);
  clock.run_until(60000);
  EXPECT_EQ(wire.sent.size(), before);
  EXPECT_TRUE(wire.delivered.empty());
}

}  // namespace

namespace {

std::vector<sip_packet> port_responses;
int find_port(const str&) { return 3; }
void port_receives(int index, sip_packet& response) {
  EXPECT_EQ(index, 3);
  port_responses.push_back(response);
}

// With the core's own links: the made-up final reaches the call port through
// response dispatch, and a challenge is answered by the digest client.
TEST_F(transaction_test, core_links_reach_dispatch_and_digest) {
  transaction_hooks.deliver = default_transaction_links().deliver;
  transaction_hooks.answer_challenge =
      default_transaction_links().answer_challenge;
  dispatch_hook_table saved = dispatch_hooks;
  dispatch_hooks.call_port_find = find_port;
  dispatch_hooks.call_port_receive_response = port_receives;
  port_responses.clear();

  sip_packet r = request("INVITE", "sip:bob@127.0.0.1:5070");
  r.auth_username = "alice";
  r.auth_password = "secret";
  send_request_packet(r);
  sip_packet challenge = answer(wire.sent[0], 401, "Unauthorized");
  challenge.append_header("WWW-Authenticate", "Digest realm=\"t\",nonce=\"n\"");
  EXPECT_TRUE(message_repetition(challenge));
  ASSERT_EQ(wire.sent.size(), 3u);
  std::string auth = text(wire.sent[2].packet.get_header("Authorization"));
  EXPECT_EQ(auth.rfind("Digest ", 0), 0u) << auth;
  EXPECT_NE(auth.find("username=\"alice\""), std::string::npos) << auth;
  EXPECT_NE(auth.find("nonce=\"n\""), std::string::npos) << auth;

  clock.run_until(40000);
  ASSERT_EQ(port_responses.size(), 1u);
  EXPECT_EQ(port_responses[0].code, 408);
  EXPECT_TRUE(port_responses[0].made_up);
  EXPECT_EQ(text(port_responses[0].from.tag()), "f1");
  dispatch_hooks = saved;
}

}  // namespace

// A request for the loopback trunk never reaches a socket; without a UDP
// SIP port to stand for it the owner gets a made-up 503 at once.
TEST_F(transaction_test, loopback_request_never_reaches_the_wire) {
  sip_packet r = request("INVITE", "sip:+12125550202@localhost;user=phone");
  r.outbound_proxy = "sip:loopback";
  send_request_packet(r);
  clock.run_until(40000);
  EXPECT_TRUE(wire.sent.empty());
  ASSERT_EQ(wire.delivered.size(), 1u);
  EXPECT_EQ(wire.delivered[0].code, 503);
  // A proxy that merely resembles it is an ordinary host.
  r.outbound_proxy = "sip:127.0.0.1:5070;x=loopback";
  r.call_id = "call-2@test";
  send_request_packet(r);
  EXPECT_EQ(wire.sent.size(), 1u);
}
